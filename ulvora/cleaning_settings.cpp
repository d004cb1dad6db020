/*
 * Each call builds its own page record, so nothing is cached between calls and every set saves
 * separately.
 */
#include "ulvora/cleaning_settings.h"

namespace ulvora {

int GetSetting(nexlio::ParamKey key) {
    return nexlio::CPrintParam(nexlio::ParamVariant::Page).GetParamByIndex(key);
}

int SetSetting(nexlio::ParamKey key, int value) {
    nexlio::CPrintParam param(nexlio::ParamVariant::Page);
    param.SetParamByIndex(key, value);
    return param.SaveConfig();
}

}  // namespace ulvora
