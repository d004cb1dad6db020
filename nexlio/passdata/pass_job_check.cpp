/*
 * Decides whether a configured pass job can be built and, on request, packed for transfer, and
 * names the reason when it cannot. CheckPassJob runs its tests in a fixed order and returns at the
 * first failure, so later arithmetic relies on the earlier tests: the head type pointer is set and
 * the divisors are at least 1. The job is only read, and the size limits are tested on computed
 * figures. PassJobRefusalText turns the resulting code into wording for messages.
 */
#include "nexlio/passdata/pass_job_check.h"

#include <algorithm>
#include <limits>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "nexlio/passdata/send_data.h"

namespace nexlio {

// The returned pointers are to string literals, so callers may keep them and must not free them.
const char* PassJobRefusalText(PassJobRefusal refusal) {
    switch (refusal) {
        case PassJobRefusal::None:
            return "accepted";
        case PassJobRefusal::UnknownHeadType:
            return "head type without builders";
        case PassJobRefusal::NoOpenGroups:
            return "no adjacent open head groups";
        case PassJobRefusal::TooManyGroups:
            return "more open head groups than the head type serves";
        case PassJobRefusal::TooFewGroups:
            return "fewer open head groups than the head type's staggered pairs need";
        case PassJobRefusal::PassNumNotPositive:
            return "pass count below 1";
        case PassJobRefusal::InterleaveNotPositive:
            return "interleave below 1";
        case PassJobRefusal::SubSamplingNotPositive:
            return "sub-sampling below 1";
        case PassJobRefusal::BitsPerPixelUnsupported:
            return "bits per pixel not 1 or 2";
        case PassJobRefusal::WidthNotPositive:
            return "line width below 1";
        case PassJobRefusal::NegativeRows:
            return "negative not-used, overlap or group overlap rows";
        case PassJobRefusal::PassTouchSettings:
            return "pass-touch settings the masks cannot serve";
        case PassJobRefusal::PassRowsNotPositive:
            return "no nozzle rows left for a pass";
        case PassJobRefusal::StepRowsNotPositive:
            return "fewer pass rows than passes";
        case PassJobRefusal::BufferTooLarge:
            return "pass buffer past its size limit";
        case PassJobRefusal::MaskTooLarge:
            return "pass-touch masks past their size limit";
        case PassJobRefusal::NotSubSampled:
            return "sub-sampling on a head type whose builder does not sub-sample";
        case PassJobRefusal::NotPacked:
            return "no transfer columns can be packed for this head type, group mask and pixel depth";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new refusal has no text.
    return "refused";
}

PassJobRefusal CheckPassJob(const CSendData& job, int width) {
    using R = PassJobRefusal;
    const HeadType* type = FindHeadType(job.headType);
    if (!type) return R::UnknownHeadType;
    // Masking keeps unrelated pass flags out of the count. A result of 0 also stands for open
    // groups that are not adjacent.
    const int groups = CountOpenHeadGroups(static_cast<int>(job.passFlags & CSendData::kGroupBits));
    if (groups == 0) return R::NoOpenGroups;
    if (groups > type->groupsServed) return R::TooManyGroups;
    if (groups < type->groupsRequired) return R::TooFewGroups;
    if (job.passNum < 1) return R::PassNumNotPositive;
    if (job.interleave < 1) return R::InterleaveNotPositive;
    if (job.subSampling < 1) return R::SubSamplingNotPositive;
    if (job.bitsPerPixel != 1 && job.bitsPerPixel != 2) return R::BitsPerPixelUnsupported;
    if (width < 1) return R::WidthNotPositive;
    if (job.passRows < 1) return R::PassRowsNotPositive;

    // Negative rows would lay out more rows than the heads have.
    if (job.overlapRows < 0 || (groups > 1 && job.headOverlap < 0)) return R::NegativeRows;
    if (type->notUseSubtracted && (job.headBeginUnused < 0 || job.headEndUnused < 0)) return R::NegativeRows;

    // The builders take mask rows modulo the pass-touch rows wherever overlap rows are thinned.
    if (job.passTouchLevel < 0 || job.passTouchRows < 0) return R::PassTouchSettings;
    // The minimum matters only when thinning is on and there are overlap rows; with either at 0,
    // even zero pass-touch rows are accepted.
    if (job.passTouchLevel > 0 && job.overlapRows > 0 && job.passTouchRows < type->minPassTouchRows) {
        return R::PassTouchSettings;
    }
    // Applies at pass-touch level 0 too, because the mask size below is computed from this width
    // whatever the level.
    if (job.passTouchWidth > kMaxPassTouchWidthBits) return R::PassTouchSettings;

    // The product is taken in 64 bits, and both factors are at least 1 by now, so dividing by it
    // is sound.
    const int64_t passes = int64_t{job.passNum} * job.interleave;
    // Clamping keeps a huge product from wrapping to a negative int when it is passed on.
    const int enginePasses = static_cast<int>(std::min<int64_t>(passes, std::numeric_limits<int>::max()));
    // Integer division makes this a rows-per-pass test: with 3 passes and interleave 2, 5 rows
    // give 5 / 6 = 0 and are refused, while 6 rows give 1.
    if (job.passRows / passes < 1 ||
        NozzleRowsPerStep(job.headType, job.halfHeadMode, groups, enginePasses) < 1) {
        return R::StepRowsNotPositive;
    }

    if (job.headShiftSpan > kMaxHeadShiftColumns) return R::BufferTooLarge;
    const int64_t planeBytes = int64_t{job.columnBytes} * job.PlaneColumns(width);
    const int64_t blockBytes = int64_t{job.columnBytes} * job.colorBlockWidth8;
    // The limit itself is allowed: planes of 67108864 bytes times 16 make exactly 1 << 30, which
    // passes only if the colour block adds nothing.
    if (16 * planeBytes + blockBytes > kMaxPassBufferBytes) return R::BufferTooLarge;

    const int64_t maskBytes =
        int64_t{PassTouchMaskRows(job.headType, job.passTouchRows)} *
        PassTouchMaskRowBytes(job.headType, job.passTouchWidth, job.bitsPerPixel, job.subSampling);
    if (maskBytes > kMaxMaskBytes) return R::MaskTooLarge;

    // What the transfer stream would send. It sends width / sub-sampling columns of every pass; a builder
    // that writes every column of the line (all but the sub-sampled ones, type 24 among the current
    // heads) would have the first part of its pass sent on every sub-position.
    if (!job.packingCheck) return R::None;
    if (job.subSampling > 1 && !type->subSampledColumns) return R::NotSubSampled;
    // A job whose every column the packer would leave blank, or whose groups the packer cannot all
    // send, is not printed as empty paper.
    const int mask = static_cast<int>(job.passFlags & CSendData::kGroupBits);
    // No plane data is needed: the packer is only planned from these values. The answer holds for
    // the pack settings current at this moment, so changing them afterwards calls for a new check.
    const PackRefusal packing =
        CheckPackerServes(job.headType, mask, job.bitsPerPixel, CurrentPackSettings());
    // The packer's separate reasons merge into one refusal here; PackRefusalText can word the
    // finer result of CheckPackerServes.
    if (packing != PackRefusal::None) return R::NotPacked;
    return R::None;
}

}  // namespace nexlio
