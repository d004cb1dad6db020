// The transfer column of each head type: its size in bytes, and how many bytes of a built pass make one
// image column of it.
#pragma once

namespace nexlio {

// Bytes of one transfer column (256, 512, 720, 768 or 1024); 0 for codes that have none (15, 16 and
// codes outside 0 to 27).
int TransferBlockBytes(int headType);

// Source bytes per head column that one transfer column reads. With two-bit pixels (`colorBits` 2)
// types 12, 21 and 22 to 27 read twice as many.
int TransferHeadColumnBytes(int headType, int colorBits);

// True when the pass has half as many transfer columns as data columns (two-bit pixels on types 12,
// 21 and 22 to 27).
bool TransferHalvesDataColumns(int headType, int colorBits);

// The heads whose transfer columns take the density rows of the new print mode (types 22, 23 and 25):
// one row of nozzle flags serves every head of the column, so only a single head or one staggered pair
// can be thinned by it. 0 for the others; else the heads that share a row of flags (2 for the pair of
// type 22, whose nozzle k of both heads takes flag k).
int DensityRowHeads(int headType);

}  // namespace nexlio
