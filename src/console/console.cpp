#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cooldad {

namespace {

bool is_blank(char c) {
  return c == ' ';
}

}  // namespace

Console::Console(Platform& platform, ConsoleObserver* observer)
    : platform_(platform), observer_(observer) {
  const TermSize size = platform_.size();
  screen_.mode = platform_.initial_mode();
  if (screen_.mode == ScreenMode::text43) {
    screen_.rows = kRows;
    screen_.cols = kCols;
  } else {
    screen_.rows = std::clamp(size.rows, 1, kMaxRows);
    screen_.cols = std::clamp(size.cols, 1, kCols);
  }
}

void Console::blank_rows(int from_row, int to_row, std::uint8_t fg, std::uint8_t bg) {
  for (int r = from_row; r <= to_row; ++r) {
    for (int c = 1; c <= kCols; ++c) screen_.at(r, c) = Cell{' ', fg, bg};
  }
}

void Console::set_text_mode() {
  if (screen_.mode == ScreenMode::text43 && screen_.rows == kRows) return;
  const TermSize size = platform_.size();
  if ((size.rows < kRows || size.cols < kCols) && !platform_.request_size({kRows, kCols})) {
    throw IllegalFunctionCall{"set_text_mode"};
  }
  screen_.mode = ScreenMode::text43;
  screen_.rows = kRows;
  screen_.cols = kCols;
  blank_rows(1, kRows - 1, 7, 0);
  blank_rows(kRows, kRows, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_));
  screen_.cursor_row = 1;
  screen_.cursor_col = 1;
}

void Console::set_colors(int fg, int bg) {
  if (fg < 0 || fg > 15 || bg < 0 || bg > 15) throw IllegalFunctionCall{"set_colors"};
  fg_ = fg;
  bg_ = bg % 8;
  if (observer_ != nullptr) observer_->colors(fg_, bg_);
}

void Console::clear_screen() {
  blank_rows(1, screen_.rows, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_));
  screen_.cursor_row = 1;
  screen_.cursor_col = 1;
  if (observer_ != nullptr) observer_->cleared(fg_, bg_);
}

void Console::move_cursor(int row, int col) {
  if (row < 1 || row > screen_.rows || col < 1 || col > screen_.cols) {
    throw IllegalFunctionCall{"move_cursor"};
  }
  if (observer_ != nullptr && (row != screen_.cursor_row || col != screen_.cursor_col)) {
    observer_->cursor_moved(row, col);
  }
  screen_.cursor_row = row;
  screen_.cursor_col = col;
}

void Console::scroll_up() {
  const int last = std::min(kScrollRows, screen_.rows);
  for (int r = 1; r < last; ++r) screen_.cells[r - 1] = screen_.cells[r];
  blank_rows(last, last, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_));
}

void Console::line_end() {
  screen_.cursor_col = 1;
  const int last = std::min(kScrollRows, screen_.rows);
  if (screen_.cursor_row >= last) {
    scroll_up();
    screen_.cursor_row = last;
  } else {
    ++screen_.cursor_row;
  }
}

void Console::end_line() {
  line_end();
  if (observer_ != nullptr) observer_->line_end();
}

bool Console::put_char(char c) {
  if (screen_.cursor_col > screen_.cols) line_end();
  Cell& cell = screen_.at(screen_.cursor_row, screen_.cursor_col);
  const bool covered = !is_blank(cell.ch);
  cell = Cell{c, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  ++screen_.cursor_col;
  return covered;
}

void Console::write_text(std::string_view text) {
  const auto room = static_cast<std::size_t>(screen_.cols + 1 - screen_.cursor_col);
  if (text.size() > room && screen_.cursor_col != 1) {
    line_end();
    if (observer_ != nullptr) observer_->moved_to_next_row();
  }
  bool covered = false;
  for (char c : text) covered = put_char(c) || covered;
  if (observer_ == nullptr) return;
  if (covered && text.find_first_not_of(' ') == std::string_view::npos) {
    observer_->erased(text, fg_, bg_);
  } else {
    observer_->text(text, fg_, bg_);
  }
}

void Console::write_line(std::string_view text) {
  write_text(text);
  end_line();
}

void Console::present() {
  platform_.present(screen_);
}

bool Console::pump_keys(bool in_order) {
  bool any = false;
  while (auto key = platform_.next_key()) {
    if (key->kind == KeyKind::closed) throw TerminalClosed{};
    // Break stops a pause or a wait at once; a read first takes the keys typed before it.
    if (key->kind == KeyKind::brk && !in_order) throw BreakPressed{};
    keys_.push_back(*key);
    any = true;
  }
  return any;
}

void Console::wait_until(Nanos deadline) {
  if (break_queued()) throw BreakPressed{};
  pump_keys();
  while (platform_.now() < deadline) {
    present();
    platform_.wait(deadline);
    pump_keys();
  }
}

void Console::pause(int seconds) {
  if (seconds < 0) throw IllegalFunctionCall{"pause"};
  const Nanos deadline = platform_.now() + ticks_to_nanos(pause_ticks(seconds));
  if (break_queued()) throw BreakPressed{};
  pump_keys();  // keys pressed before the pause stay queued but do not end it
  while (platform_.now() < deadline) {
    present();
    platform_.wait(deadline);
    if (pump_keys()) return;
  }
}

Key Console::next_key_blocking() {
  pump_keys(true);
  while (keys_.empty()) {
    present();
    platform_.wait(std::nullopt);
    pump_keys(true);
  }
  Key key = keys_.front();
  keys_.pop_front();
  if (key.kind == KeyKind::brk) throw BreakPressed{};
  return key;
}

bool Console::break_queued() const {
  for (const Key& key : keys_) {
    if (key.kind == KeyKind::brk) return true;
  }
  return false;
}

void Console::wait_for_any_key() {
  keys_.clear();
  while (platform_.next_key()) {
  }
  present();
  for (;;) {
    if (platform_.next_key()) return;
    platform_.wait(std::nullopt);
  }
}

void Console::restore_mode() {
  const TermSize size = platform_.size();
  screen_.mode = ScreenMode::start;
  screen_.rows = std::clamp(size.rows, 1, kMaxRows);
  screen_.cols = std::clamp(size.cols, 1, kCols);
  blank_rows(1, kMaxRows, 7, 0);
  screen_.cursor_row = 1;
  screen_.cursor_col = 1;
  screen_.cursor_visible = false;
}

// The line editor: overwrite mode (Ins toggles insert), Backspace, Del, Left, Right,
// Home, End; Esc erases the line. At most kMaxLine characters. Echoed from the cursor,
// running on over the following rows; the text area scrolls when the line needs it.
std::string Console::read_line() {
  if (screen_.cursor_col > screen_.cols) line_end();
  int anchor_row = screen_.cursor_row;
  const int anchor_col = screen_.cursor_col;
  const int cols = screen_.cols;
  const int bottom = anchor_row <= kScrollRows ? std::min(kScrollRows, screen_.rows) : screen_.rows;
  std::string buf;
  std::size_t pos = 0;
  std::size_t drawn = 0;
  bool insert = false;

  auto place = [&](std::size_t i, int& row, int& col) {
    const auto linear = static_cast<std::size_t>(anchor_col - 1) + i;
    row = anchor_row + static_cast<int>(linear / static_cast<std::size_t>(cols));
    col = static_cast<int>(linear % static_cast<std::size_t>(cols)) + 1;
  };
  auto draw = [&] {
    int row = 0;
    int col = 0;
    place(std::max(buf.size(), pos), row, col);
    while (row > bottom && bottom == kScrollRows && anchor_row > 1) {
      scroll_up();
      --anchor_row;
      --row;
    }
    const std::size_t upto = std::max(drawn, buf.size());
    for (std::size_t i = 0; i < upto; ++i) {
      place(i, row, col);
      if (row < 1 || row > screen_.rows) continue;
      const char c = i < buf.size() ? buf[i] : ' ';
      screen_.at(row, col) =
          Cell{c, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    }
    drawn = buf.size();
    place(pos, row, col);
    screen_.cursor_row = std::min(row, screen_.rows);
    screen_.cursor_col = col;
  };

  screen_.cursor_visible = true;
  draw();
  if (observer_ != nullptr) observer_->read_started();
  for (;;) {
    Key key;
    try {
      key = next_key_blocking();
    } catch (...) {
      screen_.cursor_visible = false;
      // Leave the cursor after the typed text, where "*Break*" is written.
      int row = 0;
      int col = 0;
      place(buf.size(), row, col);
      if (!buf.empty()) {
        place(buf.size() - 1, row, col);
        ++col;
      }
      screen_.cursor_row = std::clamp(row, 1, screen_.rows);
      screen_.cursor_col = col;
      throw;
    }
    switch (key.kind) {
      case KeyKind::character:
        if (static_cast<unsigned char>(key.ch) < 32 || key.ch == 127) break;
        if (insert) {
          if (buf.size() < kMaxLine) buf.insert(pos++, 1, key.ch);
        } else if (pos < buf.size()) {
          buf[pos++] = key.ch;
        } else if (buf.size() < kMaxLine) {
          buf.push_back(key.ch);
          ++pos;
        }
        break;
      case KeyKind::backspace:
        if (pos > 0) buf.erase(--pos, 1);
        break;
      case KeyKind::del:
        if (pos < buf.size()) buf.erase(pos, 1);
        break;
      case KeyKind::left:
        if (pos > 0) --pos;
        break;
      case KeyKind::right:
        if (pos < buf.size()) ++pos;
        break;
      case KeyKind::home:
        pos = 0;
        break;
      case KeyKind::end:
        pos = buf.size();
        break;
      case KeyKind::escape:
        buf.clear();
        pos = 0;
        break;
      case KeyKind::insert:
        insert = !insert;
        break;
      case KeyKind::enter: {
        screen_.cursor_visible = false;
        int row = anchor_row;
        int col = anchor_col;
        if (!buf.empty()) {
          place(buf.size() - 1, row, col);
          ++col;
        }
        screen_.cursor_row = std::min(row, screen_.rows);
        screen_.cursor_col = col;
        if (observer_ != nullptr) observer_->read_ended(buf);
        end_line();
        return buf;
      }
      default:
        break;
    }
    draw();
    if (observer_ != nullptr) observer_->read_edited(buf, pos);
  }
}

std::optional<std::string> parse_answer(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  line.remove_prefix(start);
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    for (std::size_t i = close + 1; i < line.size(); ++i) {
      if (!is_blank(line[i])) return std::nullopt;
    }
    return std::string(line.substr(1, close - 1));
  }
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
  if (errno == ERANGE && std::isinf(value)) {
    overflow = true;
    return std::nullopt;
  }
  return value;
}

std::string Console::read_answer(std::string_view prompt) {
  for (;;) {
    write_text(prompt);
    write_text("? ");
    const std::string line = read_line();
    if (auto answer = parse_answer(line)) return *answer;
    end_line();
    write_line("Redo from start");
  }
}

float Console::read_number(std::string_view prompt) {
  for (;;) {
    write_text(prompt);
    write_text("? ");
    const std::string line = read_line();
    bool overflow = false;
    if (auto value = parse_number(line, overflow)) return *value;
    if (overflow) write_line("Overflow");
    end_line();
    write_line("Redo from start");
  }
}

}  // namespace cooldad
