// CSendData: the pass builder. Prepared once per job (geometry, head layout, pass buffer, colour-block
// pattern, pass-touch masks), it then builds one pass of head data per band through the builder pair of
// the job's head type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pass_job_check.h"
#include "nexlio/passdata/pass_member.h"
#include "nexlio/passdata/pass_plane_table.h"
#include "nexlio/passdata/pic_line_data.h"
#include "platform/page_memory.h"

namespace nexlio {

class CPrintParam;

inline constexpr int kHeadSlots = 4;

// The job's per-channel ink thinning; the job set-up fills it before the job is prepared, and it holds
// for the whole job. All zero: no thinning.
struct PassJobSettings {
    std::array<int32_t, kColorChannels> inkThinCount{};
    std::array<std::array<uint8_t, 8>, kColorChannels> inkThinMask{};
};

// Byte positions in the pass buffer by channel and head slot.
using PlaneOffsets = std::array<std::array<int64_t, kHeadSlots>, kColorChannels>;
// Column shifts by shift row (row i belongs to colour 7 - i) and head slot.
using HeadShifts = std::array<std::array<int32_t, kHeadSlots>, kColorChannels>;

// What a builder gets from BuildPass. Types that take only the band and its width ignore the rest.
struct PassBuildArgs {
    const PicLineSlot* band = nullptr;
    int width = 0;
    int phase = 0;
    int off1 = 0;
    int off2 = 0;
};

class CSendData;
using PassBuilder = const PassPlaneTable* (CSendData::*)(const PassBuildArgs& args);
struct PassBuilderPair {
    PassBuilder forward = nullptr;
    PassBuilder reverse = nullptr;
};

class CSendData {
  public:
    static constexpr uint32_t kGroupBits = 0x0F;
    static constexpr uint32_t kLeadingBlockBit = 0x10;
    static constexpr uint32_t kDirectionBit = 0x20;
    static constexpr uint32_t kTrailingBlockBit = 0x40;

    CSendData();
    ~CSendData();
    CSendData(const CSendData&) = delete;
    CSendData& operator=(const CSendData&) = delete;

    // --- job preparation
    // 1, or 0 when the job is refused (LastRefusal says why; nothing is allocated) or memory is short.
    int PrepareJob(const CPrintParam& param, int width, int interleave, int inputBitsCode, int vertTest,
                   int mirror, int subSampling);
    int LoadPassParams(const CPrintParam& param);
    // 0 when the head type has no layout or no contiguous run of open groups. Never divides by zero:
    // values that could not be laid out are left for CheckPassJob to refuse.
    int ComputeHeadLayout();
    int AllocPassBuffers(int width);
    void FreeJobBuffers();
    PassJobRefusal LastRefusal() const { return lastRefusal; }

    int SetBitsPerPixel(int n);
    void SetPrintMode360(int v) { printMode360 = v; }
    // The band geometry of the line store: its lines per band and the slots that can be read from the
    // band's first slot (lines past them read as blank).
    void SetBandLines(int lines, int storeSlots);
    int GetExtraPassColumns() const;
    int GetPassTouchRows() const { return passTouchRows; }
    int GetColorBlockDistance() const { return colorBlockDistance; }

    // Pass columns a plane holds for a job `width` pixels wide: the columns the builders write, the head
    // shifts and the colour blocks.
    int64_t PlaneColumns(int64_t width) const;
    int64_t BlockColumns() const;

    // --- colour blocks
    void BuildColorBlockPattern(int firstRow, int endRow);
    // OR the colour-block pattern into every open head slot of every channel at `positions` (forward
    // layout: channel 0's block first; reverse layout: channel 7's first). Writes stay inside the plane
    // of each position.
    void AddColorBlocks(const PlaneOffsets& positions, int forwardLayout, int reverseLayout, int firstLine,
                        int lastLine);
    // The same, then every position moves behind the blocks and the gap.
    void AddColorBlocksAndShift(PlaneOffsets& positions, int forwardLayout, int reverseLayout, int firstLine,
                                int lastLine);

    // --- pass-touch masks
    // Doubles every bit: input bits 0-3 go to out[2i], bits 4-7 to out[2i + 1].
    static void DoubleMaskBits(int64_t count, uint8_t* out, const uint8_t* in);
    // Masks from file rows; `rows` rows of widthBits / 8 x bytesPerPixel bytes, B the complement of A.
    void BuildPassTouchMasks(uint8_t* maskA, uint8_t* maskB, int widthBits, int rows, int level,
                             int bytesPerPixel, const uint8_t* fileData, int fileRowBytes, int fileRows);
    void BuildDefaultPassTouchMasks(uint8_t* maskA, uint8_t* maskB, int widthBits, int rows, int level,
                                    int bytesPerPixel);
    // Fixes the default masks' random source (tests); otherwise it is seeded from the time.
    void SetMaskSeed(uint32_t seed) { maskSeed_ = seed; }
    // The mask file of the job: "ostrane.non" below level 2, else "ostrane-<interleave x sub-sampling>-
    // <level>.non".
    std::string PassTouchMaskFileName() const;

    // --- passes
    // Counts the pass, builds it in the direction of the direction bit and flips the bit (unless the job
    // prints in one direction). nullptr when the head type has no builder pair.
    const PassPlaneTable* BuildPass(const PicLineSlot* band, int width, int phase, int off1, int off2);
    // Whether the next BuildPass builds a reverse pass.
    bool NextPassIsReverse() const;
    // Flips the direction for a pass the job controller skips.
    int ToggleDirection();
    // A pass that a resumed print skips: counts it, flips the direction and moves the interleave phase
    // on, as BuildPass would, so that the first pass built after the skip is the one the whole job built.
    void SkipPass();
    // The builder pair of a head type (the half-head pair where the type has one); nullptr for types
    // without builders.
    static const PassBuilderPair* FindBuilderPair(int headType, int halfHeadMode);

    // --- builders: each fills the eight planes of its direction and returns their table, or nullptr
    // for arguments the job cannot take (a width past the job's line width, a negative phase or trim).
    const PassPlaneTable* BuildPassFwdT0(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT0(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT1(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT1(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT2(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT2(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT3_9(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT3_9(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT4_5_8(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT4_5_8(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT6(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT6(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT7(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT7(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT10(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT10(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT11(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT11(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT13(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT13(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT14(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT14(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT21(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT21(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT12(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT12(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT17_18(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT17_18(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT19_20(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT19_20(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT22_27(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT22_27(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT23_25(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT23_25(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT23_25H(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT23_25H(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT24(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT24(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT26(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT26(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassFwdT26H(const PassBuildArgs& args);
    const PassPlaneTable* BuildPassRevT26H(const PassBuildArgs& args);

    // The frame that every builder runs: clears the direction's planes, scans the band for blank lines,
    // paints the colour blocks, walks every channel's row groups by the member's row plan through the
    // transpose, and advances the interleave phase. Reads only the job values; allocates nothing.
    const PassPlaneTable* RunPass(const PassMember& member, const PassBuildArgs& args, bool reverse);
    // The half of the head that channel c prints with in half-head mode: rows [start, end). Types 23
    // and 25 print nothing when start >= end; type 26 uses only the start.
    struct HeadRange {
        int start;
        int end;
    };
    HeadRange HalfHeadRange(int channel, bool reverse) const;

    // --- job values, in the order the job sets them up; the builders read them and change only
    // passCount (through BuildPass) and interleavePhase.
    int passCount = 0;
    int vertTest = 0;
    uint32_t passFlags = 0;
    platform::PageBuffer passBuffer;  // with the masks, given back to the system at the job's end
    int64_t passBufferBytes = 0;
    PassPlaneTable fwdPlaneTable;
    PassPlaneTable revPlaneTable;
    uint8_t* colorBlockPattern = nullptr;
    int64_t colorBlockBytes = 0;
    int headType = 0;
    int horzBeginDirection = 0;
    int passRows = 0;
    int columnBytes = 0;
    int headColumnBytes = 0;
    uint32_t fwdSpan = 0;
    uint32_t revSpan = 0;
    int64_t headShiftSpan = 0;  // the widest head shift as computed, before it is stored
    int bandLines = 0;
    int storeLines = 0;
    int lineWidth = 0;      // the job's line width in pixels (PrepareJob)
    int64_t lineBytes = 0;  // bytes of a line's plane that the builders may read
    PlaneOffsets fwdPlaneOffset{};
    PlaneOffsets revPlaneOffset{};
    HeadShifts fwdHeadShift{};
    HeadShifts revHeadShift{};
    int64_t planeBytes = 0;
    uint8_t oneSizePrint = 0;
    int inputBitsCode = 0;
    int passNum = 0;
    int interleave = 1;
    int interleavePhase = 0;
    std::array<int, kColorChannels> fwdColorDistance{};
    std::array<std::array<int, 3>, kColorChannels> fwdHeadGap{};
    std::array<int, kColorChannels> revColorDistance{};
    std::array<std::array<int, 3>, kColorChannels> revHeadGap{};
    int headOverlap = 0;
    int colorBlockWidth8 = 0;
    int colorBlockDistance = 0;
    int headBeginUnused = 0;
    int headEndUnused = 0;
    int overlapRows = 0;
    int mirror = 0;
    int passTouchLevel = 0;
    int passTouchWidth = 8;
    int passTouchRows = 0;
    int subSampling = 1;
    int bitsPerPixel = 1;
    int printMode360 = 0;
    int oneSizePrintDirection = 0;
    int halfHeadMode = 0;
    int colorMode8 = 0;
    // maskRows rows of maskRowBytes bytes each (see PassTouchMaskRows and PassTouchMaskRowBytes).
    platform::PageBuffer passTouchMaskA;
    platform::PageBuffer passTouchMaskB;
    int64_t maskBytes = 0;
    int maskRows = 0;
    int64_t maskRowBytes = 0;
    PassJobSettings jobSettings;
    // Whether PrepareJob also refuses layouts that the transfer stream would not send as built: columns
    // that would all go out blank, or a sub-sampling the builder does not take. A caller that builds
    // passes without sending them (tests, previews) may switch it off.
    bool packingCheck = true;
    // Bit c: plane c of the built table is read. The print path leaves out the planes its packer does
    // not read; a plane left out is neither cleared nor written.
    uint8_t planesRead = 0xFF;

    // Type 6's thinning of an overlap row by the dots a byte holds: the byte as the leading (or else the
    // trailing) rule leaves it on channel c.
    static uint8_t ThinByDotCount(uint8_t value, int channel, bool leading);

  private:
    int OpenGroups() const;
    // Makes both masks for the job from the mask file or by rule. 0 when memory is short.
    int MakePassTouchMasks();
    uint32_t NextRandom() { return static_cast<uint32_t>(random_()); }
    void SeedRandom();

    // Job-lifetime scratch of the builders, so that a pass allocates nothing: a zero row for empty rows,
    // an all-ones mask row for rows without a mask step, the conversion rows of two-bit input and the
    // row groups of a pass.
    int AllocBuildScratch();
    std::unique_ptr<uint8_t[]> zeroRow_;
    std::unique_ptr<uint8_t[]> onesRow_;  // a mask row and 16 bytes more
    // Mask rows shorter than the vector kernels' 16 bytes, each followed by its own start (a pass's
    // copy of both masks; see RowGroupShape::masksRepeat).
    std::unique_ptr<uint8_t[]> repeatedMasks_;
    size_t repeatedMaskBytes_ = 0;
    platform::PageBuffer convRows_;
    int64_t convRowBytes_ = 0;
    int convGroups_ = 0;  // row groups whose conversion rows fit: every group of a channel, or else one
    // The row groups of every channel of a pass (two-bit input: of one channel), run a strip at a time.
    std::unique_ptr<RowGroupJob[]> groupJobs_;
    int groupJobCount_ = 0;
    int channelGroups_ = 0;  // at most one per byte of a column
    // Type 6: per channel the four maps of a byte value (kept, leading rule, trailing rule, both).
    std::unique_ptr<uint8_t[]> dotMaps_;

    PassJobRefusal lastRefusal = PassJobRefusal::None;
    std::optional<uint32_t> maskSeed_;
    std::mt19937 random_;
};

}  // namespace nexlio
