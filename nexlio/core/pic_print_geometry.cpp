/*
 * Turns job settings and band data into carriage positions, using nothing but the arguments, so
 * equal input gives equal output on any thread. JobStartPosition supplies the start position that
 * ComputeBandWindow takes; the pass start and width from there are the kind of values
 * ComputeLampWindow works on. Sums run in 64 bits, and the functions that return a position as int
 * clamp it rather than let it wrap.
 */
#include "nexlio/core/pic_print_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nexlio {

namespace {

constexpr int kOrder2[] = {0, 1};
constexpr int kOrder4[] = {0, 1, 2, 3};
// Index bits reversed, so successive passes land far apart: index 3 (011) gives 6 (110).
constexpr int kOrder8[] = {0, 4, 2, 6, 1, 5, 3, 7};
// 7 follows 9 and 5 follows 11: the printer's own order, not a bit reversal.
constexpr int kOrder16[] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 7, 15, 3, 11, 5, 13};

// The bound comes from the table's own type, so a table and its range cannot drift apart.
template <size_t N>
int Entry(const int (&table)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : 0;
}

int64_t Clamp32(int64_t value) {
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

}  // namespace

int PassOrderSubPosition(int xMultiplier, int index) {
    switch (xMultiplier) {
        case 2:
            return Entry(kOrder2, index);
        case 4:
            return Entry(kOrder4, index);
        case 8:
            return Entry(kOrder8, index);
        case 16:
            return Entry(kOrder16, index);
        default:
            return 0;
    }
}

int HorizontalMultiplier(int headType, int x, int boardPassMode, int mode360) {
    int multiplier = 1;
    if (headType == 13 || (headType >= 22 && headType <= 27)) {
        // At 720 dpi this gives 4; with a board pass mode and mode360 at 1 it becomes 2.
        multiplier = x / 180;
        if (boardPassMode != 0) {
            if (x < 360) {
                multiplier = 1;
            } else if (mode360 == 1) {
                multiplier = x / 360;
            }
        }
    }
    // A resolution below 180 would leave no column per position.
    return std::max(1, multiplier);
}

float ResolutionScale(int code) {
    switch (code) {
        case 1:
            return 2.0f;
        case 2:
            return 4.0f;
        case 3:
            return 1.3333334f;
        case 4:
            return 8.0f;
        case 5:
            return 16.0f;
        default:
            return 1.0f;
    }
}

int LampRunOut(int code) {
    // Each entry is 400 times the ResolutionScale of its code, cut to whole steps; change the two
    // together.
    static constexpr int kRunOut[] = {400, 800, 1600, 533, 3200, 6400};
    return code >= 0 && code < 6 ? kRunOut[code] : kRunOut[0];
}

int ScaleTrunc(int64_t value, float scale) {
    // Cuts toward zero: -10 at 1.3333334 gives -13. The clamp precedes the cast because converting
    // an out-of-range double to int is undefined.
    const double scaled = std::trunc(static_cast<double>(value) * static_cast<double>(scale));
    return static_cast<int>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                       static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int JobStartPosition(int basePointDistance, int startMode, int startOffset) {
    const int64_t base = int64_t{basePointDistance} + 307;
    if (startMode == 0) return static_cast<int>(Clamp32(base));
    return static_cast<int>(Clamp32(std::max(int64_t{startOffset} + 307, base)));
}

// The old displacement cancels out of the new one, so errors do not build up over bands. With S
// 1000, d 200, run-in 100, L 50, A 10, width 3000 and no trim, x is 800, m 160 and travel 3960,
// which ends at 4160.
BandWindow ComputeBandWindow(const BandInput& in) {
    BandWindow out;
    const bool beginSet = in.beginDirection != 0;
    const bool mirrored = in.mirror != 0;
    // The right trim narrows the side of the pass where the carriage starts.
    const bool useTrim = in.directionSet ? beginSet == mirrored : beginSet != mirrored;
    int64_t t = useTrim ? in.rightTrim : 0;
    out.widthFull = int64_t{in.dataWidth} + in.extraColumns;
    int64_t w = out.widthFull;
    // Trim and width must be halved together to stay in one unit; widthFull keeps the unhalved
    // count.
    if (in.twoBit) {
        t /= 2;
        w /= 2;
    }
    out.trim = t;
    out.width = w;
    const int64_t d = in.displacement;
    const int64_t S = in.startPosition;
    const int64_t A = in.horzAdjust;
    const int64_t L = in.leftMargin;
    if (in.directionSet) {
        out.x = S - d + t;
        out.m = int64_t{in.runIn} + L + A;
        out.passStart = int64_t{in.homePosition} + S + t;
        out.passEnd = out.passStart + A + w;
    } else {
        out.x = d + t - in.windowEnd - A;
        out.m = L + A;
        out.passEnd = int64_t{in.homePosition} + in.windowEnd + A - t;
        out.passStart = out.passEnd - A - w;
    }
    out.travel = out.x + out.m + w;
    out.newDisplacement = in.directionSet ? d + out.travel : d - out.travel;
    // The engine's one-size return brings the carriage back after the pass.
    if (in.oneSizePrint) out.newDisplacement -= out.travel;
    return out;
}

LampWindow ComputeLampWindow(int64_t lampDistance, int64_t runOut, int64_t passStart,
                             int64_t colorBlockColumns, int64_t width) {
    LampWindow out;
    out.start = std::max<int64_t>(0, lampDistance - runOut + passStart + colorBlockColumns);
    // Built on the clamped start, so the window keeps its length: a start of -100 becomes 0, and
    // width 1000 with run-out 400 ends at 1800.
    out.end = std::max<int64_t>(0, out.start + width + 2 * runOut);
    return out;
}

// For 0x81, bit 0 gives 0x0300 and bit 7 gives 0x00C0, together 0x03C0.
uint16_t MarkWidenEntry(uint8_t value) {
    static constexpr uint16_t kPairs[8] = {0x0300, 0x0C00, 0x3000, 0xC000, 0x0003, 0x000C, 0x0030, 0x00C0};
    uint16_t entry = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((value >> bit) & 1) entry |= kPairs[bit];
    return entry;
}

}  // namespace nexlio
