#include "backends/terminal/terminal_colors.h"

#include <array>

namespace cooldad {

namespace {

constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white) for PC colours 0-7.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint32_t xterm256_rgb(int index) {
  if (index < 232) {
    static constexpr std::array<std::uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
  }
  const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
  return grey << 16 | grey << 8 | grey;
}

int distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::uint32_t pc_rgb(int pc) {
  return kPcRgb[static_cast<unsigned>(pc) & 15];
}

int nearest_xterm256(std::uint32_t rgb) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (distance(xterm256_rgb(index), rgb) < distance(xterm256_rgb(best), rgb)) best = index;
  }
  return best;
}

TermColor term_color(int pc, int colors, bool background) {
  pc &= background ? 7 : 15;
  if (colors >= 0x1000000) return {static_cast<int>(pc_rgb(pc)), false};
  if (colors >= 256) return {nearest_xterm256(pc_rgb(pc)), false};
  const int ansi = kPcToAnsi[pc & 7];
  const bool light = pc >= 8;
  if (colors >= 16) return {light ? ansi + 8 : ansi, false};
  if (colors >= 8) return {ansi, light};
  return {-1, light};
}

}  // namespace cooldad
