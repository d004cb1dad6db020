// The arithmetic of the job controller that needs no board: the order of the sub-positions of a
// multi-position job, the resolution scale and lamp run-out of a resolution code, the start position of
// a job, and the carriage window and travel of one band. Kept apart so each rule can be checked alone.
#pragma once

#include <cstdint>

namespace nexlio {

// The sub-position of the pass at `index` (passOrderCounter / vertical divisor) for a horizontal
// multiplier; 0 for multipliers without a table and for indices outside it.
int PassOrderSubPosition(int xMultiplier, int index);

// The horizontal multiplier of a job at `x` dpi: the carriage positions whose passes together print a
// line, each pass taking every multiplier-th column. Only head types 13 and 22 to 27 sub-sample; the
// others print every column of the line in each pass (1). With a board pass mode other than 0 it is 1
// below 360 dpi and x / 360 under the 360 key (`mode360` 1). Never below 1.
int HorizontalMultiplier(int headType, int x, int boardPassMode, int mode360);

// Resolution codes 0 to 5: 1, 2, 4, 4/3, 8, 16 (other codes 1).
float ResolutionScale(int code);
// Carriage steps the lamps run beyond a pass: 400, 800, 1600, 533, 3200, 6400 (other codes 400).
int LampRunOut(int code);
// trunc(value x scale), in 64 bits and clamped to the int range.
int ScaleTrunc(int64_t value, float scale);

// The carriage position of the job's first printed column: base + 307, or with a start offset the
// larger of offset + 307 and base + 307.
int JobStartPosition(int basePointDistance, int startMode, int startOffset);

// Everything that positions one band with data.
struct BandInput {
    int displacement = 0;   // d
    int dataWidth = 0;      // w (from FetchBand)
    int extraColumns = 0;   // E
    int startPosition = 0;  // S
    int rightTrim = 0;      // from FetchBand
    bool directionSet = false;
    int beginDirection = 0;  // HorzMotorBeginDirection
    int mirror = 0;
    bool twoBit = false;
    int runIn = 0;       // D
    int leftMargin = 0;  // L
    int horzAdjust = 0;  // A
    int windowEnd = 0;
    int homePosition = 0;
    bool oneSizePrint = false;
};

struct BandWindow {
    int64_t x = 0;  // the start term posted to the engine
    int64_t m = 0;  // the window term posted to the engine
    int64_t passStart = 0;
    int64_t passEnd = 0;
    int64_t travel = 0;  // T
    int64_t newDisplacement = 0;
    int64_t trim = 0;       // t as used (halved in two-bit mode)
    int64_t widthFull = 0;  // w' = w + E
    int64_t width = 0;      // w' as used (halved in two-bit mode)
};

BandWindow ComputeBandWindow(const BandInput& in);

// A lamp window of a pass: start = max(0, lamp - runOut + passStart + colourBlockColumns), end =
// max(0, start + width + 2 x runOut).
struct LampWindow {
    int64_t start = 0;
    int64_t end = 0;
};
LampWindow ComputeLampWindow(int64_t lampDistance, int64_t runOut, int64_t passStart,
                             int64_t colorBlockColumns, int64_t width);

// The mark-widening entry of a byte: every bit becomes two equal bits, bits 7 to 4 in the low byte.
uint16_t MarkWidenEntry(uint8_t value);

}  // namespace nexlio
