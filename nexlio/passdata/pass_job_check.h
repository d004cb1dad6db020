// The job check of the pass builder: every configuration that a later step of the pass conversion could
// not serve soundly is refused here, in one list, before anything is allocated.
#pragma once

#include <cstdint>

namespace nexlio {

class CSendData;

enum class PassJobRefusal {
    None,
    UnknownHeadType,  // a head type without builders: 15, 16, outside 0..27
    NoOpenGroups,     // no open head group, or open groups that are not adjacent
    TooManyGroups,    // more open groups than the type's builders lay out
    TooFewGroups,     // a staggered pair with a head missing: every other line would not print
    PassNumNotPositive,
    InterleaveNotPositive,
    SubSamplingNotPositive,
    BitsPerPixelUnsupported,  // only 1 and 2
    WidthNotPositive,
    PassRowsNotPositive,
    NegativeRows,         // not-used rows, group overlap or overlap rows below 0
    PassTouchSettings,    // pass-touch level below 0, too few rows for the masks, width too large
    StepRowsNotPositive,  // fewer pass rows than passes x interleave, or no media step
    BufferTooLarge,       // head shifts, colour blocks or planes past the size limits
    MaskTooLarge,
    NotSubSampled,  // sub-sampling on a head type whose builder writes every column of the line: the
                    // stream would send only the first width / sub-sampling of them, on every pass
    NotPacked,      // the head type's packer would leave every column blank: type 27, a group mask or pixel
                // depth the packer does not serve, a type-22 pack shift outside 0 to 2 (CheckPackerServes)
};

const char* PassJobRefusalText(PassJobRefusal refusal);

// Limits of a job that the pass builder serves.
inline constexpr int64_t kMaxPassBufferBytes = int64_t{1} << 30;
inline constexpr int64_t kMaxHeadShiftColumns = int64_t{1} << 20;
inline constexpr int64_t kMaxMaskBytes = int64_t{64} << 20;
inline constexpr int kMaxPassTouchWidthBits = 65536;

// Checks a job whose values LoadPassParams and ComputeHeadLayout have set, for a line `width` pixels
// wide. The first refusal that applies, in the order of the list above; None when the job can be built.
PassJobRefusal CheckPassJob(const CSendData& job, int width);

}  // namespace nexlio
