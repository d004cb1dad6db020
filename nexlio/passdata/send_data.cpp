/*
 * Turns a job's print parameters into the head geometry and memory from which passes of nozzle
 * data are built. PrepareJob drives it: parameters are loaded and scaled, the head layout is
 * worked out from them, the result is checked, and only then are the pass buffer, masks and
 * builder scratch allocated. One allocation holds eight forward planes, eight reverse planes and
 * the colour-block pattern, with byte offsets saying where each channel and head slot starts. The
 * colour-block methods later OR that pattern into the planes at such offsets. Every step reads
 * fields that an earlier one stored, so the order matters, and FreeJobBuffers takes the object
 * back to holding no job memory.
 */
#include "nexlio/passdata/send_data.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "nexlio/passdata/pass_tables.h"

namespace nexlio {

namespace {

// Saturates instead of wrapping: the layout is computed in 64 bits, and an oversized result stays
// at the int limit with its sign intact.
int ClampToInt(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Columns of 1/180 inch for a length in mm, rounded.
int64_t MmToColumns(double mm) {
    // Adding 0.5 before the truncating cast rounds to the nearest column for lengths of zero or
    // more: 10 mm is 70.87 columns and gives 71.
    return static_cast<int64_t>(mm / 25.4 * 180 + 0.5);
}

// A unit of 1 or less leaves the value alone, which also keeps zero out of the division. With unit
// 2, 5 becomes 6 and 6 stays 6.
int64_t RoundUpTo(int64_t value, int64_t unit) {
    return unit > 1 ? (value + unit - 1) / unit * unit : value;
}

}  // namespace

CSendData::CSendData() : random_(0) {}

CSendData::~CSendData() {
    FreeJobBuffers();
}

int CSendData::OpenGroups() const {
    return CountOpenHeadGroups(static_cast<int>(passFlags & kGroupBits));
}

// Zero counts as one bit. LoadPassParams scales distances by this value and ComputeHeadLayout
// rounds the spans to it, so it has to be set before PrepareJob.
int CSendData::SetBitsPerPixel(int n) {
    bitsPerPixel = n == 0 ? 1 : n;
    return 1;
}

// PrepareJob and FreeJobBuffers leave both values as they are, so they carry over from one job to
// the next until set again.
void CSendData::SetBandLines(int lines, int storeSlots) {
    bandLines = lines;
    storeLines = storeSlots;
}

int CSendData::PrepareJob(const CPrintParam& param, int width, int interleaveValue, int inputBits,
                          int vertTestValue, int mirrorValue, int subSamplingValue) {
    // The old job's buffers go first, so a refused job leaves none of them behind. The fields
    // assigned next must be in place before LoadPassParams and ComputeHeadLayout, which read
    // mirror, interleave, vertTest and halfHeadMode.
    FreeJobBuffers();
    halfHeadMode = param.Get_8color_printer_uv_mode();
    colorMode8 = param.Get_8color_printer_color_mode();
    vertTest = vertTestValue;
    inputBitsCode = inputBits;
    interleave = interleaveValue;
    mirror = mirrorValue;
    subSampling = subSamplingValue;
    LoadPassParams(param);
    const int laidOut = ComputeHeadLayout();
    // The check runs even when the layout failed, so that a reason can be recorded. A failed
    // layout still ends the job when the check finds nothing to refuse.
    lastRefusal = CheckPassJob(*this, width);
    if (lastRefusal != PassJobRefusal::None || laidOut == 0) return 0;
    lineWidth = width;
    if (!AllocPassBuffers(width)) return 0;
    const HeadType* type = FindHeadType(headType);
    // The pattern lies inside the pass buffer, so it can be filled only after AllocPassBuffers.
    // `type` is not null here, because ComputeHeadLayout returns 0 for a type it cannot find.
    if (colorBlockWidth8 > 0 && type->colorBlockRows > 0) {
        BuildColorBlockPattern(0, OpenGroups() * type->colorBlockRows);
    }
    // LoadPassParams has just rewritten passFlags without the direction bit, so the starting
    // direction is chosen after it. The bit starts clear only for one-direction printing with
    // direction 1.
    if (oneSizePrint && oneSizePrintDirection == 1) {
        passFlags &= ~kDirectionBit;
    } else {
        passFlags |= kDirectionBit;
    }
    interleavePhase = 0;
    // Masks come before scratch: AllocBuildScratch sizes its mask rows from maskRowBytes and
    // maskRows, which FreeJobBuffers set to zero at the start of the job.
    if (!MakePassTouchMasks() || !AllocBuildScratch()) {
        FreeJobBuffers();
        return 0;
    }
    return 1;
}

int CSendData::AllocBuildScratch() {
    // Two-bit input (type 0 only) holds two bits per pixel; a plane is laid out as the line store lays
    // it out: whole 32-bit words.
    const int64_t bits = int64_t{std::max(lineWidth, 0)} * (headType == 0 && inputBitsCode == 4 ? 2 : 1);
    // Rounds up to whole 32-bit words. A 100-pixel line takes 16 bytes at one bit per pixel and 28
    // bytes at two.
    lineBytes = (bits + 31) / 32 * 4;
    const int64_t zeroBytes = lineBytes + 8;
    zeroRow_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(zeroBytes)]());
    const int64_t onesBytes = std::max<int64_t>(maskRowBytes, 1) + 16;
    onesRow_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(onesBytes)]);
    if (!zeroRow_ || !onesRow_) return 0;
    std::memset(onesRow_.get(), 0xFF, static_cast<size_t>(onesBytes));
    repeatedMasks_.reset();
    repeatedMaskBytes_ = 0;
    // Room for two masks, each row followed by 16 more bytes. Rows of 8 bytes need 48 bytes per
    // mask row, so the 1 MiB limit is reached at 21845 rows. A failed allocation here does not
    // fail the job; the pointer just stays null.
    if (maskRowBytes > 0 && maskRowBytes < 16) {
        // Without it the masks are read a byte at a time: worth its memory only while that is small.
        const int64_t bytes = 2 * int64_t{maskRows} * (maskRowBytes + 16);
        if (bytes <= int64_t{1} << 20) {
            repeatedMasks_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
            if (repeatedMasks_) repeatedMaskBytes_ = static_cast<size_t>(bytes);
        }
    }
    // A column has one row group per byte; a pass plans every channel's groups before running them.
    channelGroups_ = std::max(columnBytes, 1);
    groupJobCount_ = kColorChannels * channelGroups_;
    groupJobs_.reset(new (std::nothrow) RowGroupJob[static_cast<size_t>(groupJobCount_)]);
    if (!groupJobs_) return 0;
    dotMaps_.reset();
    // Four 256-byte maps per channel, in the order unchanged, leading, trailing, both. The last
    // applies the trailing rule to the leading result, whose dot count is taken afresh. On channel
    // 0, 0xFF gives 0xDD, 0xEE and 0xCC.
    if (headType == 6) {
        dotMaps_.reset(new (std::nothrow) uint8_t[kColorChannels * 4 * 256]);
        if (!dotMaps_) return 0;
        for (int c = 0; c < kColorChannels; ++c) {
            uint8_t* maps = dotMaps_.get() + c * 1024;
            for (int v = 0; v < 256; ++v) {
                const uint8_t lead = ThinByDotCount(static_cast<uint8_t>(v), c, true);
                maps[v] = static_cast<uint8_t>(v);
                maps[256 + v] = lead;
                maps[512 + v] = ThinByDotCount(static_cast<uint8_t>(v), c, false);
                maps[768 + v] = ThinByDotCount(lead, c, false);
            }
        }
    }
    convRowBytes_ = 0;
    convGroups_ = 0;
    if (headType == 0 && inputBitsCode == 4) {
        // Each row group needs eight rows of this size. A 100-pixel line takes 16 bytes plus 8
        // spare, so 24 a row and 192 a group.
        convRowBytes_ = (int64_t{lineWidth} + 31) / 32 * 4 + 8;
        // Rows for every group of a channel, so that a channel's groups run together like one-bit ones;
        // where memory is short, the rows of one group, run as soon as it is planned.
        convGroups_ = channelGroups_;
        convRows_ = platform::AllocatePages(static_cast<size_t>(8 * convGroups_ * convRowBytes_));
        // Falling back to one group is not an error. convGroups_ records how many groups fit, and
        // the job fails only if even one group's rows cannot be had.
        if (!convRows_) {
            convGroups_ = 1;
            convRows_ = platform::AllocatePages(static_cast<size_t>(8 * convRowBytes_));
        }
        if (!convRows_) return 0;
    }
    return 1;
}

// A byte with at most one dot is kept whole, so a lone dot survives. The order of the tests
// matters: the base masks take the other channels and light bytes of two or three dots, which
// leaves the last two lines only light bytes of four or five. For 0x0F the leading rule gives 0x0D
// on channel 0, 0x03 on channel 5 and 0x01 on channel 3.
uint8_t CSendData::ThinByDotCount(uint8_t value, int channel, bool leading) {
    const int dots = BitCountTable[value];
    if (dots <= 1) return value;
    // The leading rule keeps pixels 0, 1, 3, 4, 5, 7 (0xDD), the trailing rule pixels 0, 1, 2, 4, 5, 6
    // (0xEE); fuller bytes of the light channels 3 to 5 keep fewer.
    const uint8_t base = leading ? 0xDD : 0xEE;
    const bool light = channel >= 3 && channel <= 5;
    if (dots <= 3 || !light) return value & base;
    if (dots >= 6) return value & 0x11;
    if (channel == 5) return value & (leading ? 0x33 : 0xBB);
    return value & (leading ? 0x11 : 0x44);
}

// Reads bitsPerPixel, printMode360 and mirror, so these must already hold the new job's values.
// Distances are stored in pass columns, doubled where a pixel has two bits.
int CSendData::LoadPassParams(const CPrintParam& param) {
    const int m = bitsPerPixel == 2 ? 2 : 1;
    // Assigned, not ORed: this drops the direction and colour-block bits of the previous job. The
    // block bits are set again further down, the direction bit by PrepareJob.
    passFlags = static_cast<uint32_t>(param.Get_group_heads_open()) & kGroupBits;
    headType = param.Get_Printer_type();
    horzBeginDirection = param.Get_HorzMotorBeginDirection();
    headOverlap = param.Get_group_heads_overlap();
    headBeginUnused = param.Get_printhead_begin_not_use();
    headEndUnused = param.Get_printhead_end_not_use();
    // Rows the packer never sends take no lines: the band starts below them on every head. The heads of a
    // staggered pair share the not-used rows, half each.
    if (const int unsent = UnsentHeadStartRows(headType, param.Get_PrintHeaderPosition()); unsent > 0) {
        const int shares = headType == 22 ? 2 : 1;
        headBeginUnused = std::max(headBeginUnused, shares * unsent);
    }

    passTouchLevel = param.IsClearPassTouchOldMode();
    passTouchWidth = std::max(param.Get_clear_pass_touch_width(), 8);
    passTouchRows = param.Get_clear_pass_touch_height();
    if (passTouchLevel != 0) {
        overlapRows = param.Get_clear_pass_touch();
        const HeadType* type = FindHeadType(headType);
        // These types ignore the separate overlap setting and use the touch height for both
        // values, rounded down to even: 7 becomes 6.
        if (type && type->evenPassTouchRows) {
            passTouchRows = 2 * (passTouchRows / 2);
            overlapRows = passTouchRows;
        }
    } else {
        passTouchRows = overlapRows = 0;
    }

    colorBlockWidth8 = colorBlockDistance = 0;
    passNum = param.Get_pass_num();
    if (param.Get_paint_color_block() != 0) {
        const int64_t mode = printMode360 == 1 ? 2 : 1;
        const int64_t w = MmToColumns(param.Get_paint_color_block_width());
        // The width setting covers the blocks of all eight channels side by side, so this is one
        // channel's share in columns. 10 mm is 71 columns, which gives 8, or 16 when printMode360
        // is 1. Under 8 columns the share is 0; then no block flag is set and the distance stays
        // 0, so the pass gets no extra columns.
        colorBlockWidth8 = ClampToInt(m * (w / 8) * mode);
        if (colorBlockWidth8 > 0) {
            colorBlockDistance = ClampToInt(m * MmToColumns(param.Get_color_block_picture_distance()) * mode);
            if (param.Get_paint_color_block() & 1) passFlags |= kLeadingBlockBit;
            if (param.Get_paint_color_block() & 2) passFlags |= kTrailingBlockBit;
        }
    }

    // Mirroring negates the distances here, and ComputeHeadLayout also swaps the two directions.
    // The two halves belong together.
    const int64_t sign = mirror ? -1 : 1;
    for (int c = 0; c < kColorChannels; ++c) {
        fwdColorDistance[c] = ClampToInt(sign * m * param.GetColorDistance(c));
        revColorDistance[c] = ClampToInt(sign * m * param.GetColorDistanceR(c));
        for (int g = 0; g < 3; ++g) {
            fwdHeadGap[c][g] = ClampToInt(sign * m * param.GetHeadGap(c, g));
            revHeadGap[c][g] = ClampToInt(sign * m * param.GetHeadGapR(c, g));
        }
    }
    oneSizePrint = param.GetParamByIndex(K_OneSizePrint) != 0 ? 1 : 0;
    oneSizePrintDirection = param.Get_one_size_print_direction();
    return 1;
}

// Works in three steps: usable nozzle rows, rounding to what a pass can advance, then head shifts.
// It writes over headBeginUnused, passTouchRows and overlapRows, so it expects values that
// LoadPassParams has just loaded.
int CSendData::ComputeHeadLayout() {
    const HeadType* type = FindHeadType(headType);
    if (!type) {
        // Zero column sizes make AllocPassBuffers refuse as well.
        headColumnBytes = columnBytes = 0;
        return 0;
    }
    headColumnBytes = type->headColumnBytes;
    const int64_t a = OpenGroups();
    if (a == 0) return 0;
    columnBytes = static_cast<int>(a * headColumnBytes);

    const int64_t n = HeadRows(headType, halfHeadMode);
    const int64_t o = headOverlap;
    const int64_t b = headBeginUnused;
    const int64_t e = headEndUnused;
    int64_t rows;
    // With two groups of 128 rows, 4 overlapping, 3 unused at the start and 2 at the end, the
    // rules give 252 rows when nothing is subtracted, 245 per group and 247 by default.
    switch (type->unusedRows) {
        case UnusedRowsRule::NotSubtracted:
            rows = a * n - (a - 1) * o;
            break;
        case UnusedRowsRule::PerGroup:
            // Type 6: every head leaves the end rows, only the first head the not-used rows.
            rows = (n - e) * a - b - (a - 1) * o;
            break;
        default:
            rows = a * n - (a - 1) * o - e - b;
            break;
    }

    // Passes x interleave; not positive only for jobs that the check refuses.
    const int64_t d = int64_t{passNum} * interleave;
    if (type->unusedRows == UnusedRowsRule::OverlapByLevel) {
        if (passTouchLevel == 0) {
            passTouchRows = overlapRows = 0;
        } else {
            int64_t touch = passTouchRows;
            // A product that is not positive would divide by zero or make no sense here, so the
            // loaded touch rows stay. With d = 4 and 500 rows, levels 1, 2 and 3 give 248, 166 and
            // 100. The result is then made even, which the steps of two below rely on.
            if (d > 0) {
                if (passTouchLevel == 1) touch = d * (rows / (2 * d));
                if (passTouchLevel == 2) touch = 2 * (rows / (d + 2));
                if (passTouchLevel == 3) touch = rows / (d + 1);
            }
            passTouchRows = overlapRows = ClampToInt(2 * (touch / 2));
        }
    }

    const bool rounding = !vertTest && type->rounding != PassRowsRounding::None;
    // The rows a pass moves the media on, with `v` overlap rows.
    auto roundedRows = [&](int64_t v) {
        // With 501 rows, 9 overlap rows and d = 4, A gives 492, B 500 and C 488. Without rounding
        // the full row count comes back and the overlap is not taken off.
        switch (rounding ? type->rounding : PassRowsRounding::None) {
            case PassRowsRounding::A:
                return d > 0 ? (rows - v) / d * d : 0;
            case PassRowsRounding::B:
                return d > 0 ? rows / d * d : 0;
            case PassRowsRounding::C:
                return d > 0 ? (rows - v) / (2 * d) * (2 * d) : 0;
            case PassRowsRounding::None:
                break;
        }
        return rows;
    };
    // For example, 300 rows at level 2 with d = 1 ask for 200 overlap rows, which under rule A
    // leaves an advance of 100. Lowering the overlap also raises the advance, and the two meet at
    // 150.
    if (type->unusedRows == UnusedRowsRule::OverlapByLevel && rounding) {
        // An overlap row is printed by two passes, one through each of the complementary masks: the
        // overlap may not reach past the rows a pass moves on, or a third pass would print it again
        // (level 2 with one pass an interleave step asks for two thirds of the rows).
        while (overlapRows > 0 && roundedRows(overlapRows) < overlapRows) overlapRows -= 2;
        // More unused rows than the head has makes the row count, and with it the overlap,
        // negative. The loop then does not run and the overlap ends as 0.
        overlapRows = std::max(overlapRows, 0);
        passTouchRows = overlapRows;
    }
    int64_t begin = b;
    const int64_t rounded = roundedRows(overlapRows);
    if (rounding) {
        // The rows the rounding takes off are left unused at the column's start.
        begin += rows - rounded - (type->rounding == PassRowsRounding::B ? 0 : overlapRows);
    }
    passRows = ClampToInt(rounded);
    headBeginUnused = ClampToInt(begin);

    // Head shifts: walk the 32 head positions of each direction, colour 7 first; the mirror swaps the
    // two directions' distances.
    const auto& fGap = mirror ? revHeadGap : fwdHeadGap;
    const auto& fDist = mirror ? revColorDistance : fwdColorDistance;
    const auto& rGap = mirror ? fwdHeadGap : revHeadGap;
    const auto& rDist = mirror ? fwdColorDistance : revColorDistance;
    int64_t fwd[kColorChannels][kHeadSlots];
    int64_t rev[kColorChannels][kHeadSlots];
    int64_t f = 0;
    int64_t r = 0;
    int64_t low = 0;
    for (int i = 0; i < kColorChannels; ++i) {
        for (int h = 0; h < kHeadSlots; ++h) {
            // Within a colour the gaps are taken from index 2 down to 0. Between colours the
            // distance of the colour just reached is added, so entry 0 of the distances is not
            // used.
            if (h > 0) {
                f += fGap[7 - i][3 - h];
                r += rGap[7 - i][3 - h];
            } else if (i > 0) {
                f += fDist[8 - i];
                r += rDist[8 - i];
            }
            fwd[i][h] = f;
            rev[i][h] = r;
            // The walk starts at 0, so `low` is never above 0 and becomes the smallest position of
            // both directions. Subtracting it below makes the smallest shift 0 and keeps the
            // directions on one origin: 0, -20, 30 become 20, 0, 50.
            low = std::min({low, f, r});
        }
    }
    int64_t fwdHigh = 0;
    int64_t revHigh = 0;
    for (int i = 0; i < kColorChannels; ++i) {
        for (int h = 0; h < kHeadSlots; ++h) {
            fwd[i][h] -= low;
            rev[i][h] -= low;
            fwdHigh = std::max(fwdHigh, fwd[i][h]);
            revHigh = std::max(revHigh, rev[i][h]);
            fwdHeadShift[i][h] = ClampToInt(fwd[i][h]);
            revHeadShift[i][h] = ClampToInt(rev[i][h]);
        }
    }
    // Spans are whole pixels: with two bits per pixel a span of 5 columns becomes 6.
    const int64_t unit = bitsPerPixel > 1 ? bitsPerPixel : 1;
    fwdHigh = RoundUpTo(fwdHigh, unit);
    revHigh = RoundUpTo(revHigh, unit);
    headShiftSpan = std::max(fwdHigh, revHigh);
    fwdSpan = static_cast<uint32_t>(std::min<int64_t>(fwdHigh, std::numeric_limits<int>::max()));
    revSpan = static_cast<uint32_t>(std::min<int64_t>(revHigh, std::numeric_limits<int>::max()));
    return 1;
}

int64_t CSendData::BlockColumns() const {
    // The 8 is the number of channels: each has its own block of colorBlockWidth8 columns. With 8
    // columns a block and a gap of 20, each side that prints blocks adds 84 columns.
    const int64_t block = int64_t{colorBlockDistance} + 8 * int64_t{colorBlockWidth8};
    int64_t columns = 0;
    if (passFlags & kLeadingBlockBit) columns += block;
    if (passFlags & kTrailingBlockBit) columns += block;
    return columns;
}

int64_t CSendData::PlaneColumns(int64_t width) const {
    const HeadType* type = FindHeadType(headType);
    // Most builders write a column per pixel whatever the sub-sampling; only the sub-sampled ones write
    // width / subSampling columns.
    const bool subSampled = type && type->subSampledColumns;
    // The lower limit of 1 keeps a sub-sampling of zero out of the division. 1000 pixels at
    // sub-sampling 2 need 500 columns on a sub-sampled type and 1000 on the others.
    const int64_t columns = subSampled ? width / std::max(subSampling, 1) : width;
    return columns + std::max(fwdSpan, revSpan) + BlockColumns();
}

// The part of PlaneColumns that does not depend on the line width. It is meaningful only after the
// layout has set the spans.
int CSendData::GetExtraPassColumns() const {
    return ClampToInt(std::max(fwdSpan, revSpan) + BlockColumns());
}

int CSendData::AllocPassBuffers(int width) {
    if (headColumnBytes <= 0 || columnBytes <= 0) return 0;
    const int n = columnBytes / headColumnBytes;
    const int64_t span = std::max(fwdSpan, revSpan);
    const int64_t plane = int64_t{columnBytes} * PlaneColumns(width);
    const int64_t blockBytes = int64_t{columnBytes} * colorBlockWidth8;
    // Layout in order: forward planes 0 to 7, reverse planes 0 to 7, pattern. With 16 bytes a
    // column and 1000 columns a plane is 16000 bytes, so channel 2 starts at 32000 forward and
    // 160000 in reverse. The size is tested before memory is asked for.
    const int64_t total = 16 * plane + blockBytes;
    if (plane <= 0 || blockBytes < 0 || total > kMaxPassBufferBytes) return 0;
    passBuffer = platform::AllocatePages(static_cast<size_t>(total));
    if (!passBuffer) return 0;
    passBufferBytes = total;
    planeBytes = plane;
    colorBlockBytes = blockBytes;
    uint8_t* start = passBuffer.get();
    colorBlockPattern = colorBlockWidth8 > 0 ? start + 16 * planeBytes : nullptr;
    for (int c = 0; c < kColorChannels; ++c) {
        fwdPlaneTable.plane[c] = start + c * planeBytes;
        revPlaneTable.plane[c] = start + (8 + c) * planeBytes;
    }
    fwdPlaneTable.planeBytes = revPlaneTable.planeBytes = planeBytes;
    // Moves the forward data right when the reverse span is wider, so that both directions use the
    // same range of columns. With spans of 50 and 70, forward shifts 0 to 50 land in columns 20 to
    // 70, while reverse shifts run backwards, 70 in column 0 and 0 in column 70. Offsets therefore
    // do not go negative.
    const int64_t x = fwdSpan < revSpan ? int64_t{revSpan} - fwdSpan : 0;
    // Slots of heads that are not open keep offset 0, not a value from the previous job.
    for (auto& row : fwdPlaneOffset) row.fill(0);
    for (auto& row : revPlaneOffset) row.fill(0);
    for (int c = 0; c < kColorChannels; ++c) {
        for (int h = 0; h < n && h < kHeadSlots; ++h) {
            fwdPlaneOffset[c][h] =
                c * planeBytes + (fwdHeadShift[7 - c][h] + x) * columnBytes + int64_t{h} * headColumnBytes;
            revPlaneOffset[c][h] = (8 + c) * planeBytes + (span - revHeadShift[7 - c][h]) * columnBytes +
                                   int64_t{h} * headColumnBytes;
        }
    }
    return 1;
}

// May be called at any time, also twice. The plane tables and colorBlockPattern point into
// passBuffer without owning it, so they are cleared with it. The geometry fields keep their
// values.
void CSendData::FreeJobBuffers() {
    passBuffer.reset();
    passTouchMaskA.reset();
    passTouchMaskB.reset();
    zeroRow_.reset();
    onesRow_.reset();
    repeatedMasks_.reset();
    repeatedMaskBytes_ = 0;
    convRows_.reset();
    convRowBytes_ = 0;
    convGroups_ = 0;
    dotMaps_.reset();
    groupJobs_.reset();
    groupJobCount_ = 0;
    channelGroups_ = 0;
    lineBytes = 0;
    passBufferBytes = planeBytes = colorBlockBytes = maskBytes = maskRowBytes = 0;
    maskRows = 0;
    colorBlockPattern = nullptr;
    fwdPlaneTable = PassPlaneTable{};
    revPlaneTable = PassPlaneTable{};
}

void CSendData::BuildColorBlockPattern(int firstRow, int endRow) {
    if (!colorBlockPattern || colorBlockBytes <= 0 || headColumnBytes <= 0) return;
    const HeadType* type = FindHeadType(headType);
    const int n = columnBytes / headColumnBytes;
    const int64_t columns = colorBlockBytes / columnBytes;
    // Two or more groups always get solid blocks. With a single group the head type decides
    // between no pattern, solid and hatched, and an unknown type is hatched.
    bool solid = n >= 2;
    if (!solid && type) {
        if (type->colorBlock == ColorBlockKind::EmptyOneGroup) return;
        solid = type->colorBlock == ColorBlockKind::Solid;
    }
    if (solid) {
        for (int64_t j = 0; j < columns; ++j) {
            uint8_t* column = colorBlockPattern + j * columnBytes;
            // Only the first head's part is set, because AddColorBlocks reads just those bytes of
            // a pattern column and uses them for every head slot.
            std::memset(column, 0xFF, static_cast<size_t>(headColumnBytes));
            std::memset(column + headColumnBytes, 0, static_cast<size_t>(columnBytes - headColumnBytes));
        }
        return;
    }
    // Hatched: nozzle row r is set in the columns j with r mod 3 = j mod 3, between the two rows only.
    const int64_t firstByte = std::clamp<int64_t>(firstRow / 8, 0, headColumnBytes);
    // The start is rounded down and the end up to whole bytes, so rows 10 to 20 hatch bytes 1 and
    // 2, which are rows 8 to 23.
    const int64_t endByte = std::clamp<int64_t>((int64_t{endRow} + 7) / 8, 0, headColumnBytes);
    for (int64_t j = 0; j < columns; ++j) {
        uint8_t* column = colorBlockPattern + j * columnBytes;
        for (int64_t i = 0; i < columnBytes; ++i) {
            uint8_t value = 0;
            if (i >= firstByte && i < endByte) {
                for (int bit = 0; bit < 8; ++bit) {
                    // Row 0 of a byte is its top bit. Byte 0 is 0x92 in column 0, 0x49 in column 1
                    // and 0x24 in column 2, and then the columns repeat.
                    if ((8 * i + bit) % 3 == j % 3) value |= static_cast<uint8_t>(0x80 >> bit);
                }
            }
            column[i] = value;
        }
    }
}

void CSendData::AddColorBlocks(const PlaneOffsets& positions, int forwardLayout, int reverseLayout,
                               int firstLine, int lastLine) {
    // The pattern is rebuilt on each call for the rows asked for, replacing the one from
    // PrepareJob. The paint step ORs, so dots already in the planes remain.
    BuildColorBlockPattern(firstLine, lastLine);
    if (!colorBlockPattern || !passBuffer || planeBytes <= 0 || headColumnBytes <= 0) return;
    const int n = std::min(columnBytes / headColumnBytes, kHeadSlots);
    const int64_t columns = colorBlockBytes / columnBytes;
    uint8_t* buffer = passBuffer.get();
    auto paint = [&](bool channelZeroFirst) {
        for (int c = 0; c < kColorChannels; ++c) {
            const int64_t block = channelZeroFirst ? c : 7 - c;
            for (int h = 0; h < n; ++h) {
                const int64_t position = positions[c][h];
                if (position < 0 || position >= 16 * planeBytes) continue;
                // Each head slot of each block column gets its head's part of the pattern column, and
                // nothing leaves the plane that the position lies in.
                const int64_t planeStart = position / planeBytes * planeBytes;
                const int64_t planeEnd = planeStart + planeBytes;
                for (int64_t j = 0; j < columns; ++j) {
                    // Channels lie side by side, each one block further on. With blocks of 8
                    // columns, channel 2 takes columns 16 to 23 in the forward layout and 40 to 47
                    // in the reverse one.
                    const int64_t dest = position + block * colorBlockBytes + j * columnBytes;
                    // A column that would cross the plane's edge is left out whole, not cut short,
                    // so a neighbouring channel's plane is not touched.
                    if (dest < planeStart || dest + headColumnBytes > planeEnd) continue;
                    const uint8_t* from = colorBlockPattern + j * columnBytes;
                    for (int i = 0; i < headColumnBytes; ++i) buffer[dest + i] |= from[i];
                }
            }
        }
    };
    if (forwardLayout) paint(true);
    if (reverseLayout) paint(false);
}

// Changes `positions` in place: a caller that passes offsets it needs again must pass a copy, or
// they move further with each call.
void CSendData::AddColorBlocksAndShift(PlaneOffsets& positions, int forwardLayout, int reverseLayout,
                                       int firstLine, int lastLine) {
    AddColorBlocks(positions, forwardLayout, reverseLayout, firstLine, lastLine);
    if (headColumnBytes <= 0) return;
    const int n = std::min(columnBytes / headColumnBytes, kHeadSlots);
    // Eight channel blocks plus the gap, in bytes, the same distance that BlockColumns reserves
    // for one side. Without colour blocks both terms are 0 and the positions stay put.
    const int64_t shift = int64_t{colorBlockDistance} * columnBytes + 8 * colorBlockBytes;
    for (auto& row : positions) {
        for (int h = 0; h < n; ++h) row[h] += shift;
    }
}

}  // namespace nexlio
