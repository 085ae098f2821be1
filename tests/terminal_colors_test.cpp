#include "backends/terminal/terminal_colors.h"

#include <gtest/gtest.h>

#include <array>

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

TEST(TerminalColors, NearestPaletteEntryAvoidsTheThemedSixteen) {
  EXPECT_EQ(nearest_xterm256(0x000000), 16);
  EXPECT_EQ(nearest_xterm256(0xFFFFFF), 231);
  EXPECT_EQ(nearest_xterm256(0x080808), 232);
  EXPECT_EQ(nearest_xterm256(0xEEEEEE), 255);
}

}  // namespace
}  // namespace cooldad
