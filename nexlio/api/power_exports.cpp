// The exports of heater and fan power and of the job port the display shows. The heater set points are
// kept in "config.ini" while the heaters are off, so that switching them on again restores them.
#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"

namespace nexlio {

namespace {

constexpr int kSavedSetPointKeys[3] = {K_save_front_set_heat_tempreture, K_save_mid_set_heat_tempreture,
                                       K_save_back_set_heat_tempreture};

int SetFanPower(Library& l, int level) {
    return l.picPrint().SetFanPower(level);
}

int CloseHeatPower(Library& l) {
    CPicPrint& pic = l.picPrint();
    int temps[6] = {};
    if (!pic.GetHeaterTemps(temps)) {
        NoteRefusal("the heaters could not be read");
        return 0;
    }
    // Heaters already off read 0, 0, 0: saving that would lose the set points for good.
    if (temps[0] != 0 || temps[1] != 0 || temps[2] != 0) {
        CPrintParam param;
        for (int i = 0; i < 3; ++i) param.SetParamByIndex(kSavedSetPointKeys[i], temps[i]);
        param.SaveConfig();
    }
    pic.SetHeaterTemps(0, 0, 0);
    return 1;
}

}  // namespace

int SwitchHeatersOn(Library& l) {
    CPicPrint& pic = l.picPrint();
    int temps[6] = {};
    pic.GetHeaterTemps(temps);
    if (temps[0] == 0 && temps[1] == 0 && temps[2] == 0) {
        CPrintParam param;
        for (int i = 0; i < 3; ++i) temps[i] = param.GetParamByIndex(kSavedSetPointKeys[i]);
    }
    return pic.SetHeaterTemps(temps[0], temps[1], temps[2]);
}

int SwitchFanOn(Library& l) {
    CPrintParam param;
    const int level = param.GetFanSpeed();
    param.SaveConfig();
    return SetFanPower(l, level);
}

}  // namespace nexlio

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

NEXLIO_API int SetFanPower(int level) {
    return CallExport(0, [=](Library& l) { return nexlio::SetFanPower(l, level); });
}

NEXLIO_API int CloseFanPower(void) {
    return CallExport(0, [](Library& l) { return nexlio::SetFanPower(l, 0); });
}

NEXLIO_API int OpenFanPower(void) {
    return CallExport(0, [](Library& l) { return nexlio::SwitchFanOn(l); });
}

NEXLIO_API int GetFanCloseTime(void) {
    return CallExport(0, [](Library&) {
        nexlio::CPrintParam param;
        return nexlio::MinutesToTicks(param.GetParamByIndex(nexlio::K_FanCloseTime));
    });
}

NEXLIO_API int CloseHeatPower(void) {
    return CallRefusable("CloseHeatPower", [](Library& l) { return nexlio::CloseHeatPower(l); });
}

NEXLIO_API int OpenHeatPower(void) {
    return CallExport(0, [](Library& l) { return nexlio::SwitchHeatersOn(l); });
}

NEXLIO_API int SetPrinterServerPort(int port) {
    return CallExport(port, [=](Library& l) {
        l.panel().panelServerPort = port;
        return port;
    });
}

}  // extern "C"
