#include "backends/terminal/terminal_colors.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/palette.h"

namespace cooldad {
namespace {

struct ColorCase {
  int pc;
  int xterm256;  // nearest fixed palette entry
  int ansi16;    // foreground on 16 colours
  int ansi8;     // foreground on 8 colours (light ones bold)
};

// PC 1 is blue and PC 4 red, whereas ANSI has them the other way round; PC 6 is brown,
// which only ANSI yellow can stand for.
constexpr std::array<ColorCase, 16> kCases = {{
    {0, 16, 0, 0},
    {1, 19, 4, 4},
    {2, 34, 2, 2},
    {3, 37, 6, 6},
    {4, 124, 1, 1},
    {5, 127, 5, 5},
    {6, 130, 3, 3},
    {7, 248, 7, 7},
    {8, 240, 8, 0},
    {9, 63, 12, 4},
    {10, 83, 10, 2},
    {11, 87, 14, 6},
    {12, 203, 9, 1},
    {13, 207, 13, 5},
    {14, 227, 11, 3},
    {15, 231, 15, 7},
}};

TEST(TerminalColors, EachPcColourOnEachKindOfTerminal) {
  for (const ColorCase& c : kCases) {
    SCOPED_TRACE(c.pc);
    EXPECT_EQ(term_color(c.pc, 256, false), (TermColor{c.xterm256, false}));
    EXPECT_EQ(term_color(c.pc, 16, false), (TermColor{c.ansi16, false}));
    EXPECT_EQ(term_color(c.pc, 8, false), (TermColor{c.ansi8, c.pc >= 8}));
    EXPECT_EQ(term_color(c.pc, 1 << 24, false).index, static_cast<int>(pc_rgb(c.pc)));
  }
  EXPECT_EQ(pc_rgb(6), 0xAA5500U);
  EXPECT_EQ(pc_rgb(8), 0x555555U);
}

TEST(TerminalColors, BackgroundsAreTheDarkColours) {
  for (const ColorCase& c : kCases) {
    SCOPED_TRACE(c.pc);
    const ColorCase& dark = kCases[c.pc % 8];
    EXPECT_EQ(term_color(c.pc, 256, true), (TermColor{dark.xterm256, false}));
    EXPECT_EQ(term_color(c.pc, 16, true), (TermColor{dark.ansi16, false}));
    EXPECT_EQ(term_color(c.pc, 8, true), (TermColor{dark.ansi8, false}));
  }
}

// High contrast: exact on 256 and direct colours; on 16 and 8 the text takes the bright
// forms (black the brightest), the backgrounds stay as they are.
TEST(TerminalColors, HighContrastDrawsItsOwnPalette) {
  for (const ColorCase& c : kCases) {
    SCOPED_TRACE(c.pc);
    const Rgb fg = kHighContrastPalette.fg[c.pc];
    const Rgb bg = kHighContrastPalette.bg[c.pc % 8];
    EXPECT_EQ(xterm256_rgb(term_color(c.pc, 256, false, true).index), fg);
    EXPECT_EQ(xterm256_rgb(term_color(c.pc, 256, true, true).index), bg);
    EXPECT_EQ(term_color(c.pc, 1 << 24, false, true).index, static_cast<int>(fg));
    const int bright = c.ansi16 % 8 == 0 ? 15 : c.ansi16 % 8 + 8;
    EXPECT_EQ(term_color(c.pc, 16, false, true), (TermColor{bright, false}));
    EXPECT_EQ(term_color(c.pc, 8, false, true), (TermColor{bright - 8, true}));
    EXPECT_EQ(term_color(c.pc, 16, true, true), term_color(c.pc, 16, true, false));
  }
}

TEST(TerminalColors, NearestPaletteEntryAvoidsTheThemedSixteen) {
  EXPECT_EQ(nearest_xterm256(0x000000), 16);
  EXPECT_EQ(nearest_xterm256(0xFFFFFF), 231);
  EXPECT_EQ(nearest_xterm256(0x080808), 232);
  EXPECT_EQ(nearest_xterm256(0xEEEEEE), 255);
}

}  // namespace
}  // namespace cooldad
