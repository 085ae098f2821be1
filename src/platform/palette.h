// What the screen's colour numbers look like: the PC's sixteen text colours, and the
// high-contrast palette that --high-contrast (the page's "High contrast" switch) draws them
// in. The web page's copy is generated from this file at build time.
#pragma once

#include <array>
#include <cstdint>

namespace cooldad {

using Rgb = std::uint32_t;  // 0xRRGGBB

// Foregrounds take colours 0-15, backgrounds 0-7.
struct Palette {
  std::array<Rgb, 16> fg;
  std::array<Rgb, 8> bg;
};

// The PC's colours (levels 00/55/AA/FF, brown AA5500), the same for text and background.
inline constexpr std::array<Rgb, 16> kPcColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

inline constexpr Palette kPcPalette = {
    kPcColours,
    {kPcColours[0], kPcColours[1], kPcColours[2], kPcColours[3], kPcColours[4], kPcColours[5],
     kPcColours[6], kPcColours[7]},
};

// Every colour keeps its hue: text takes a light form, a background a dark one, so that each
// pair the game draws reads at 7:1 or more. All are entries of the xterm 256-colour cube or
// grey ramp, so a 256-colour terminal draws them exactly as the page does. (Brown's
// background is the cube's dark red: its only dark colour near brown's hue that white text
// reads on at 7:1.)
inline constexpr Palette kHighContrastPalette = {
    {
        0xEEEEEE,  // black text (on blue) turns light
        0xAFAFFF,
        0x5FFF5F,
        0x5FFFFF,
        0xFF8787,
        0xFF87FF,
        0xFFD75F,
        0xFFFFFF,  // light grey
        0xFFFFFF,  // dark grey
        0xAFAFFF,
        0x87FF87,
        0xAFFFFF,
        0xFFAFAF,
        0xFFAFFF,
        0xFFFF87,
        0xFFFFFF,
    },
    {0x000000, 0x0000AF, 0x005F00, 0x005F5F, 0x870000, 0x5F005F, 0x5F0000, 0x585858},
};

constexpr const Palette& palette(bool high_contrast) {
  return high_contrast ? kHighContrastPalette : kPcPalette;
}

}  // namespace cooldad
