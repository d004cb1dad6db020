// The member table: the forward and reverse builder of every head type, and the half-head pair of the
// types that have one. A type whose builders are not here yet builds no pass (BuildPass gives nullptr and
// the job fails); the job check refuses the types that have no builders at all.
#include "nexlio/passdata/send_data.h"

namespace nexlio {

namespace {

struct BuilderRow {
    PassBuilderPair pair;
    PassBuilderPair halfHead;
};

// clang-format off
const BuilderRow kBuilders[28] = {
    /*  0 BuildPassFwdT0 / BuildPassRevT0 */ {},
    /*  1 BuildPassFwdT1 / BuildPassRevT1 */ {},
    /*  2 BuildPassFwdT2 / BuildPassRevT2 */ {},
    /*  3 BuildPassFwdT3_9 / BuildPassRevT3_9 */ {},
    /*  4 BuildPassFwdT4_5_8 / BuildPassRevT4_5_8 */ {},
    /*  5 BuildPassFwdT4_5_8 / BuildPassRevT4_5_8 */ {},
    /*  6 BuildPassFwdT6 / BuildPassRevT6 */ {},
    /*  7 BuildPassFwdT7 / BuildPassRevT7 */ {},
    /*  8 BuildPassFwdT4_5_8 / BuildPassRevT4_5_8 */ {},
    /*  9 BuildPassFwdT3_9 / BuildPassRevT3_9 */ {},
    /* 10 BuildPassFwdT10 / BuildPassRevT10 */ {},
    /* 11 BuildPassFwdT11 / BuildPassRevT11 */ {},
    /* 12 BuildPassFwdT12 / BuildPassRevT12 */ {},
    /* 13 BuildPassFwdT13 / BuildPassRevT13 */ {},
    /* 14 BuildPassFwdT14 / BuildPassRevT14 */ {},
    /* 15 none */ {},
    /* 16 none */ {},
    /* 17 BuildPassFwdT17_18 / BuildPassRevT17_18 */ {},
    /* 18 BuildPassFwdT17_18 / BuildPassRevT17_18 */ {},
    /* 19 BuildPassFwdT19_20 / BuildPassRevT19_20 */ {},
    /* 20 BuildPassFwdT19_20 / BuildPassRevT19_20 */ {},
    /* 21 BuildPassFwdT21 / BuildPassRevT21 */ {},
    /* 22 BuildPassFwdT22_27 / BuildPassRevT22_27 */ {},
    /* 23 BuildPassFwdT23_25 / BuildPassRevT23_25, half BuildPassFwdT23_25H / BuildPassRevT23_25H */ {},
    /* 24 BuildPassFwdT24 / BuildPassRevT24 */ {},
    /* 25 BuildPassFwdT23_25 / BuildPassRevT23_25, half BuildPassFwdT23_25H / BuildPassRevT23_25H */ {},
    /* 26 BuildPassFwdT26 / BuildPassRevT26, half BuildPassFwdT26H / BuildPassRevT26H */ {},
    /* 27 BuildPassFwdT22_27 / BuildPassRevT22_27 */ {},
};
// clang-format on

}  // namespace

const PassBuilderPair* CSendData::FindBuilderPair(int code, int halfHeadModeValue) {
    const HeadType* type = FindHeadType(code);
    if (!type) return nullptr;
    const BuilderRow& row = kBuilders[code];
    return halfHeadModeValue != 0 && type->halfHeadBuilders ? &row.halfHead : &row.pair;
}

}  // namespace nexlio
