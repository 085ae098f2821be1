// The sixteen PC text colours on a terminal of 8, 16, 256 or direct colours.
#pragma once

#include <cstdint>

namespace cooldad {

// 0xRRGGBB of PC colour 0-15 (levels 00/55/AA/FF, brown AA5500).
std::uint32_t pc_rgb(int pc);

// The entry of the xterm 256-colour palette nearest to `rgb`, from the fixed part (16-255):
// entries 0-15 are the user's theme and can look like anything.
int nearest_xterm256(std::uint32_t rgb);

// 0xRRGGBB of entry 16-255 of the xterm 256-colour palette.
std::uint32_t xterm256_rgb(int index);

struct TermColor {
  int index = -1;     // curses colour number; -1 is the terminal's default colour
  bool bold = false;  // the light form is shown as bold (8-colour terminals, foreground)
  friend bool operator==(const TermColor&, const TermColor&) = default;
};

// How PC colour `pc` is shown on a terminal with `colors` colours, as a foreground or a
// background. On 8 and 16 colours the ANSI colours are chosen by meaning (PC 1 blue is
// ANSI blue, PC 6 brown is ANSI yellow); light colours use the bright ANSI forms, or bold
// where there are only 8. `high_contrast` draws in the high-contrast palette
// (platform/palette.h).
TermColor term_color(int pc, int colors, bool background, bool high_contrast = false);

}  // namespace cooldad
