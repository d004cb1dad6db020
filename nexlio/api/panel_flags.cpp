#include "nexlio/api/panel_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/refusal.h"
#include "nexlio/param/print_param.h"

namespace nexlio {

namespace {

int SaturatedInt(double value) {
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), kLow, kHigh));
}

}  // namespace

HeaterPower DeviceHeaterPower() {
    HeaterPower power;
    power.close = ::CloseHeatPower;
    power.open = ::OpenHeatPower;
    return power;
}

int SetPushPaperLever(Library& library, int open, const HeaterPower& heaters) {
    // One lever change at a time, so two opens at once cannot both find the lever closed.
    static std::mutex leverLock;
    std::lock_guard lock(leverLock);
    if (open) {
        // A second switch-off would save the 0 set points over the ones kept for the lever's closing.
        if (!library.TestPanelFlag(FlagPushPaperOpen) && heaters.close) heaters.close();
        library.SetPanelFlags(FlagPushPaperOpen);
    } else {
        if (heaters.open) heaters.open();
        library.ClearPanelFlags(FlagPushPaperOpen);
    }
    return 1;
}

int SetBeginPrintPosition(Library& library) {
    CPrintParam param;
    CPicPrint& pic = library.picPrint();
    const bool detect = param.Get_AutoAdjustPaperDown() != 0;
    if (detect) {
        int paper = 0;
        if (!pic.GetSwitchBit0(paper)) {
            NoteRefusal("the paper switch could not be read");
            return 0;
        }
        if (paper == 0) {
            NoteRefusal("no paper under the carriage");
            return 0;
        }
    }
    // Every read before anything changes: a position computed from a failed read is never stored.
    // In carriage units, as the distances it is added to and the media edges.
    int32_t position = 0;
    if (!pic.GetEncoderPosition(position)) {
        NoteRefusal("the carriage position could not be read");
        return 0;
    }
    int32_t vertical = 0;
    if (!pic.SetBeginPrintPos(vertical)) {
        NoteRefusal("the vertical position could not be read");
        return 0;
    }

    // Dots of 1/180 inch, in 64 bits: the record's values are not bounded.
    const int64_t block =
        static_cast<int64_t>(std::trunc(param.Get_paint_color_block_width()) / 25.4 * 180 + 0.5);
    const int64_t minimum = param.Get_PrintPosToColorBlockMinDistance();
    const int64_t start = std::max(int64_t{position} + param.Get_PrintPosToPrintHeadDistance() - 4 * block -
                                       param.Get_base_point_distance(),
                                   minimum);
    param.Set_color_block_picture_distance(static_cast<double>(start) * 25.4 / 180);
    param.Set_vert_begin_length(vertical);
    if (!param.SaveConfig()) {
        NoteRefusal("config.ini could not be saved");
        return 0;
    }

    PanelMenuState& panel = library.panel();
    if (detect) {
        panel.mediaLeftEdge = position;
        panel.mediaRightEdge = param.Get_test_paper_end_pos();
    }
    panel.panelPosH = SaturatedInt(static_cast<double>(start - minimum) * 25.4 / 180);
    panel.panelPosV = SaturatedInt(vertical / 180.0 * 25.4);
    library.ClearPanelFlags(FlagNotConnected);
    return 1;
}

}  // namespace nexlio
