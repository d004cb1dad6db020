// The head-type table: every value of `Printer_type` that the printer knows and what hangs on it (nozzle
// rows, pass step, media feed, resolution base, the pass builder's column layout and limits).
#pragma once

#include <cstdint>

namespace nexlio {

class CPrintParam;

// How the job's not-used rows and the group overlap enter the rows of a pass.
enum class UnusedRowsRule {
    NotSubtracted,  // types 0, 1, 2
    Once,           // subtracted once for the whole column
    PerGroup,       // type 6: every group loses its own not-used rows
    OverlapByLevel  // types 22 to 27: subtracted once, overlap rows from the pass-touch level
};

// How a pass's rows are rounded to the passes and the interleave.
enum class PassRowsRounding { None, A, B, C };

// The colour-block pattern of a one-group column (two or more groups always paint solid).
enum class ColorBlockKind { Solid, HatchedOneGroup, EmptyOneGroup };

struct HeadType {
    int code;
    // Device core.
    int headRows;      // nozzle rows of one head group
    int headRowsHalf;  // the same in half-head mode (types 23 and 26), else headRows
    bool notUseSubtracted;
    int stepRows;  // rows per head group of the media step
    int stepRowsHalf;
    int feed;          // media feed multiplier of a pass
    int dpiBase;       // base of the vertical divisor
    bool sprayReload;  // a carriage reset reloads the spray parameters
    bool temperatureCheck;
    // Pass builder.
    int headColumnBytes;
    UnusedRowsRule unusedRows;
    PassRowsRounding rounding;
    int colorBlockRows;  // 0: no pattern at job start
    ColorBlockKind colorBlock;
    int groupsServed;        // most open head groups that the builders lay out
    int groupsRequired;      // fewest: a staggered pair with a head missing prints every other line
    bool subSampledColumns;  // the builders write width / subSampling columns (else width)
    bool evenPassTouchRows;  // pass-touch rows rounded down to an even count
    // Pass-touch masks: the fewest rows the builders can index with the masks on (0: masks unused),
    // mask rows per pass-touch row, a fixed row count (0: none), and whether a mask row spans the
    // sub-sampled line.
    int minPassTouchRows;
    int maskRowsPerTouchRow;
    int maskRowsFixed;
    bool maskRowTimesSubSampling;
    bool halfHeadBuilders;  // half-head mode picks its own builder pair
    bool mirrorTurnsDirection;
};

// The row of a code, or nullptr for 15, 16 and codes outside 0..27.
const HeadType* FindHeadType(int code);

// Rows of one head group for the job (the half value in half-head mode), 0 for an unknown code.
int HeadRows(int code, int halfHeadMode);

// Usable nozzle rows of one head for a pass: the head rows less the not-used keys where the type takes
// them off; 0 for an unknown code.
int UsableHeadRows(const CPrintParam& param);

// Nozzle rows per media step of one pass; 0 for an unknown code or no groups or passes.
int NozzleRowsPerStep(int code, int halfHeadMode, int openGroups, int passes);

// The media feed multiplier (1 for an unknown code, which never reaches the engine).
int PassFeedMultiplier(int code);

// The vertical resolution base; 180 for codes without one.
int VerticalDpiBase(int code);

bool ReloadsSprayParams(int code);
bool ChecksTemperatures(int code);

// Rows of a pass-touch mask that the type's builders read for `passTouchRows` rows: a row per overlap
// row. 0 when the masks are off (passTouchRows < 1) or the type's builders never read them.
int PassTouchMaskRows(int code, int passTouchRows);

// Bytes of one mask row as the type's builders index it; 0 for an unknown code.
int64_t PassTouchMaskRowBytes(int code, int passTouchWidthBits, int bitsPerPixel, int subSampling);

}  // namespace nexlio
