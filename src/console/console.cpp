/*
 * Keeps a grid of character cells with a cursor and colours, and builds pauses, key waits and line
 * input on top of it. Writing changes only the grid; the platform sees it at present(), which the
 * waiting loops call before they sleep. Keys go from the platform through pump_keys into a queue,
 * and a read feeds them from there to a line editor whose text is echoed into the grid. An
 * observer, which may be null, is told of the output and the reads as they happen.
 */
#include "console/console.h"

#include <algorithm>
#include <tuple>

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
    // The clamp keeps at least one row and column and never more than the grid holds, whatever
    // size the platform reports.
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
  // The platform is asked to resize only when the present size is too small. A refusal throws
  // before the grid or the mode has changed.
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
  // Backgrounds 8 to 15 are accepted but fold onto 0 to 7, so 12 becomes 4; the observer gets the
  // folded number.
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
  // The array counts rows from 0, so r = 1 copies the second row over the first. Going downwards,
  // each row is read before it is overwritten. Rows below the scrolling area stay put.
  for (int r = 1; r < last; ++r) screen_.cells[r - 1] = screen_.cells[r];
  blank_rows(last, last, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_));
}

void Console::line_end() {
  screen_.cursor_col = 1;
  const int last = std::min(kScrollRows, screen_.rows);
  // A cursor below the scrolling area also scrolls it and comes back to its last row.
  if (screen_.cursor_row >= last) {
    scroll_up();
    screen_.cursor_row = last;
  } else {
    ++screen_.cursor_row;
  }
}

// Unlike line_end, which also serves wrapping, this reports the end of the line to the observer.
void Console::end_line() {
  line_end();
  if (observer_ != nullptr) observer_->line_end();
}

bool Console::put_char(char c) {
  // The wrap is put off until another character comes: after the last column the cursor rests at
  // cols + 1. A text that exactly fills a row and is then ended therefore moves down one row, not
  // two.
  if (screen_.cursor_col > screen_.cols) line_end();
  Cell& cell = screen_.at(screen_.cursor_row, screen_.cursor_col);
  const bool covered = !is_blank(cell.ch);
  cell = Cell{c, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  ++screen_.cursor_col;
  return covered;
}

void Console::write_text(std::string_view text) {
  // A text that does not fit in the rest of the row starts on the next one. With 40 columns and
  // the cursor at 31 there is room for 10 characters, so 11 move down whole. From column 1 a long
  // text stays and wraps character by character.
  const auto room = static_cast<std::size_t>(screen_.cols + 1 - screen_.cursor_col);
  if (text.size() > room && screen_.cursor_col != 1) {
    line_end();
    if (observer_ != nullptr) observer_->moved_to_next_row();
  }
  bool covered = false;
  // put_char stands on the left of the || so that it runs for every character, even once covered
  // is true.
  for (char c : text) covered = put_char(c) || covered;
  if (observer_ == nullptr) return;
  // Spaces written over something visible count as erasing; spaces over blanks are reported as
  // ordinary text.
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

// Moves all the platform's waiting keys into the queue and tells whether any came. With in_order
// set, Break is queued behind the earlier keys instead of being thrown here.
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
  // A read may have queued a Break behind the line it took, so the queue is checked as well as the
  // new keys.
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
  Nanos length = ticks_to_nanos(pause_ticks(seconds));
  const std::optional<Nanos> reading =
      observer_ != nullptr ? observer_->pause_began() : std::nullopt;
  // The observer can lengthen the pause but not shorten it: with 2 seconds asked for and 5 needed
  // for reading, it lasts 5.
  if (reading) length = std::max(length, *reading);
  const Nanos deadline = platform_.now() + length;
  if (break_queued()) throw BreakPressed{};
  pump_keys();  // keys pressed before the pause stay queued but do not end it
  const std::size_t before = keys_.size();
  while (platform_.now() < deadline) {
    present();
    platform_.wait(deadline);
    // The platform's wait may return without a key; the loop then checks the deadline again.
    if (!pump_keys()) continue;
    // A listener who has heard enough presses Enter: that is no answer to what follows.
    const bool empty_line = before == 0 || keys_[before - 1].kind == KeyKind::enter;
    // New keys start at index `before`. An Enter there is dropped only when nothing typed ahead is
    // unfinished: after a queued "y" it completes that answer and has to stay.
    if (reading && empty_line && keys_[before].kind == KeyKind::enter) {
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(before));
    }
    return;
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
  // Break has left the queue by now, so the same press is not thrown again.
  if (key.kind == KeyKind::brk) throw BreakPressed{};
  return key;
}

bool Console::break_queued() const {
  for (const Key& key : keys_) {
    if (key.kind == KeyKind::brk) return true;
  }
  return false;
}

// Keys pressed earlier are discarded, so only a fresh one ends the wait. It bypasses pump_keys:
// Break or a closed terminal simply ends it too, without an exception.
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

Console::Echo Console::start_echo() {
  if (screen_.cursor_col > screen_.cols) line_end();
  const int row = screen_.cursor_row;
  // A read begun in the scrolling area may use rows down to its end; one begun below it may run to
  // the last row of the screen.
  return {.row = row,
          .col = screen_.cursor_col,
          .cols = screen_.cols,
          .bottom = row <= kScrollRows ? std::min(kScrollRows, screen_.rows) : screen_.rows};
}

std::pair<int, int> Console::echo_cell(const Echo& echo, std::size_t i) {
  // Counts cells from the start of the first row: from column 39 of 40, i = 3 gives 38 + 3 = 41,
  // which is one row down, column 2.
  const auto linear = static_cast<std::size_t>(echo.col - 1) + i;
  const auto cols = static_cast<std::size_t>(echo.cols);
  return {echo.row + static_cast<int>(linear / cols), static_cast<int>(linear % cols) + 1};
}

void Console::draw_echo(Echo& echo, const LineEditor& editor) {
  const std::string& line = editor.line();
  // The text area scrolls while the line's end would fall below it.
  int end_row = echo_cell(echo, line.size()).first;
  // The start row moves up with the scrolled text, so the echo stays aligned. Scrolling stops once
  // the line begins on row 1, or its own start would be lost.
  while (end_row > echo.bottom && echo.bottom == kScrollRows && echo.row > 1) {
    scroll_up();
    --echo.row;
    --end_row;
  }
  // Blanks over what a longer line drew before.
  const std::size_t upto = std::max(echo.drawn, line.size());
  for (std::size_t i = 0; i < upto; ++i) {
    const auto [row, col] = echo_cell(echo, i);
    // A line too long for the screen stays whole in the editor; the rows that fall outside are
    // just not drawn.
    if (row < 1 || row > screen_.rows) continue;
    const char c = i < line.size() ? line[i] : ' ';
    screen_.at(row, col) = Cell{c, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  }
  echo.drawn = line.size();
  const auto [row, col] = echo_cell(echo, editor.cursor());
  screen_.cursor_row = std::min(row, screen_.rows);
  screen_.cursor_col = col;
}

void Console::end_echo(const Echo& echo, std::size_t length) {
  screen_.cursor_visible = false;
  int row = echo.row;
  int col = echo.col;
  if (length > 0) {
    // Steps on from the last character rather than taking the cell after it. When the line fills
    // its row, the cursor then rests at cols + 1 and the coming line end does not skip a row.
    std::tie(row, col) = echo_cell(echo, length - 1);
    ++col;
  }
  screen_.cursor_row = std::min(row, screen_.rows);
  screen_.cursor_col = col;
}

// One line typed with the line editor, echoed from the cursor and running on over the
// following rows.
std::string Console::read_line(std::string_view cue) {
  Echo echo = start_echo();
  LineEditor editor;
  screen_.cursor_visible = true;
  draw_echo(echo, editor);
  if (observer_ != nullptr) observer_->read_started(cue);
  for (;;) {
    Key key;
    try {
      key = next_key_blocking();
    } catch (...) {
      end_echo(echo, editor.line().size());  // "*Break*" follows the typed text
      throw;
    }
    if (editor.press(key)) {
      end_echo(echo, editor.line().size());
      if (observer_ != nullptr) observer_->read_ended(editor.line());
      end_line();
      return editor.line();
    }
    draw_echo(echo, editor);
    if (observer_ != nullptr) observer_->read_edited(editor.line(), editor.cursor());
  }
}

std::string Console::read_answer(std::string_view prompt, std::string_view cue) {
  for (;;) {
    write_text(prompt);
    write_text("? ");
    const std::string line = read_line(cue);
    if (auto answer = parse_answer(line)) return *answer;
    // read_line has already ended the typed line, so this leaves an empty row before the message.
    end_line();
    write_line("Redo from start");
  }
}

float Console::read_number(std::string_view prompt, std::string_view cue) {
  for (;;) {
    write_text(prompt);
    write_text("? ");
    const std::string line = read_line(cue);
    // Cleared for each attempt, so an earlier overflow is not reported again for a later line that
    // fails differently.
    bool overflow = false;
    if (auto value = parse_number(line, overflow)) return *value;
    if (overflow) write_line("Overflow");
    end_line();
    write_line("Redo from start");
  }
}

}  // namespace cooldad
