// The screens the terminal probe shows, one after another; the pseudo-terminal test and
// the benchmark compare what a terminal shows with them.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/screen.h"

namespace cooldad::probe {

inline constexpr int kSceneCount = 3;

inline void put_text(Screen& screen, int row, int col, std::string_view text, int fg, int bg) {
  for (char c : text) {
    if (col > screen.cols) break;
    screen.at(row, col++) = Cell{c, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
  }
}

// 1: every colour pair on a black screen with a blue bottom row; 2: a few cells changed and
// the cursor shown; 3: rows 1-42 scrolled up by five, the cursor just after column 80.
inline Screen probe_scene(int number) {
  Screen screen;
  screen.mode = ScreenMode::text43;
  screen.rows = kRows;
  screen.cols = kCols;
  for (int col = 1; col <= kCols; ++col) screen.at(kRows, col).bg = 1;
  put_text(screen, 1, 1, "GET READY", 0, 1);
  for (int fg = 0; fg < 16; ++fg) {
    const char digit = static_cast<char>(fg < 10 ? '0' + fg : 'A' + fg - 10);
    put_text(screen, 3 + fg, 1, std::string{"colour "} + digit, fg, 0);
    for (int bg = 0; bg < 8; ++bg) put_text(screen, 3 + fg, 12 + 5 * bg, "Ab1 ", fg, bg);
  }
  put_text(screen, 20, 1, "odd bytes:\t\x01\xe9\x7f|end", 15, 4);
  put_text(screen, kRows, 60, "bottom row", 14, 1);
  put_text(screen, kRows, kCols, "#", 15, 4);
  if (number >= 2) {
    put_text(screen, 1, 11, "MOTHERFUCKERS", 0, 1);
    put_text(screen, 5, 12, "changed here", 12, 2);
    put_text(screen, 20, 1, "                    ", 7, 0);
    screen.cursor_visible = true;
    screen.cursor_row = 14;
    screen.cursor_col = 3;
  }
  if (number >= 3) {
    for (int row = 1; row <= kScrollRows; ++row) {
      if (row + 5 <= kScrollRows) {
        screen.cells[row - 1] = screen.cells[row + 4];
      } else {
        for (Cell& cell : screen.cells[row - 1]) cell = Cell{' ', 0, 1};
      }
    }
    put_text(screen, kScrollRows, 1, std::string(80, '='), 10, 1);
    screen.cursor_row = kScrollRows;
    screen.cursor_col = kCols + 1;
  }
  return screen;
}

// The same kind of thing through the console: colours, a wrapping text, a cursor move and
// enough lines to scroll the text rows.
inline void console_scene(Console& console) {
  console.set_colors(0, 1);
  console.clear_screen();
  console.set_text_mode();
  console.write_line("GET READY MOTHERFUCKERS");
  console.set_colors(14, 4);
  console.write_line("yellow on red");
  console.set_colors(10, 9);
  console.write_text(std::string(30, '-'));
  console.write_line(std::string(70, '+'));
  for (int i = 1; i <= 40; ++i) {
    console.set_colors(i % 16, i % 8);
    console.write_line("line " + std::to_string(i));
  }
  console.move_cursor(20, 5);
  console.set_colors(15, 6);
  console.write_text("white on brown");
}

}  // namespace cooldad::probe
