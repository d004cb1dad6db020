// The printer's two state words that the host polls: `CurrentFlag` (connection, job, motion, sensors,
// errors, open menus) and `CurrentExtraFlag` (parameter load and save, shut-down, cutter job). Bit 31 of
// the first word says that the second is in force. Both words sit in one 64-bit atomic, so an update of
// the pair is never half seen and no concurrent update is lost.
#pragma once

#include <atomic>
#include <cstdint>

namespace nexlio {

// Bits of `CurrentFlag`.
enum CurrentFlagBit : uint32_t {
    FlagNotConnected = 0x1,
    FlagPrinting = 0x2,
    FlagMoveLeft = 0x4,
    FlagMoveRight = 0x8,
    FlagMoveUp = 0x10,
    FlagMoveDown = 0x20,
    FlagPaused = 0x40,
    FlagCleaning = 0x80,
    FlagMediaGuide = 0x100,
    FlagCuttingPaper = 0x200,
    FlagCoverOpen = 0x400,
    FlagPushPaperOpen = 0x800,
    FlagFrontPaperOpen = 0x1000,
    FlagBackPaperOpen = 0x2000,
    FlagMainMenu = 0x4000,
    FlagMainMenu2 = 0x8000,
    FlagMainMenu3 = 0x10000,
    FlagLoadPaperError = 0x200000,
    FlagFileTypeError = 0x400000,
    FlagFileDpiError = 0x800000,
    FlagFileColorError = 0x1000000,
    FlagPrintOverPaper = 0x2000000,
    FlagQualityMenu = 0x4000000,
    FlagCleanMenu = 0x8000000,
    FlagPrintTimeMenu = 0x10000000,
    FlagCleanProgress = 0x20000000,
    FlagInkFill = 0x40000000,
    FlagExtraInForce = 0x80000000,
};

// Bits of `CurrentExtraFlag`; the exports pass them with bit 31 set.
enum CurrentExtraFlagBit : uint32_t {
    ExtraParamLoaded = 0x1,
    ExtraSaveBegun = 0x2,
    ExtraSaveDone = 0x4,
    ExtraNoParams = 0x8,
    ExtraHeaterMenu = 0x10,
    ExtraShutDownAsk = 0x20,
    ExtraShutDownRun = 0x40,
    ExtraCutterJob = 0x80,
    ExtraOriginKey = 0x100,
    ExtraCutterPaused = 0x200,
};

class StateWords {
  public:
    static constexpr uint32_t kExtraBit = 0x80000000u;

    StateWords() = default;
    StateWords(const StateWords&) = delete;
    StateWords& operator=(const StateWords&) = delete;

    // Both words at once (the load state is 1 and 0).
    void Reset(uint32_t current, uint32_t extra);
    // `CurrentFlag` to `current` alone, `CurrentExtraFlag` kept: bit 31 stays as the second word says.
    void ResetCurrent(uint32_t current);

    // With bit 31 in `bits` the other bits go into `CurrentExtraFlag` and bit 31 into `CurrentFlag`;
    // without it `bits` go into `CurrentFlag`.
    void Set(uint32_t bits);
    // With bit 31 the other bits leave `CurrentExtraFlag`, and bit 31 leaves `CurrentFlag` once the
    // second word is 0; without it `bits` leave `CurrentFlag`, and clearing the printing bit also closes
    // the print-time menu.
    void Clear(uint32_t bits);
    // True for any of `bits` in `CurrentFlag`; with bit 31, for any of the others in `CurrentExtraFlag`
    // while the second word is in force.
    bool Test(uint32_t bits) const;

    uint32_t Current() const { return Low(pair_.load()); }
    uint32_t Extra() const { return High(pair_.load()); }
    // Both words as one read, so the pair is never taken from two different moments.
    struct Words {
        uint32_t current;
        uint32_t extra;
    };
    Words Both() const {
        const uint64_t pair = pair_.load();
        return {Low(pair), High(pair)};
    }

  private:
    static uint32_t Low(uint64_t pair) { return static_cast<uint32_t>(pair); }
    static uint32_t High(uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }
    static uint64_t Pair(uint32_t current, uint32_t extra) { return uint64_t{extra} << 32 | current; }
    // Applies change(current, extra) to both words as one atomic step.
    template <class Change>
    void Update(Change change);

    // `CurrentFlag` in the low half, `CurrentExtraFlag` in the high half.
    std::atomic<uint64_t> pair_{Pair(FlagNotConnected, 0)};
};

}  // namespace nexlio
