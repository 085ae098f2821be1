// The 80x43 PC colour text screen as data: cells, cursor and current colours.
#pragma once

#include <array>
#include <cstdint>

namespace cooldad {

inline constexpr int kRows = 43;     // rows of the game's text mode
inline constexpr int kCols = 80;     // columns of every mode
inline constexpr int kMaxRows = 43;  // rows the model can hold
inline constexpr int kScrollRows = 42;

// A byte as a text display shows it: printable ASCII as it is, anything else '?'.
inline constexpr char shown_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7F ? c : '?';
}

struct Cell {
  char ch = ' ';
  std::uint8_t fg = 7;  // 0-15
  std::uint8_t bg = 0;  // 0-7
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class ScreenMode : std::uint8_t {
  start,   // the text mode the program was started in (the terminal as it was)
  text43,  // the game's 80x43 mode
};

struct Screen {
  ScreenMode mode = ScreenMode::start;
  int rows = 25;     // rows of the current mode (1..kMaxRows)
  int cols = kCols;  // columns of the current mode (1..kCols)
  std::array<std::array<Cell, kCols>, kMaxRows> cells{};
  int cursor_row = 1;  // 1-based
  int cursor_col = 1;  // 1-based; 81 after column 80 was written
  bool cursor_visible = false;

  [[nodiscard]] const Cell& at(int row, int col) const { return cells[row - 1][col - 1]; }
  Cell& at(int row, int col) { return cells[row - 1][col - 1]; }
  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace cooldad
