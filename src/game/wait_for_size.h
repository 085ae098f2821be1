// Before the game: waits for a terminal that is too small to be made large enough, and offers
// plain text in it meanwhile (for terminals opened from a desktop menu, which are 80x24 and
// refuse to grow when asked).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace cooldad {

enum class SizeChoice {
  play,    // the terminal is large enough: the game starts on this platform
  plain,   // the player asked for plain text in this terminal
  quit,    // the player pressed q
  brk,     // Ctrl+C
  closed,  // the keyboard went away
};

// The message shown while the terminal is `have` and the game needs `need`, each line no
// wider than `have.cols` (words are wrapped, a word longer than the width is cut).
std::vector<std::string> wait_for_size_message(TermSize have, TermSize need);

// Returns play at once if the terminal has `need` or grows to it when asked. Otherwise shows
// the message on a cleared screen, shows it again after every resize, and returns as soon as
// the terminal is large enough or the player presses P (or p) or q (or Q). A SignalExit from
// the platform passes through.
SizeChoice wait_for_size(Platform& platform, TermSize need);

}  // namespace cooldad
