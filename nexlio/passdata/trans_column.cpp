#include "nexlio/passdata/trans_column.h"

namespace nexlio {

int TransferBlockBytes(int headType) {
    switch (headType) {
        case 0: case 1: case 6:
            return 256;
        case 3: case 4: case 5: case 7: case 12: case 21:
            return 512;
        case 2: case 8: case 9: case 10: case 11: case 13: case 14: case 17: case 18:
            return 1024;
        case 19: case 20: case 26: case 27:
            return 768;
        case 22: case 23: case 24: case 25:
            return 720;
        default:
            return 0;
    }
}

bool TransferHalvesDataColumns(int headType, int colorBits) {
    if (colorBits != 2) return false;
    return headType == 12 || headType == 21 || (headType >= 22 && headType <= 27);
}

int TransferHeadColumnBytes(int headType, int colorBits) {
    int bytes = 16;
    switch (headType) {
        case 3: case 4: case 5: case 7: case 12: case 21:
            bytes = 32;
            break;
        case 2: case 8: case 9: case 10: case 11: case 13: case 14: case 17: case 18:
            bytes = 64;
            break;
        case 19: case 20:
            bytes = 48;
            break;
        case 22: case 23: case 24: case 25:
            bytes = 23;
            break;
        case 26: case 27:
            bytes = 24;
            break;
        default:
            break;
    }
    return TransferHalvesDataColumns(headType, colorBits) ? 2 * bytes : bytes;
}

}  // namespace nexlio
