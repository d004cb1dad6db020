// BuildPass: counts the pass, picks the direction and the builder of the job's head type, and flips the
// direction for the next pass; SkipPass moves the same state on without building.
#include "nexlio/passdata/send_data.h"

namespace nexlio {

const PassPlaneTable* CSendData::BuildPass(const PicLineSlot* band, int width, int phase, int off1,
                                           int off2) {
    passCount += 1;
    const bool directionClear = (passFlags & kDirectionBit) == 0;
    const bool reverse = NextPassIsReverse();
    const PassBuilderPair* pair = FindBuilderPair(headType, halfHeadMode);
    const PassBuilder builder = pair ? (reverse ? pair->reverse : pair->forward) : nullptr;
    const PassPlaneTable* built = nullptr;
    if (builder && passBuffer && band)
        built = (this->*builder)(PassBuildArgs{band, width, phase, off1, off2});
    // The direction alternates after every pass, also after one that could not be built.
    if (!oneSizePrint) {
        if (directionClear) {
            passFlags |= kDirectionBit;
        } else {
            passFlags &= ~kDirectionBit;
        }
    }
    return built;
}

bool CSendData::NextPassIsReverse() const {
    const bool directionClear = (passFlags & kDirectionBit) == 0;
    const HeadType* type = FindHeadType(headType);
    const bool mirrored = mirror != 0 && (!type || type->mirrorTurnsDirection);
    return directionClear == ((horzBeginDirection != 0) != mirrored);
}

int CSendData::ToggleDirection() {
    if (!oneSizePrint) passFlags ^= kDirectionBit;
    return 1;
}

void CSendData::SkipPass() {
    passCount += 1;
    ToggleDirection();
    if (interleave != 1 && ++interleavePhase >= interleave) interleavePhase = 0;
}

}  // namespace nexlio
