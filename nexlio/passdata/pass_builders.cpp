// The builder pairs: the constants of each pair, its two member functions, and the table of the pair of
// every head type (and the half-head pair of the types that have one). Types 15 and 16 have none; the
// job check refuses them.
#include "nexlio/passdata/send_data.h"

namespace nexlio {

namespace {

using K = RowPlanKind;
using Edge = EdgeThinning;

// Plain heads: one line per row, fixed empty rows at each head's ends, no masks.
constexpr PassMember Plain(int bytes, int empty, Edge edge = Edge::None, bool twoBit = false) {
    return {.slotBytes = bytes,
            .groupsPerSlot = bytes,
            .firstEmpty = empty,
            .lastEmpty = empty,
            .edge = edge,
            .twoBitInput = twoBit};
}

// Single heads with the job's not-used rows, the pass-touch masks and ink thinning.
constexpr PassMember Masking(int bytes, int empty) {
    return {.slotBytes = bytes,
            .groupsPerSlot = bytes,
            .firstEmpty = empty,
            .lastEmpty = empty,
            .jobUnusedRows = true,
            .readsOverlapLines = true,
            .inkThinning = true,
            .edge = Edge::PassTouch};
}

// Types 22 to 27: `lastEmpty` is 8 - T, the rows of a slot's last group that take no line.
constexpr PassMember Current(K kind, int bytes, int lastEmpty, int lineStep, bool subSampled,
                             bool halfHeadToEnd = false) {
    return {.kind = kind,
            .slotBytes = bytes,
            .groupsPerSlot = bytes,
            .lastEmpty = lastEmpty,
            .lineStep = lineStep,
            .restartsNextSlot = true,
            .jobUnusedRows = true,
            .readsOverlapLines = true,
            .inkThinning = true,
            .subSampled = subSampled,
            .edge = Edge::PassTouch,
            .trailBounded = true,
            .halfHeadToEnd = halfHeadToEnd};
}

// Type 6: single heads whose overlap rows are thinned by the dots of each byte; only the band is read,
// and every head leaves the job's end rows.
constexpr PassMember kT6 = {.slotBytes = 32,
                            .groupsPerSlot = 32,
                            .firstEmpty = 1,
                            .lastEmpty = 1,
                            .jobUnusedRows = true,
                            .inkThinning = true,
                            .edge = Edge::DotCount,
                            .endRowsEveryHead = true};

// Staggered head pairs: each head with its own shares, the partner one line after the first head.
constexpr PassMember Pair(K kind, int bytes, int empty) {
    return {.kind = kind,
            .slotBytes = bytes,
            .groupsPerSlot = bytes,
            .firstEmpty = empty,
            .lastEmpty = empty,
            .lineStep = 2,
            .restartsNextSlot = kind == K::HeadPair,
            .jobUnusedRows = true,
            .readsOverlapLines = true,
            .inkThinning = true,
            .subSampled = false,
            .edge = Edge::PassTouch,
            .inkRowOffset = empty};
}

constexpr PassMember SubSampled(PassMember member) {
    member.subSampled = true;
    return member;
}

constexpr PassMember kT0 = Plain(16, 0, Edge::FirstRows55, true);
constexpr PassMember kT1 = Plain(16, 1);
constexpr PassMember kT2 = Plain(64, 6);
constexpr PassMember kT3_9 = Masking(64, 1);
constexpr PassMember kT4_5_8 = Masking(32, 1);
constexpr PassMember kT12 = Masking(32, 1);
constexpr PassMember kT17_18 = Masking(64, 6);
constexpr PassMember kT19_20 = Masking(48, 1);
constexpr PassMember kT7 = Pair(K::HeadPair, 32, 0);
constexpr PassMember kT10 = Pair(K::HeadPair, 32, 1);
constexpr PassMember kT11 = Pair(K::HeadPair, 64, 1);
constexpr PassMember kT21 = Pair(K::HeadPair, 32, 1);
constexpr PassMember kT13 = SubSampled(Pair(K::HeadPair, 64, 1));
constexpr PassMember kT14 = Pair(K::HeadTwoPairs, 64, 1);
constexpr PassMember kT22_27 = Current(K::StaggerPair, 23, 4, 2, true);
constexpr PassMember kT23_25 = Current(K::HeadRun, 23, 4, 1, true);
constexpr PassMember kT23_25H = Current(K::HalfHead, 23, 4, 1, true);
constexpr PassMember kT24 = Current(K::HeadTwoPairs, 23, 4, 2, true);
constexpr PassMember kT26 = Current(K::HeadRun, 24, 0, 1, true);
constexpr PassMember kT26H = Current(K::HalfHead, 24, 0, 1, true, true);

#define PAIR(name)                                                     \
    PassBuilderPair {                                                  \
        &CSendData::BuildPassFwd##name, &CSendData::BuildPassRev##name \
    }

struct BuilderRow {
    PassBuilderPair pair;
    PassBuilderPair halfHead;
};

// clang-format off
const BuilderRow kBuilders[28] = {
    /*  0 */ {PAIR(T0), {}},
    /*  1 */ {PAIR(T1), {}},
    /*  2 */ {PAIR(T2), {}},
    /*  3 */ {PAIR(T3_9), {}},
    /*  4 */ {PAIR(T4_5_8), {}},
    /*  5 */ {PAIR(T4_5_8), {}},
    /*  6 */ {PAIR(T6), {}},
    /*  7 */ {PAIR(T7), {}},
    /*  8 */ {PAIR(T4_5_8), {}},
    /*  9 */ {PAIR(T3_9), {}},
    /* 10 */ {PAIR(T10), {}},
    /* 11 */ {PAIR(T11), {}},
    /* 12 */ {PAIR(T12), {}},
    /* 13 */ {PAIR(T13), {}},
    /* 14 */ {PAIR(T14), {}},
    /* 15 none */ {},
    /* 16 none */ {},
    /* 17 */ {PAIR(T17_18), {}},
    /* 18 */ {PAIR(T17_18), {}},
    /* 19 */ {PAIR(T19_20), {}},
    /* 20 */ {PAIR(T19_20), {}},
    /* 21 */ {PAIR(T21), {}},
    /* 22 */ {PAIR(T22_27), {}},
    /* 23 */ {PAIR(T23_25), PAIR(T23_25H)},
    /* 24 */ {PAIR(T24), {}},
    /* 25 */ {PAIR(T23_25), PAIR(T23_25H)},
    /* 26 */ {PAIR(T26), PAIR(T26H)},
    /* 27 */ {PAIR(T22_27), {}},
};
// clang-format on

#undef PAIR

}  // namespace

#define BUILDERS(name, member)                                                       \
    const PassPlaneTable* CSendData::BuildPassFwd##name(const PassBuildArgs& args) { \
        return RunPass(member, args, false);                                         \
    }                                                                                \
    const PassPlaneTable* CSendData::BuildPassRev##name(const PassBuildArgs& args) { \
        return RunPass(member, args, true);                                          \
    }

BUILDERS(T0, kT0)
BUILDERS(T1, kT1)
BUILDERS(T2, kT2)
BUILDERS(T3_9, kT3_9)
BUILDERS(T4_5_8, kT4_5_8)
BUILDERS(T6, kT6)
BUILDERS(T7, kT7)
BUILDERS(T10, kT10)
BUILDERS(T11, kT11)
BUILDERS(T12, kT12)
BUILDERS(T13, kT13)
BUILDERS(T14, kT14)
BUILDERS(T21, kT21)
BUILDERS(T17_18, kT17_18)
BUILDERS(T19_20, kT19_20)
BUILDERS(T22_27, kT22_27)
BUILDERS(T23_25, kT23_25)
BUILDERS(T23_25H, kT23_25H)
BUILDERS(T24, kT24)
BUILDERS(T26, kT26)
BUILDERS(T26H, kT26H)

#undef BUILDERS

const PassBuilderPair* CSendData::FindBuilderPair(int code, int halfHeadModeValue) {
    const HeadType* type = FindHeadType(code);
    if (!type) return nullptr;
    const BuilderRow& row = kBuilders[code];
    return halfHeadModeValue != 0 && type->halfHeadBuilders ? &row.halfHead : &row.pair;
}

}  // namespace nexlio
