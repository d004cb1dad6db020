// The display text of the printer's panel.
#include "nexlio/api/library.h"

namespace nexlio {

// The texts and their priorities come with the panel menus; until then the display keeps what it shows.
void Library::ComposePanelText() {}

}  // namespace nexlio
