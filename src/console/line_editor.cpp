/*
 * Turns the keys of one input line into text, then judges the finished line. press applies each
 * key to the text, the cursor and the insert flag, and leaves characters to type; once it returns
 * true, the line can go to parse_answer or parse_number. Those two keep no state, and a nullopt
 * from either refuses the line.
 */
#include "console/line_editor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cooldad {

namespace {

bool is_blank(char c) {
  return c == ' ';
}

}  // namespace

bool LineEditor::press(const Key& key) {
  switch (key.kind) {
    case KeyKind::character:
      type(key.ch);
      break;
    case KeyKind::backspace:
      // The cursor steps back first, so the character before it goes; at 0 nothing is erased.
      if (cursor_ > 0) line_.erase(--cursor_, 1);
      break;
    case KeyKind::del:
      if (cursor_ < line_.size()) line_.erase(cursor_, 1);
      break;
    case KeyKind::left:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyKind::right:
      if (cursor_ < line_.size()) ++cursor_;
      break;
    case KeyKind::home:
      cursor_ = 0;
      break;
    case KeyKind::end:
      cursor_ = line_.size();
      break;
    case KeyKind::escape:
      line_.clear();
      cursor_ = 0;
      break;
    case KeyKind::insert:
      insert_ = !insert_;
      break;
    case KeyKind::enter:
      return true;
    default:
      break;
  }
  return false;
}

void LineEditor::type(char c) {
  // The cast keeps bytes from 128 up, negative where char is signed, from counting as control
  // characters.
  if (static_cast<unsigned char>(c) < 32 || c == 127) return;
  if (insert_) {
    if (line_.size() < kMaxLine) line_.insert(cursor_++, 1, c);
  } else if (cursor_ < line_.size()) {
    // Overwriting leaves the length alone, so it works in a full line too.
    line_[cursor_++] = c;
  } else if (line_.size() < kMaxLine) {
    line_.push_back(c);
    ++cursor_;
  }
}

std::optional<std::string> parse_answer(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  line.remove_prefix(start);
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    // An unclosed quote takes all that follows it, trailing blanks and commas included.
    if (close == std::string_view::npos) return std::string(line.substr(1));
    for (std::size_t i = close + 1; i < line.size(); ++i) {
      if (!is_blank(line[i])) return std::nullopt;
    }
    return std::string(line.substr(1, close - 1));
  }
  // Outside quotes a comma refuses the line: a,b fails, while "a,b" typed with its quotes gives
  // a,b.
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::optional<float> parse_number(std::string_view line, bool& overflow) {
  overflow = false;
  std::string s;
  for (char c : line) {
    if (!is_blank(c)) s.push_back(c);
  }
  // A blank line counts as 0; the check also makes s[0] below valid.
  if (s.empty()) return 0.0F;
  // sign? digits [. digits] [E sign? digits], at least one mantissa digit
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (s[i] == '+' || s[i] == '-') ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  // strtof may also set ERANGE for a number too small; that one keeps its result, and just an
  // infinite one is an overflow.
  if (errno == ERANGE && std::isinf(value)) {
    overflow = true;
    return std::nullopt;
  }
  return value;
}

}  // namespace cooldad
