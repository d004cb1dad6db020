// The record and board settings of the small type-23 jobs that the job tests run on the simulated board.
#pragma once

#include "boardsim/board.h"
#include "nexlio/param/print_param.h"

namespace testing_support {

inline void UseSmallJobSettings(nexlio::CPrintParam& param, boardsim::Board& board) {
    param.SetParamByIndex(nexlio::K_Printer_type, 23);
    param.SetParamByIndex(nexlio::K_group_heads_open, 1);
    param.Set_VertMotorOneStepLength(10.0f);
    // Four encoder pulses per carriage step, as the simulated board counts them.
    param.Set_step_to_mulse(4.0f);
    param.SetParamByIndex(nexlio::K_finish_once_flash_times, 2);
    // Heads of types 22 to 27 read eight encoder pulses per carriage unit.
    board.SetCarriageEncoder(2.0);
}

// The carriage of the sample configuration (samples/sim-config.ini) on the shared board's mechanics: two
// board steps a carriage unit, an encoder of four pulses a step (eight a unit, as type 23 reads them),
// the far end 81280 steps from home.
inline void UseSampleCarriage(nexlio::CPrintParam& param, boardsim::Board& board) {
    param.Set_step_to_mulse(2.0f);
    board.SetCarriageEncoder(boardsim::kSharedBoardPulsesPerStep);
    board.SetCarriageTravel(boardsim::kSharedBoardTravelSteps);
}

}  // namespace testing_support
