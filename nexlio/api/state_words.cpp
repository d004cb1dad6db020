/*
 * Changes the two state words without a lock: `Update` unpacks the 64-bit pair, lets a lambda edit
 * both halves and swaps the result in. `Set`, `Clear` and `ResetCurrent` go through it, while
 * `Reset` overwrites the pair outright. They keep bit 31 in step with the second word.
 */
#include "nexlio/api/state_words.h"

namespace nexlio {

void StateWords::Reset(uint32_t current, uint32_t extra) {
    pair_.store(Pair(current, extra));
}

template <class Change>
void StateWords::Update(Change change) {
    uint64_t old = pair_.load();
    uint64_t next;
    // A failed exchange reloads `old`, so `change` may run several times and must depend on its
    // two arguments alone.
    do {
        uint32_t current = Low(old);
        uint32_t extra = High(old);
        change(current, extra);
        next = Pair(current, extra);
    } while (!pair_.compare_exchange_weak(old, next));
}

void StateWords::Set(uint32_t bits) {
    Update([bits](uint32_t& current, uint32_t& extra) {
        if (bits & kExtraBit) {
            extra |= bits & ~kExtraBit;
            current |= kExtraBit;
        } else {
            current |= bits;
        }
    });
}

void StateWords::Clear(uint32_t bits) {
    Update([bits](uint32_t& current, uint32_t& extra) {
        if (bits & kExtraBit) {
            extra &= ~(bits & ~kExtraBit);
            if (extra == 0) current &= ~kExtraBit;
        } else {
            current &= ~bits;
            if (bits & FlagPrinting) current &= ~FlagPrintTimeMenu;
        }
    });
}

void StateWords::ResetCurrent(uint32_t current) {
    Update([current](uint32_t& now, uint32_t& extra) {
        now = (current & ~kExtraBit) | (extra != 0 ? kExtraBit : 0);
    });
}

bool StateWords::Test(uint32_t bits) const {
    const uint64_t pair = pair_.load();
    // Bit 31 is masked out of the second comparison, so asking for bit 31 alone gives false.
    if (bits & kExtraBit) return (Low(pair) & kExtraBit) != 0 && (High(pair) & bits & ~kExtraBit) != 0;
    return (Low(pair) & bits) != 0;
}

}  // namespace nexlio
