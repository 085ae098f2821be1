// Shared pieces of the fuzz targets: a failing check that libFuzzer reports as a crash,
// the simulated machine in the game's 80x43 mode, and small reference rules.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "console/console.h"
#include "sim/sim_platform.h"

namespace cooldad::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line,
                              const std::string& detail) {
  std::fprintf(stderr, "\n*** check failed: %s (%s:%d)\n%s\n", what, file, line, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                                             \
  do {                                                                       \
    if (!(cond)) ::cooldad::fuzz::fail(#cond, __FILE__, __LINE__, (detail)); \
  } while (false)

inline SimPlatform::Options text43() {
  SimPlatform::Options o;
  o.size = {kRows, kCols};
  o.start_mode = ScreenMode::text43;
  o.record_snapshots = false;
  return o;
}

inline std::string row_of(const Screen& s, int row) {
  std::string out;
  for (int col = 1; col <= kCols; ++col) out.push_back(s.at(row, col).ch);
  return out;
}

// The cursor is on the screen: rows 1-43, columns 1-80, or 81 after column 80 was written.
inline void check_cursor(const Screen& s) {
  FUZZ_CHECK(
      s.cursor_row >= 1 && s.cursor_row <= kRows && s.cursor_col >= 1 && s.cursor_col <= kCols + 1,
      "cursor at " + std::to_string(s.cursor_row) + "," + std::to_string(s.cursor_col));
}

// The column after text of `len` characters written from column `col`: text longer than the
// room left on the row starts on the next row unless it starts at column 1, and runs on
// from column 80 to column 1 of the next row.
inline int column_after(int col, std::size_t len) {
  if (len == 0) return col;
  const int start = (len > static_cast<std::size_t>(kCols + 1 - col) && col != 1) ? 1 : col;
  return static_cast<int>((static_cast<std::size_t>(start - 1) + len - 1) % kCols) + 2;
}

// A decimal number as the console takes it, blanks removed: sign, digits with an optional
// point, an optional exponent.
inline bool is_decimal(const std::string& s) {
  static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(s, number);
}

// The same single-precision value, the sign of a zero included.
inline bool same_float(float a, float b) {
  return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

struct NumberModel {
  bool ok = false;        // the line is a number
  bool overflow = false;  // ... beyond single precision
  float value = 0.0F;
};

// What read_number must make of a line: blanks removed, an empty line is 0, a decimal
// number is the value strtof gives for it.
inline NumberModel number_model(std::string_view line) {
  std::string s;
  for (char c : line) {
    if (c != ' ') s.push_back(c);
  }
  NumberModel m;
  if (s.empty()) {
    m.ok = true;
    return m;
  }
  if (!is_decimal(s)) return m;
  errno = 0;
  char* end = nullptr;
  m.value = std::strtof(s.c_str(), &end);
  FUZZ_CHECK(end == s.c_str() + s.size(), "strtof stopped early on " + s);
  if (std::isinf(m.value)) {
    m.overflow = true;
  } else {
    m.ok = true;
  }
  return m;
}

// What read_answer must make of a line; nullopt is "Redo from start". Leading blanks go;
// a quoted answer is the text inside the quotes (the closing quote may be missing, and only
// blanks may follow it); otherwise a comma refuses the line and trailing blanks go.
inline std::optional<std::string> answer_model(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  line.remove_prefix(first);
  if (line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
    return std::string(line.substr(1, close - 1));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, line.find_last_not_of(' ') + 1));
}

}  // namespace cooldad::fuzz
