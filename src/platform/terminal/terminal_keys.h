// Keys as ncurses decodes them, turned into the game's key events.
#pragma once

#include "platform/platform.h"

namespace cooldad {

inline constexpr int kCtrlC = 0x03;  // raw mode delivers it as a byte: the Break key
inline constexpr int kCtrlZ = 0x1A;  // raw mode delivers it as a byte: a suspend request

// `code` is what wgetch returned with keypad decoding on (a byte or a KEY_ code).
Key decode_key(int code);

// Teaches ncurses the common alternative sequences (Home, End, Ins, Del, arrows, keypad
// Enter) that the terminal description may lack, as when TERM does not quite match.
void define_alternative_keys();

}  // namespace cooldad
