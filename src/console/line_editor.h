// The line editor as a value: the keys of one input line make its text, its cursor and its
// insert mode. It knows nothing of the screen; the console draws it and does the waiting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace cooldad {

inline constexpr int kMaxLine = 255;  // characters of one input line

// Overwrite mode (Ins toggles insert), Backspace, Del, Left, Right, Home, End; Esc erases
// the line. A control character (below 32, or 127) and every other key change nothing. The line
// holds at most kMaxLine characters: a character typed into a full line is dropped.
class LineEditor {
 public:
  // Applies one key; true when it is Enter, which ends the line (and changes nothing).
  bool press(const Key& key);

  [[nodiscard]] const std::string& line() const { return line_; }
  // Where the next character goes: 0 to line().size().
  [[nodiscard]] std::size_t cursor() const { return cursor_; }
  [[nodiscard]] bool inserting() const { return insert_; }

 private:
  void type(char c);

  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

// What a finished line gives. read_answer: nullopt means "Redo from start".
std::optional<std::string> parse_answer(std::string_view line);
// read_number: nullopt if the line is no number ("Redo from start"); `overflow` is set when
// the number is beyond single precision ("Overflow" first).
std::optional<float> parse_number(std::string_view line, bool& overflow);

}  // namespace cooldad
