/*
 * Looks up by head type how large a transfer column is and how many source bytes feed it, with
 * two-bit pixels and density rows handled as exceptions to one table.
 */
#include "nexlio/passdata/trans_column.h"

namespace nexlio {
namespace {

struct TransferColumn {
    int blockBytes;       // 0: no transfer column
    int headColumnBytes;  // with one-bit pixels
};

// By head type 0 to 27.
constexpr TransferColumn kColumns[28] = {
    {256, 16},  {256, 16},  {1024, 64}, {512, 32},  {512, 32},  {512, 32}, {256, 16},
    {512, 32},  {1024, 64}, {1024, 64}, {1024, 64}, {1024, 64}, {512, 32}, {1024, 64},
    {1024, 64}, {0, 16},    {0, 16},    {1024, 64}, {1024, 64}, {768, 48}, {768, 48},
    {512, 32},  {720, 23},  {720, 23},  {720, 23},  {720, 23},  {768, 24}, {768, 24},
};

}  // namespace

int TransferBlockBytes(int headType) {
    // The range test comes before the table read, so an unknown code yields 0, the same answer as
    // types 15 and 16.
    return headType >= 0 && headType < 28 ? kColumns[headType].blockBytes : 0;
}

bool TransferHalvesDataColumns(int headType, int colorBits) {
    if (colorBits != 2) return false;
    return headType == 12 || headType == 21 || (headType >= 22 && headType <= 27);
}

int DensityRowHeads(int headType) {
    if (headType == 22) return 2;
    return headType == 23 || headType == 25 ? 1 : 0;
}

int TransferHeadColumnBytes(int headType, int colorBits) {
    // Type 12 holds 32 in the table and gives 64 with two-bit pixels; codes outside the table
    // start from 16.
    int bytes = headType >= 0 && headType < 28 ? kColumns[headType].headColumnBytes : 16;
    return TransferHalvesDataColumns(headType, colorBits) ? 2 * bytes : bytes;
}

}  // namespace nexlio
