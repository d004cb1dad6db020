/*
 * Load picks the key from the current speed setting and remembers that setting beside the value;
 * Save writes back through the remembered one. Each opens its own record and sets its resolution
 * code to 0 before touching the adjustment, so both sides use the same unscaled number.
 */
#include "ulvora/bidirection_page_model.h"

#include "nexlio/param/print_param.h"
#include "ulvora/edit_field.h"

namespace ulvora {

namespace {

// The speed-1 row of the horizontal adjustments.
constexpr int kAdjustType = 1;

}  // namespace

void BiDirectionPageModel::Load() {
    nexlio::CPrintParam param(nexlio::ParamVariant::Page);
    param.Set_ConfigFreqNum(0);
    int speed = param.Get_Speed_setting();
    if (speed < 0 || speed > 2) {
        speedSetting_.reset();
        value_ = 0;
        return;
    }
    speedSetting_ = speed;
    value_ = param.GetHorzAdjust(kAdjustType, speed);
}

int BiDirectionPageModel::Save() const {
    if (!speedSetting_) return 1;
    nexlio::CPrintParam param(nexlio::ParamVariant::Page);
    param.Set_ConfigFreqNum(0);
    param.SetHorzAdjust(kAdjustType, *speedSetting_, value_);
    return param.SaveConfig();
}

int32_t BiDirectionPageModel::Step(int32_t value, int delta) {
    return SpinStep(value, delta);
}

}  // namespace ulvora
