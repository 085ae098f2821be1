#include "backends/terminal/terminal_colors.h"

#include <array>

#include "platform/palette.h"

namespace cooldad {

namespace {

// ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white) for PC colours 0-7.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

int distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::uint32_t xterm256_rgb(int index) {
  if (index < 232) {
    static constexpr std::array<std::uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
  }
  const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
  return grey << 16 | grey << 8 | grey;
}

std::uint32_t pc_rgb(int pc) {
  return kPcColours[static_cast<unsigned>(pc) & 15];
}

int nearest_xterm256(std::uint32_t rgb) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (distance(xterm256_rgb(index), rgb) < distance(xterm256_rgb(best), rgb)) best = index;
  }
  return best;
}

TermColor term_color(int pc, int colors, bool background, bool high_contrast) {
  pc &= background ? 7 : 15;
  const Palette& shown = palette(high_contrast);
  const Rgb rgb = background ? shown.bg[pc] : shown.fg[pc];
  if (colors >= 0x1000000) return {static_cast<int>(rgb), false};
  if (colors >= 256) return {nearest_xterm256(rgb), false};
  // The terminal's own sixteen: in high contrast every text colour takes its light form
  // (black its opposite, white), as the palette's text colours are all light.
  int ansi = kPcToAnsi[pc & 7];
  bool light = pc >= 8;
  if (high_contrast && !background) {
    if (ansi == 0) ansi = 7;
    light = true;
  }
  if (colors >= 16) return {light ? ansi + 8 : ansi, false};
  if (colors >= 8) return {ansi, light};
  return {-1, light};
}

}  // namespace cooldad
