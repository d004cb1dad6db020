// The text of the printer's two-line display (16 characters a line), composed from the two state words
// and the panel variables. The first state bit that selects a text decides, in a fixed order; some
// states select nothing, and the display then keeps the text it shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nexlio {

struct PanelMenuState;

inline constexpr int kPanelTextLength = 32;
using PanelTextBytes = std::array<char, kPanelTextLength>;

struct PanelTextChoice {
    // Formatted texts shorter than 32 characters end in zero bytes; longer ones are cut at 32.
    PanelTextBytes text{};
    // 1: the board waits after each half. 0 for the jog texts, so a jog key answers at once.
    int pause = 1;
};

// The text for `current` (`CurrentFlag`), `extra` (`CurrentExtraFlag`) and the panel variables, or
// nothing when this state shows no text. Two values are written back as the display shows them:
// `PanelDirection` becomes 0 with the NO MEDIA text, and a negative measured temperature becomes 0
// when the temperature text is composed.
std::optional<PanelTextChoice> ComposePanelTextFor(uint32_t current, uint32_t extra, PanelMenuState& panel);

}  // namespace nexlio
