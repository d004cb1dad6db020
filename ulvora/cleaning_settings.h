// The cleaning and protection settings that the host reads and writes one at a time, outside the pages.
#pragma once

#include "nexlio/param/print_param.h"

namespace ulvora {

// The key's value in "config.ini" (the page defaults when it is missing).
int GetSetting(nexlio::ParamKey key);
// Stores `value` unchanged and saves the file: 1 saved, 0 not.
int SetSetting(nexlio::ParamKey key, int value);

}  // namespace ulvora
