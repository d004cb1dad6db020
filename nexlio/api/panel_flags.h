// The work of the panel's switch exports that is more than one state bit: the push-paper lever, which
// switches the heaters off while it is open, and the print start position of the origin key, which
// also gives the idle text its two positions.
#pragma once

namespace nexlio {

class Library;

// The heaters' switch-off and switch-on that the lever calls; either may be null (nothing then).
struct HeaterPower {
    int (*close)() = nullptr;
    int (*open)() = nullptr;
};

// The device operations' CloseHeatPower and OpenHeatPower.
HeaterPower DeviceHeaterPower();

// open not 0: the heaters off, then 0x800 set; 0: the heaters on, then 0x800 cleared. Only an opening
// of a closed lever switches the heaters off, so a repeated open keeps the saved set points. Always 1.
int SetPushPaperLever(Library& library, int open, const HeaterPower& heaters = DeviceHeaterPower());

// `SetEpsonBeginPrintPos`: from the carriage position, stores the colour-block distance and the vertical
// start in the record, shows the positions in the idle text and clears "not connected". 0, changing
// nothing, when paper detection is on and the paper switch reads no paper, when a board read fails, or
// when the record cannot be saved.
int SetBeginPrintPosition(Library& library);

}  // namespace nexlio
