// write_text and write_line with arbitrary text at arbitrary cursor positions: the cursor
// stays on the screen, row 43 never scrolls, and each write leaves its text just before the
// cursor in the current colours.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>

#include "fuzz_support.h"

namespace {

using namespace cooldad;
using cooldad::fuzz::column_after;

using Row = std::array<Cell, kCols>;

Row bottom_row(const Screen& s) {
  return s.cells[kRows - 1];
}

// Writes a marker on row 43 in colours of its own, keeping the current colours.
void put_marker(Console& con) {
  const int fg = con.fg();
  const int bg = con.bg();
  con.set_colors(15, 5);
  con.move_cursor(kRows, 1);
  std::string marker;
  for (int i = 0; i < kCols; ++i) marker.push_back(static_cast<char>('A' + i % 26));
  con.write_text(marker);
  con.set_colors(fg, bg);
  con.move_cursor(1, 1);
}

// Linear index of a cell of rows 1-42 (0 for row 1, column 1).
long linear(int row, int col) {
  return static_cast<long>(row - 1) * kCols + (col - 1);
}

void check_write(Console& con, const std::string& text, bool with_line_end) {
  const Screen before = con.screen();
  const int row0 = before.cursor_row;
  const int col0 = before.cursor_col;
  if (with_line_end) {
    con.write_line(text);
  } else {
    con.write_text(text);
  }
  const Screen& after = con.screen();
  fuzz::check_cursor(after);
  const std::string where = "write of " + std::to_string(text.size()) + " characters at " +
                            std::to_string(row0) + "," + std::to_string(col0);
  const auto fg = static_cast<std::uint8_t>(con.fg());
  const auto bg = static_cast<std::uint8_t>(con.bg());

  // Row 43: untouched unless the write started there, and then only from the cursor on, with
  // the text's first characters.
  std::size_t on_bottom = 0;  // characters written on row 43
  if (row0 != kRows) {
    FUZZ_CHECK(bottom_row(after) == bottom_row(before), "row 43 changed by a " + where);
  } else {
    for (int col = 1; col <= kCols; ++col) {
      if (after.at(kRows, col) == before.at(kRows, col)) continue;
      const auto i = static_cast<std::size_t>(col - col0);
      FUZZ_CHECK(col >= col0 && i < text.size() && after.at(kRows, col).ch == text[i],
                 "row 43 column " + std::to_string(col) + " after a " + where);
    }
    const bool fits = text.size() <= static_cast<std::size_t>(kCols + 1 - col0);
    if (fits || col0 == 1) on_bottom = std::min(text.size(), static_cast<std::size_t>(kCols));
  }

  // Where the text ends.
  const int end_col = column_after(col0, text.size());
  if (with_line_end) {
    FUZZ_CHECK(after.cursor_col == 1 && after.cursor_row <= kScrollRows,
               "cursor after the line end of a " + where);
  } else {
    FUZZ_CHECK(after.cursor_col == end_col,
               "cursor column " + std::to_string(after.cursor_col) + " after a " + where);
  }
  if (row0 == kRows && on_bottom == text.size()) {
    // All on row 43: the text stands there from the start column.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Cell& c = after.at(kRows, col0 + static_cast<int>(i));
      FUZZ_CHECK(c.ch == text[i] && c.fg == fg && c.bg == bg, "row 43 text of a " + where);
    }
    if (!with_line_end) {
      FUZZ_CHECK(after.cursor_row == kRows, "cursor left row 43 after a " + where);
    }
    return;
  }

  // The rest runs on rows 1-42 up to the cursor (before its line end, a line end after
  // column 80 making no empty row): the text's last characters stand just before it.
  const int end_row = with_line_end ? after.cursor_row - 1 : after.cursor_row;
  if (end_row < 1) return;
  FUZZ_CHECK(end_row <= kScrollRows, "text ends on row 43 after a " + where);
  const long end = linear(end_row, end_col);
  const auto rest = static_cast<long>(text.size() - on_bottom);
  const long shown = std::min(rest, end);
  for (long k = 1; k <= shown; ++k) {
    const long at = end - k;
    const Cell& c = after.at(static_cast<int>(at / kCols) + 1, static_cast<int>(at % kCols) + 1);
    const char want = text[text.size() - static_cast<std::size_t>(k)];
    FUZZ_CHECK(c.ch == want && c.fg == fg && c.bg == bg,
               "character " + std::to_string(k) + " from the end of a " + where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  SimPlatform sim(fuzz::text43());
  Console con(sim);
  put_marker(con);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0: {
        const int row = in.ConsumeIntegralInRange(1, kRows);
        con.move_cursor(row, in.ConsumeIntegralInRange(1, kCols));
        break;
      }
      case 1: {
        const int fg = in.ConsumeIntegralInRange(0, 15);
        con.set_colors(fg, in.ConsumeIntegralInRange(0, 15));
        break;
      }
      case 2:
        check_write(con, in.ConsumeRandomLengthString(4000), false);
        break;
      case 3:
        check_write(con, in.ConsumeRandomLengthString(4000), true);
        break;
      case 4: {
        // A run of one character, long enough to wrap and scroll.
        const auto n = in.ConsumeIntegralInRange<std::size_t>(0, 4000);
        check_write(con, std::string(n, static_cast<char>(in.ConsumeIntegralInRange(32, 126))),
                    in.ConsumeBool());
        break;
      }
      default:
        con.clear_screen();
        put_marker(con);
        break;
    }
    fuzz::check_cursor(con.screen());
  }
  return 0;
}
