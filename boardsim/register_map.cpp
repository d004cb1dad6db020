/*
 * Holds a constant table of the board's registers, with the data length and direction of each, and
 * finds an entry by its register number. The table is never changed, so a pointer into it stays
 * valid for the whole run and needs no lock.
 */
#include "boardsim/register_map.h"

#include <algorithm>
#include <array>

namespace boardsim {

namespace {

// The numbers have gaps (17, 25 to 30, 34 to 127), so a number is not an index: register 18 stands
// at index 17. Each number must appear once, since the search stops at the first match. The array
// takes its size from the list, so a new entry needs no count changed.
constexpr std::array kRegisters{
    RegisterInfo{0, "BoardRegId", 2, Access::In},
    RegisterInfo{1, "BoardRegCarriageRun", 7, Access::Out},
    RegisterInfo{2, "BoardRegMediaRun", 7, Access::Out},
    RegisterInfo{3, "BoardRegMotorCtrl", 1, Access::InOut},
    RegisterInfo{4, "BoardRegStatus", 1, Access::In},
    RegisterInfo{5, "BoardRegOutput", 1, Access::InOut},
    RegisterInfo{6, "BoardRegPulseCount", 4, Access::In},
    RegisterInfo{7, "BoardRegStepCount", 4, Access::In},
    RegisterInfo{8, "BoardRegPassStart", 4, Access::Out},
    RegisterInfo{9, "BoardRegPassEnd", 4, Access::Out},
    RegisterInfo{10, "BoardRegTransfer", 1, Access::InOut},
    RegisterInfo{11, "BoardRegTransferReady", 1, Access::In},
    RegisterInfo{12, "BoardRegPaperSensor", 1, Access::In},
    RegisterInfo{13, "BoardRegPump", 1, Access::InOut},
    RegisterInfo{14, "BoardRegPrintMode", 1, Access::InOut},
    RegisterInfo{15, "BoardRegSwitches", 1, Access::In},
    RegisterInfo{16, "BoardRegKeyState2", 1, Access::In},
    RegisterInfo{18, "BoardRegFan", 1, Access::Out},
    RegisterInfo{19, "BoardRegVertCount1", 4, Access::In},
    RegisterInfo{20, "BoardRegPosPairA start", 4, Access::Out},
    RegisterInfo{21, "BoardRegPosPairA end", 4, Access::Out},
    RegisterInfo{22, "BoardRegPosPairB start", 4, Access::Out},
    RegisterInfo{23, "BoardRegPosPairB end", 4, Access::Out},
    RegisterInfo{24, "BoardRegCutFlags", 1, Access::Out},
    RegisterInfo{31, "BoardRegCutMove", 13, Access::Out},
    RegisterInfo{32, "BoardRegCutCtrl", 1, Access::InOut},
    RegisterInfo{33, "BoardRegVertCount2", 4, Access::In},
    RegisterInfo{128, "BoardRegKey", 1, Access::InOut},
    RegisterInfo{129, "BoardRegPanelText1", 16, Access::Out},
    RegisterInfo{130, "BoardRegPanelText2", 16, Access::Out},
    RegisterInfo{131, "BoardRegSetTemp", 6, Access::Out},
    RegisterInfo{132, "BoardRegTemps", 12, Access::In},
};

}  // namespace

// Goes through the table from the start and hands out a pointer to the entry itself, not a copy. A
// number in a gap, such as 17, gives null, so callers must test the result before using it.
const RegisterInfo* FindRegister(uint16_t number) {
    auto found = std::find_if(kRegisters.begin(), kRegisters.end(),
                              [number](const RegisterInfo& info) { return info.number == number; });
    return found == kRegisters.end() ? nullptr : &*found;
}

}  // namespace boardsim
