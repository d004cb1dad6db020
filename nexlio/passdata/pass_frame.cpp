// The frame of every pass builder and the row-plan walk that the builder pairs configure.
#include <algorithm>
#include <cstring>
#include <limits>

#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/map_words_to_bytes.h"
#include "nexlio/passdata/send_data.h"

namespace nexlio {

namespace {

// What one slot of the column does with the shared walk: its skip counter, the end rows it leaves in
// its last group and its two mask steps (lead: mask B, trail: mask A). An empty step has lo >= hi.
struct SlotRole {
    int counter = 0;
    int64_t endShare = 0;
    MaskStep lead;
    MaskStep trail;
};

int64_t FloorHalf(int64_t x) {
    return x / 2;
}
int64_t CeilHalf(int64_t x) {
    return x / 2 + x % 2;
}

// A leading step: mask B, after the job's first passes. A trailing step: mask A, on every pass.
MaskStep Lead(int64_t lo, int64_t hi, int64_t base, int mul = 1, int add = 0) {
    return MaskStep{lo, hi, base, mul, add, true, true};
}
MaskStep Trail(int64_t lo, int64_t hi, int64_t base, int mul = 1, int add = 0) {
    return MaskStep{lo, hi, base, mul, add, false, false};
}

// A mask step over the places [lo, hi) of a staggered pair that one slot's nozzles stand at: nozzle u
// (0 to nozzles - 1, walked from row walkFrom) stands at place pairFrom + 2u + parity. A place takes the
// mask row of its number from lo, so that the leading and the trailing places of the same line in two
// passes take the same row of the two complementary masks.
MaskStep PlacesStep(int parity, int64_t pairFrom, int64_t walkFrom, int64_t nozzles, int64_t lo, int64_t hi,
                    bool lead) {
    // The first nozzle at or after a place.
    auto firstNozzle = [&](int64_t place) {
        return std::clamp<int64_t>((place - pairFrom - parity + 1) / 2, 0, nozzles);
    };
    const int64_t u0 = firstNozzle(lo);
    const int64_t u1 = firstNozzle(hi);
    const int add = static_cast<int>(pairFrom + 2 * u0 + parity - lo);
    MaskStep step = lead ? Lead(walkFrom + u0, walkFrom + u1, walkFrom + u0, 2, add)
                         : Trail(walkFrom + u0, walkFrom + u1, walkFrom + u0, 2, add);
    step.wholeIndex = true;  // a place's number among the overlap places, modulo the mask's rows
    return step;
}

// Everything a pass reads, fixed for the pass.
struct PassContext {
    const PassMember* member = nullptr;
    const PicLineSlot* band = nullptr;
    int64_t storeLines = 0;
    int64_t lineBytes = 0;
    int64_t startByte = 0;  // first byte of a line's plane that a row reads
    RowGroupShape shape;
    uint8_t* buffer = nullptr;
    int64_t planeBytes = 0;
    const uint8_t* zeroRow = nullptr;
    const uint8_t* onesRow = nullptr;
    // Two-bit input: each line is folded into its row's conversion row first.
    bool twoBit = false;
    uint8_t* convRows = nullptr;  // eight per group that the channel's groups may hold at once
    int64_t convRowBytes = 0;
    int convGroups = 0;
    int convSourceBytes = 0;
    // Masks and thinning.
    bool masks = false;
    bool leadingOn = false;
    const uint8_t* maskA = nullptr;
    const uint8_t* maskB = nullptr;
    int64_t maskRowBytes = 0;
    int64_t maskStride = 0;  // from one mask row to the next
    int64_t maskRows = 0;
    int64_t touchRows = 0;
    int64_t R = 0, B = 0, E = 0, V = 0, Q = 1, stepRows = 0;
    const PassJobSettings* settings = nullptr;
    int64_t firstPlane = 0;  // the direction's first plane in the pass buffer
    uint8_t planesRead = 0xFF;
    // Dot-count thinning: per channel, four maps of 256 bytes (none, leading, trailing, both).
    const uint8_t* dotMaps = nullptr;
    int64_t dotLeadLo = 0, dotLeadHi = 0, dotTrailLo = 0;
};

// The plane bytes of line `line` for channel c, or nullptr when the line is blank for it (also a line
// outside the store).
const uint8_t* LinePlane(const PassContext& x, int64_t line, int c) {
    if (line < 0 || line >= x.storeLines) return nullptr;
    const PicLineSlot& slot = x.band[line];
    if (slot.planeCount <= c) return nullptr;
    return slot.plane[c];
}

const uint8_t* MaskRow(const PassContext& x, const MaskStep& step, int64_t row) {
    const int64_t modulus = step.modulus > 0 ? step.modulus : x.touchRows;
    if (modulus < 1) return nullptr;
    const int64_t index = step.wholeIndex ? (step.mul * (row - step.base) + step.add) % modulus
                                          : step.mul * ((row - step.base) % modulus) + step.add;
    const uint8_t* mask = step.maskB ? x.maskB : x.maskA;
    // A row past the rows the mask holds lies outside the overlap that the masks cover: no step.
    if (index < 0 || index >= x.maskRows) return nullptr;
    return mask + index * x.maskStride;
}

// Sets up one row group: rows [first, end) take the lines from `line` on, `step` apart; the other rows
// are empty. False when it writes nothing: no taken line holds the channel (or it would leave its plane).
bool PlanGroup(const PassContext& x, int c, const SlotRole& role, int64_t k, int first, int end, int64_t line,
               int64_t step, int64_t position, int index, RowGroupJob& group) {
    // The group's columns stay inside the plane its position lies in.
    const int64_t last = position + int64_t{x.shape.columns - 1} * x.shape.columnBytes;
    if (position < 0 || position / x.planeBytes != last / x.planeBytes || last >= 16 * x.planeBytes) {
        return false;
    }
    // When the reader names its planes, a group that lands in a plane it does not read (or in the other
    // direction's planes, which that direction clears before its next pass) is not built.
    if (x.planesRead != 0xFF) {
        const int64_t target = position / x.planeBytes - x.firstPlane;
        if (target < 0 || target >= kColorChannels || !(x.planesRead & (1u << target))) return false;
    }
    const PassMember& m = *x.member;
    RowGroupRows& rows = group.rows;
    rows.source.fill(x.zeroRow);
    rows.keep.fill(0xFF);
    rows.lead.fill(x.onesRow);
    rows.trail.fill(x.onesRow);
    const bool dotCount = m.edge == EdgeThinning::DotCount && x.dotMaps != nullptr;
    if (dotCount) rows.map.fill(x.dotMaps + c * 1024);
    bool any = false;
    bool masked = false;
    bool mapped = false;
    for (int r = first; r < end; ++r) {
        const uint8_t* plane = LinePlane(x, line + (r - first) * step, c);
        if (!plane) continue;
        any = true;
        if (x.twoBit) {
            uint8_t* conv = x.convRows + (int64_t{index % x.convGroups} * 8 + r) * x.convRowBytes;
            // Forward passes print the high bit of each two-bit pixel, reverse passes the low bit.
            if (x.shape.reverse) {
                MapWordsToBytesLow(plane, x.convSourceBytes, conv);
            } else {
                MapWordsToBytesHigh(plane, x.convSourceBytes, conv);
            }
            rows.source[r] = conv;
        } else {
            rows.source[r] = plane + x.startByte;
        }
        const int64_t rho = k + r;
        if (m.inkThinning && x.stepRows > 0) {
            const int64_t count = x.settings->inkThinCount[c];
            if (count > 0) {
                const int64_t bandIndex = (rho - x.B - m.inkRowOffset) / x.stepRows;
                if (bandIndex < count / x.Q || bandIndex < count % x.Q) {
                    rows.keep[r] &= x.settings->inkThinMask[c][rho % 8];
                }
            }
        }
        if (m.edge == EdgeThinning::FirstRows55 && k == 0 && r < x.V) rows.keep[r] &= 0x55;
        if (x.masks) {
            if ((x.leadingOn || !role.lead.gated) && role.lead.Covers(rho)) {
                if (const uint8_t* mask = MaskRow(x, role.lead, rho)) {
                    rows.lead[r] = mask;
                    masked = true;
                }
            }
            if ((x.leadingOn || !role.trail.gated) && role.trail.Covers(rho)) {
                if (const uint8_t* mask = MaskRow(x, role.trail, rho)) {
                    rows.trail[r] = mask;
                    masked = true;
                }
            }
        }
        if (dotCount) {
            const int kind =
                (rho >= x.dotLeadLo && rho < x.dotLeadHi ? 1 : 0) | (rho >= x.dotTrailLo ? 2 : 0);
            rows.map[r] = x.dotMaps + c * 1024 + kind * 256;
            mapped = mapped || kind != 0;
        }
    }
    if (!any) return false;
    group.out = x.buffer + position;
    group.mode = mapped ? RowGroupMode::Mapped : masked ? RowGroupMode::Masked : RowGroupMode::Plain;
    return true;
}

// The planes of a pass that are still to be cleared. Clearing a whole plane costs as much as writing it
// once more, and the groups of a pass usually write every byte of most of its columns: when each byte
// of a column is one group's, and the kernel stores zeros where the group has no dot, only the columns
// outside the groups' need clearing.
class PlaneClearing {
  public:
    // With `partial` false every plane is cleared whole before its first groups run (the scalar kernel
    // stays as it always ran).
    PlaneClearing(uint8_t* buffer, int64_t planeBytes, int64_t columnBytes, bool partial)
        : buffer_(buffer), planeBytes_(planeBytes), columnBytes_(columnBytes), partial_(partial) {}

    // A plane that the pass must leave cleared where no group writes.
    void Add(uint8_t* plane) {
        const int64_t offset = plane - buffer_;
        if (offset >= 0 && offset % planeBytes_ == 0 && offset / planeBytes_ < kPlanes) {
            pending_ |= 1u << (offset / planeBytes_);
        } else {
            std::memset(plane, 0, static_cast<size_t>(planeBytes_));
        }
    }

    // Clears what the planes of `groups` need before the groups run (each within one plane of the
    // buffer). True when the groups must store zeros too.
    bool Prepare(const RowGroupJob* groups, int count, const RowGroupShape& shape) {
        uint32_t touched = 0;
        for (int g = 0; g < count; ++g) touched |= 1u << PlaneOf(groups[g]);
        const uint32_t fresh = touched & pending_;
        if (fresh == 0) return false;
        pending_ &= ~touched;
        int64_t lo[kPlanes], hi[kPlanes];
        // A plane some earlier groups wrote holds their bytes: these groups write only their dots.
        const bool partial = partial_ && fresh == touched && Cover(groups, count, shape, fresh, lo, hi);
        for (int p = 0; p < kPlanes; ++p) {
            if (!(fresh & (1u << p))) continue;
            uint8_t* plane = buffer_ + p * planeBytes_;
            if (!partial) {
                std::memset(plane, 0, static_cast<size_t>(planeBytes_));
                continue;
            }
            std::memset(plane, 0, static_cast<size_t>(lo[p] * columnBytes_));
            std::memset(plane + hi[p] * columnBytes_, 0,
                        static_cast<size_t>(planeBytes_ - hi[p] * columnBytes_));
        }
        return partial;
    }

    // Clears the planes that no group wrote, or (before anything else writes them) every plane.
    void Finish() {
        for (int p = 0; p < kPlanes; ++p) {
            if (pending_ & (1u << p))
                std::memset(buffer_ + p * planeBytes_, 0, static_cast<size_t>(planeBytes_));
        }
        pending_ = 0;
    }

  private:
    static constexpr int kPlanes = 16;
    static constexpr int64_t kMaxColumnBytes = 4096;  // beyond it, planes are cleared whole

    int PlaneOf(const RowGroupJob& group) const {
        return static_cast<int>((group.out - buffer_) / planeBytes_);
    }

    // Whether every byte of columns [lo[p], hi[p]) of each plane p the groups write is exactly one
    // group's, and those columns are not empty.
    bool Cover(const RowGroupJob* groups, int count, const RowGroupShape& shape, uint32_t planes,
               int64_t lo[], int64_t hi[]) const {
        // The pixels a group writes: the source bytes' pixels, as far as the pass's columns go.
        const int64_t pixels = std::min<int64_t>(8 * int64_t{shape.bytes}, shape.columns);
        if (pixels <= 0 || columnBytes_ <= 0 || columnBytes_ > kMaxColumnBytes) return false;
        const int64_t first = shape.reverse ? shape.columns - pixels : 0;
        for (int p = 0; p < kPlanes; ++p) {
            if (!(planes & (1u << p))) continue;
            uint64_t seen[kMaxColumnBytes / 64] = {};
            int64_t bytes = 0;
            lo[p] = 0;
            hi[p] = std::numeric_limits<int64_t>::max();
            for (int g = 0; g < count; ++g) {
                if (PlaneOf(groups[g]) != p) continue;
                const int64_t offset = groups[g].out - buffer_ - p * planeBytes_;
                const int64_t byte = offset % columnBytes_;
                if (seen[byte / 64] & (uint64_t{1} << (byte % 64))) return false;
                seen[byte / 64] |= uint64_t{1} << (byte % 64);
                ++bytes;
                const int64_t column = offset / columnBytes_ + first;
                lo[p] = std::max(lo[p], column);
                hi[p] = std::min(hi[p], column + pixels);
            }
            if (bytes != columnBytes_ || lo[p] >= hi[p] || hi[p] * columnBytes_ > planeBytes_) return false;
        }
        return true;
    }

    uint8_t* buffer_;
    int64_t planeBytes_;
    int64_t columnBytes_;
    bool partial_;
    uint32_t pending_ = 0;
};

// Runs the planned groups, channel by channel (the groups of channel j end at channelEnd[j]), so that a
// channel's source rows and plane columns stay in the cache while it runs. A pass big enough to pay for
// the hand-over is split once between the conversion threads by strips of source bytes, each part
// writing its own pass columns of every channel.
void RunRowGroups(const RowGroupJob* groups, const int* channelEnd, int channels, RowGroupShape shape,
                  PlaneClearing& clearing) {
    const int planned = channels > 0 ? channelEnd[channels - 1] : 0;
    if (planned <= 0 || shape.bytes <= 0) return;
    shape.storeZeros = clearing.Prepare(groups, planned, shape);
    auto run = [&](int firstByte, int endByte) {
        for (int j = 0, begin = 0; j < channels; begin = channelEnd[j++]) {
            TransposeRowGroups(groups + begin, channelEnd[j] - begin, shape, firstByte, endByte);
        }
    };
    constexpr int64_t kStrip = 64;  // source bytes: the vector kernels' span, a cache line of each row
    const int64_t strips = (int64_t{shape.bytes} + kStrip - 1) / kStrip;
    const int64_t stripBytes = 8 * kStrip * int64_t{planned};  // pass bytes a strip writes
    const int64_t grain = std::max<int64_t>(1, (RowGroupPartBytes() + stripBytes - 1) / stripBytes);
    if (strips < 2 * grain) {
        run(0, shape.bytes);
        return;
    }
    RunColumnParts(strips, grain, [&](int64_t begin, int64_t end) {
        run(static_cast<int>(begin * kStrip), static_cast<int>(std::min<int64_t>(end * kStrip, shape.bytes)));
    });
}

}  // namespace

CSendData::HeadRange CSendData::HalfHeadRange(int channel, bool reverse) const {
    // The channels that print with the head's first half; the others print with its second half.
    bool firstHalf = false;
    bool known = false;
    if (!reverse || halfHeadMode == 1) {
        if ((halfHeadMode == 1 || halfHeadMode == 2) && (colorMode8 == 0 || colorMode8 == 1)) {
            known = true;
            const int split = colorMode8 == 0 ? 4 : 2;
            // Mode 1 gives the first half to the channels from the split on, mode 2 to those below it.
            firstHalf = halfHeadMode == 1 ? channel >= split : channel < split;
        }
    }
    // A reverse pass in any other mode takes no channel split: the second half's start, no rows.
    if (headType == 26) return HeadRange{known && firstHalf ? 0 : 90, 0};
    if (!known) return HeadRange{90, 0};
    return firstHalf ? HeadRange{0, 90} : HeadRange{90, 180};
}

const PassPlaneTable* CSendData::RunPass(const PassMember& m, const PassBuildArgs& args, bool reverse) {
    if (!passBuffer || !zeroRow_ || !onesRow_ || !groupJobs_ || !args.band || planeBytes <= 0 ||
        columnBytes <= 0) {
        return nullptr;
    }
    if (args.width < 0 || args.width > lineWidth || args.phase < 0 || args.off1 < 0 || args.off2 < 0) {
        return nullptr;
    }
    PassPlaneTable& table = reverse ? revPlaneTable : fwdPlaneTable;
    const PlaneOffsets& prepared = reverse ? revPlaneOffset : fwdPlaneOffset;
    PlaneOffsets work = prepared;
    PlaneClearing clearing(passBuffer.get(), planeBytes, columnBytes,
                           CurrentConversionKernel() != ConversionKernel::Scalar);
    for (int c = 0; c < kColorChannels; ++c) {
        if (planesRead & (1u << c)) clearing.Add(table.plane[c]);
    }

    const int64_t i = std::max(interleave, 1);
    const int64_t p = interleave != 1 ? interleavePhase : 0;
    const int64_t v = std::max(overlapRows, 0);
    const int64_t lines = int64_t{bandLines} + (m.readsOverlapLines ? i * v : 0);
    const int64_t store = std::max(storeLines, 0);
    const PicLineSlot* band = args.band;

    // Blank lines at the band's start and end; lines past the store count as blank.
    const int64_t inStore = std::clamp<int64_t>(lines, 0, store);
    int64_t leading = 0;
    while (leading < inStore && band[leading].planeCount <= 0) ++leading;
    if (leading == inStore) leading = std::max<int64_t>(lines, 0);
    int64_t trailing = std::max<int64_t>(lines - store, 0);
    while (trailing < lines && band[lines - 1 - trailing].planeCount <= 0) ++trailing;
    auto toInt = [](int64_t value) {
        return static_cast<int>(
            std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int firstLine = toInt(leading / i);
    const int lastLine = toInt((lines - trailing - 1) / i);

    const uint32_t leadBlock = reverse ? kTrailingBlockBit : kLeadingBlockBit;
    const uint32_t trailBlock = reverse ? kLeadingBlockBit : kTrailingBlockBit;
    const int forwardLayout = reverse ? 0 : 1;
    const int reverseLayout = reverse ? 1 : 0;
    if (colorBlockWidth8 > 0 && (passFlags & leadBlock)) {
        clearing.Finish();
        AddColorBlocksAndShift(work, forwardLayout, reverseLayout, firstLine, lastLine);
    }

    // The source bytes of a row: the whole line, or one sub-sampled block of it.
    PassContext x;
    x.member = &m;
    x.band = band;
    x.storeLines = store;
    x.lineBytes = lineBytes;
    int64_t columns = args.width;
    if (m.subSampled) {
        const int64_t ss = std::max(subSampling, 1);
        columns = args.width / ss;
        const int64_t s1 = args.off1 / ss;
        const int64_t s2 = args.off2 / ss;
        const int64_t blockStart = (columns + s1 + s2) * args.phase / 8;
        // Both directions read the same pixels: the reverse read starts from the same first byte.
        x.startByte = blockStart + s1 / 8;
    }
    x.twoBit = m.twoBitInput && inputBitsCode == 4 && convRows_ != nullptr && convGroups_ > 0;
    const int64_t rowBytes = (columns + 7) / 8;
    int64_t readable = std::clamp<int64_t>(lineBytes - x.startByte, 0, rowBytes);
    if (x.twoBit) {
        x.convRows = convRows_.get();
        x.convRowBytes = convRowBytes_;
        x.convGroups = convGroups_;
        const int64_t words = (2 * columns + 31) / 32 * 4;
        x.convSourceBytes = static_cast<int>(std::min(words, lineBytes) / 2 * 2);
        readable = std::min(rowBytes, int64_t{x.convSourceBytes} / 2);
    }
    x.shape.columnBytes = columnBytes;
    x.shape.columns = static_cast<int>(columns);
    x.shape.bytes = static_cast<int>(readable);
    x.shape.reverse = reverse;
    x.buffer = passBuffer.get();
    x.planeBytes = planeBytes;
    x.zeroRow = zeroRow_.get();
    x.onesRow = onesRow_.get();
    x.settings = &jobSettings;
    x.firstPlane = (table.plane[0] - passBuffer.get()) / planeBytes;
    x.planesRead = planesRead;

    x.R = 8 * int64_t{columnBytes};
    x.B = m.jobUnusedRows ? std::max(headBeginUnused, 0) : 0;
    x.E = m.jobUnusedRows ? std::max(headEndUnused, 0) : 0;
    x.V = v;
    x.Q = std::max<int64_t>(int64_t{passNum} * i, 1);
    x.stepRows = passRows / x.Q;
    x.touchRows = passTouchRows;
    x.maskA = passTouchMaskA.get();
    x.maskB = passTouchMaskB.get();
    x.maskRowBytes = maskRowBytes;
    x.maskRows = maskRows;
    // No overlap rows: no mask is read at all.
    x.masks = m.edge == EdgeThinning::PassTouch && v > 0 && passTouchRows > 0 && x.maskA && x.maskB &&
              maskRowBytes > 0 && maskRowBytes <= std::numeric_limits<int>::max() && maskRows > 0;
    x.shape.maskBytes = x.masks ? static_cast<int>(maskRowBytes) : 1;
    x.maskStride = maskRowBytes;
    const int64_t repeatedStride = maskRowBytes + 16;
    if (x.masks && maskRowBytes < 16 && repeatedMasks_ &&
        CurrentConversionKernel() != ConversionKernel::Scalar &&
        repeatedMaskBytes_ >= static_cast<size_t>(2 * int64_t{maskRows} * repeatedStride)) {
        // Copied each pass, as the masks are: each row followed by 16 bytes of its own repeat.
        uint8_t* out = repeatedMasks_.get();
        for (const uint8_t* mask : {x.maskA, x.maskB}) {
            for (int64_t i = 0; i < maskRows; ++i, out += repeatedStride) {
                for (int64_t j = 0; j < repeatedStride; ++j)
                    out[j] = mask[i * maskRowBytes + j % maskRowBytes];
            }
        }
        x.maskA = repeatedMasks_.get();
        x.maskB = x.maskA + maskRows * repeatedStride;
        x.maskStride = repeatedStride;
        x.shape.masksRepeat = true;
    }
    x.leadingOn = passCount > x.Q;

    const int64_t R = x.R;
    const int64_t G = m.groupsPerSlot;
    const int nSlots = std::min(columnBytes / m.slotBytes, kHeadSlots);
    const int64_t step = int64_t{m.lineStep} * i;
    const int64_t B = x.B, E = x.E, V = x.V;

    // Roles of the slots that are the same for every channel. The staggered heads start each slot on
    // a line of its own (slotLine); the other members go on from one slot to the next.
    SlotRole roles[kHeadSlots];
    int64_t startCounters[2] = {0, 0};
    int64_t slotLine[kHeadSlots] = {p, p, p, p};
    const bool linePerSlot = m.kind == RowPlanKind::StaggerPair || m.kind == RowPlanKind::HeadPair ||
                             m.kind == RowPlanKind::HeadTwoPairs;
    switch (m.kind) {
        case RowPlanKind::HeadRun:
        case RowPlanKind::HalfHead: {
            startCounters[0] = B;
            SlotRole role;
            role.endShare = E;
            // The overlap rows: the first V rows that take lines and the last V, the same mask row on
            // both for the same line of two passes.
            const int64_t a = m.kind == RowPlanKind::HeadRun ? m.firstEmpty : 0;
            role.lead = Lead(B + a, B + a + V, B + a);
            const int64_t end = R - E - m.lastEmpty;
            role.trail = Trail(end - V, m.trailBounded ? end : R, end - V);
            for (SlotRole& each : roles) each = role;
            break;
        }
        case RowPlanKind::StaggerPair:
        case RowPlanKind::HeadPair:
        case RowPlanKind::HeadTwoPairs: {
            // Heads of a pair fall between each other: nozzle u (after the fixed empty rows) of the
            // first head (the odd slot) stands at place 2u of the pair, its partner's at 2u + 1; the
            // second pair of types 14 and 24 follows the first. Places B to the last but E print,
            // place B + n line p + n x interleave: the first head leaves ceil(B/2) nozzles unused and
            // its partner floor(B/2), the last pair's first head floor(E/2) end nozzles and its
            // partner ceil(E/2). The overlap places are the first V and the last V that print, each
            // taking the mask row of its number among them. One slot alone is a partner, from line p.
            const int64_t a = m.firstEmpty;
            const int64_t nozzles = 8 * int64_t{m.slotBytes} - a - m.lastEmpty;
            const int64_t pairs = m.kind == RowPlanKind::HeadTwoPairs ? 2 : 1;
            const int64_t places = 2 * nozzles * pairs;
            startCounters[0] = FloorHalf(B);
            startCounters[1] = CeilHalf(B);
            for (int slot = 0; slot < nSlots; ++slot) {
                const int64_t fromTop = nSlots - 1 - slot;
                const bool firstHead = nSlots > 1 && fromTop % 2 == 0;
                const int parity = firstHead ? 0 : 1;
                const int64_t pairFrom = 2 * nozzles * (fromTop / 2);
                const int64_t walkFrom = fromTop * 8 * m.slotBytes + a;
                SlotRole& role = roles[slot];
                role.counter = firstHead ? 1 : 0;
                const bool lastPair = fromTop / 2 == std::min<int64_t>(pairs, (nSlots + 1) / 2) - 1;
                role.endShare = lastPair ? (firstHead ? FloorHalf(E) : CeilHalf(E)) : 0;
                role.lead = PlacesStep(parity, pairFrom, walkFrom, nozzles, B, B + V, true);
                role.trail = PlacesStep(parity, pairFrom, walkFrom, nozzles, places - E - V, places - E, false);
                const int64_t skipped = fromTop / 2 == 0 ? (firstHead ? CeilHalf(B) : FloorHalf(B)) : 0;
                slotLine[slot] = nSlots > 1 ? p + (pairFrom + 2 * skipped + parity - B) * i : p;
            }
            break;
        }
    }
    if (m.edge == EdgeThinning::DotCount && dotMaps_) {
        // The overlap rows after the first used row and before the column's last used row.
        x.dotMaps = dotMaps_.get();
        x.dotLeadLo = B + 1;
        x.dotLeadHi = B + 1 + V;
        x.dotTrailLo = R - 1 - V - E;
    }

    // One-bit groups of all channels run together: one hand-over to the conversion threads per pass.
    // Two-bit groups hold their channel's conversion rows, so each channel runs on its own.
    RowGroupJob* groups = groupJobs_.get();
    int planned = 0;
    int channelEnd[kColorChannels] = {};
    int channels = 0;
    for (int c = 0; c < kColorChannels && x.shape.columns > 0 && x.shape.bytes > 0; ++c) {
        int64_t takeLo = 0, takeHi = 0;  // half-head: the channel's rows that take lines
        SlotRole channelRoles[kHeadSlots];
        std::copy(std::begin(roles), std::end(roles), std::begin(channelRoles));
        if (m.kind == RowPlanKind::HalfHead) {
            // The channel's rows that take lines; the overlap rows are the first V and the last V of them.
            const HeadRange range = HalfHeadRange(c, reverse);
            takeLo = range.start + B;
            takeHi = m.halfHeadToEnd ? R - E : range.end;
            for (SlotRole& role : channelRoles) {
                role.lead = Lead(takeLo, takeLo + V, takeLo);
                role.trail = Trail(takeHi - V, takeHi, takeHi - V);
            }
        }
        int64_t counters[2] = {startCounters[0], startCounters[1]};
        int64_t advanced[kHeadSlots] = {};
        int slot = nSlots - 1;
        int64_t line = linePerSlot ? slotLine[slot] : p;
        if (x.twoBit) {
            RunRowGroups(groups, channelEnd, channels, x.shape, clearing);
            planned = channels = 0;
        }
        // Members whose next slot takes its lines afresh go on to it when a slot has used up the band.
        const bool restarts = m.restartsNextSlot || linePerSlot;
        for (int64_t k = 0; k < R && (line < lines || (restarts && slot > 0)) && planned < groupJobCount_;
             k += 8) {
            const int64_t g = (k / 8) % G;
            if (slot >= 0) {
                const SlotRole& role = channelRoles[slot];
                int64_t first = 0;
                int64_t end = 8;
                if (m.kind == RowPlanKind::HalfHead) {
                    first = std::clamp<int64_t>(takeLo - k, 0, 8);
                    end = std::clamp<int64_t>(takeHi - k, 0, 8);
                } else if (m.kind == RowPlanKind::HeadPair || m.kind == RowPlanKind::HeadTwoPairs) {
                    // Every head: its fixed empty rows and its share of the not-used rows at its start,
                    // its fixed empty rows and its end share at its end.
                    int64_t& counter = counters[role.counter];
                    const int64_t f = std::min<int64_t>(counter, g == 0 ? 8 - m.firstEmpty : 8);
                    counter -= f;
                    if (g == 0) {
                        first = m.firstEmpty + f;
                    } else if (g == G - 1) {
                        end = std::clamp<int64_t>(8 - m.lastEmpty - role.endShare, 0, 8);
                    } else {
                        first = f;
                    }
                } else {
                    const int64_t limit = k == 0 ? 8 - m.firstEmpty : 8;
                    int64_t& counter = counters[role.counter];
                    const int64_t f = std::min(counter, limit);
                    counter -= f;
                    if (m.kind == RowPlanKind::StaggerPair) {
                        if (g == G - 1) {
                            end = std::clamp<int64_t>(8 - m.lastEmpty - role.endShare, 0, 8);
                        } else {
                            first = f;
                        }
                    } else if (k == 0) {
                        first = m.firstEmpty + f;
                    } else if (g == 0) {
                        first = m.firstEmpty;
                    } else if (k == R - 8 || (g == G - 1 && m.endRowsEveryHead)) {
                        end = std::clamp<int64_t>(8 - m.lastEmpty - role.endShare, 0, 8);
                    } else if (g == G - 1) {
                        end = 8 - m.lastEmpty;
                    } else {
                        first = f;
                    }
                }
                // End rows beyond one group reach back into the slot's earlier groups. The pairs leave
                // each head's share; a single run, its last slot (every slot for type 6).
                if (m.kind != RowPlanKind::HalfHead) {
                    const bool pair = m.kind == RowPlanKind::StaggerPair || m.kind == RowPlanKind::HeadPair ||
                                      m.kind == RowPlanKind::HeadTwoPairs;
                    const bool carriesEnd = pair || slot == 0 || m.endRowsEveryHead;
                    const int64_t tail = m.lastEmpty + (carriesEnd ? role.endShare : 0);
                    if (tail > 8) end = std::min(end, std::clamp<int64_t>(8 * G - tail - 8 * g, 0, 8));
                }
                if (first < end) {
                    // A row whose line lies past the band (and its overlap lines) stays empty: the next
                    // pass prints that line, and the media moves by the band's rows only. Otherwise a
                    // last group begun inside the band would print up to seven lines of the next band a
                    // second time, on rows the job leaves unused.
                    const int64_t inBand = line < lines ? (lines - line + step - 1) / step : 0;
                    const int64_t taken = std::min(end, first + inBand);
                    RowGroupJob& group = groups[planned];
                    if (first < taken &&
                        PlanGroup(x, c, role, k, static_cast<int>(first), static_cast<int>(taken), line, step,
                                  work[c][slot] + advanced[slot], planned, group)) {
                        // Two-bit groups that share one group's conversion rows run at once.
                        if (x.twoBit && x.convGroups == 1) {
                            const int one = 1;
                            RunRowGroups(&group, &one, 1, x.shape, clearing);
                        } else {
                            ++planned;
                        }
                    }
                    line += (end - first) * step;
                }
                advanced[slot] += 1;
            }
            if (slot >= 0 && g == G - 1) {
                --slot;
                if (linePerSlot) {
                    if (slot >= 0) line = slotLine[slot];
                } else if (m.restartsNextSlot) {
                    line = p + i;
                }
            }
        }
        channelEnd[channels++] = planned;
    }
    RunRowGroups(groups, channelEnd, channels, x.shape, clearing);
    clearing.Finish();

    const int n = std::min(columnBytes / std::max(headColumnBytes, 1), kHeadSlots);
    if (colorBlockWidth8 > 0 && (passFlags & trailBlock)) {
        const int64_t behind = (passFlags & leadBlock)
                                   ? columns + 8 * int64_t{colorBlockWidth8} + 2 * int64_t{colorBlockDistance}
                                   : columns + colorBlockDistance;
        for (int c = 0; c < kColorChannels; ++c) {
            for (int h = 0; h < n; ++h) work[c][h] = prepared[c][h] + int64_t{columnBytes} * behind;
        }
        AddColorBlocks(work, forwardLayout, reverseLayout, firstLine, lastLine);
    }
    if (interleave != 1) {
        interleavePhase += 1;
        if (interleavePhase >= interleave) interleavePhase = 0;
    }
    return &table;
}

}  // namespace nexlio
