// Screen, keyboard, line input and pauses of the PC colour text console.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_observer.h"
#include "console/line_editor.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace cooldad {

// Clock ticks of 18.2 per second.
inline constexpr Nanos ticks_to_nanos(std::int64_t ticks) {
  return ticks * 10'000'000'000 / 182;
}
// The ticks that pause(seconds) waits: 18 per second plus seconds/5 rounded to nearest.
inline constexpr std::int64_t pause_ticks(int seconds) {
  return 18LL * seconds + (2LL * seconds + 5) / 10;
}

class Console {
 public:
  // `observer`, if any, is told of every text, line end, clear, cursor jump and read.
  explicit Console(Platform& platform, ConsoleObserver* observer = nullptr);

  // 80 x 43: blank light grey on black except row 43 in the current background; cursor 1,1.
  void set_text_mode();
  void set_colors(int fg, int bg);
  void clear_screen();
  void move_cursor(int row, int col);
  void write_text(std::string_view text);
  void write_line(std::string_view text);
  // Writes prompt + "? " and reads one line; see the rules in console.cpp. `cue` is what the
  // observer is told the read waits for.
  std::string read_answer(std::string_view prompt, std::string_view cue = {});
  float read_number(std::string_view prompt, std::string_view cue = {});
  // Waits `seconds` (see pause_ticks), or as long as the observer's reading pace asks if
  // that is longer. A key typed meanwhile ends it; with a reading pace an empty line that
  // ends it is used up.
  void pause(int seconds);

  // Waits until `deadline` on the platform clock; keys typed meanwhile are queued.
  void wait_until(Nanos deadline);
  // Drops every key typed so far, then waits for one key press.
  void wait_for_any_key();
  // Back to the mode the program started in: blank light grey on black, cursor 1,1.
  void restore_mode();
  // Shows the model on the platform (done before every wait).
  void present();

  [[nodiscard]] const Screen& screen() const { return screen_; }
  Platform& platform() { return platform_; }
  // Told of what the console writes and reads, and of the sounds that begin; may be null.
  [[nodiscard]] ConsoleObserver* observer() const { return observer_; }
  [[nodiscard]] int fg() const { return fg_; }
  [[nodiscard]] int bg() const { return bg_; }

 private:
  // Moves keys from the platform into the queue; throws on a closed keyboard, and on Break
  // unless `in_order` (then Break is queued behind the keys typed before it).
  // Returns true if any key arrived.
  bool pump_keys(bool in_order = false);
  [[nodiscard]] bool break_queued() const;
  Key next_key_blocking();
  // Where a line being read is echoed: its first cell, the rows it may scroll, and how much
  // of it is drawn.
  struct Echo {
    int row;
    int col;
    int cols;
    int bottom;  // the last row the text area scrolls at
    std::size_t drawn = 0;
  };
  std::string read_line(std::string_view cue);
  Echo start_echo();
  // The row and column of the line's character `i`.
  static std::pair<int, int> echo_cell(const Echo& echo, std::size_t i);
  void draw_echo(Echo& echo, const LineEditor& editor);
  // The cursor hidden, just after the `length` characters typed.
  void end_echo(const Echo& echo, std::size_t length);
  void line_end();
  // A line end the program asked for, as observers see it (line_end alone is also a wrap).
  void end_line();
  // Writes one character at the cursor; true if it replaced one that was not a blank.
  bool put_char(char c);
  void scroll_up();
  void blank_rows(int from_row, int to_row, std::uint8_t fg, std::uint8_t bg);

  Platform& platform_;
  ConsoleObserver* observer_;  // may be null
  Screen screen_;
  int fg_ = 7;
  int bg_ = 0;
  std::deque<Key> keys_;
};

}  // namespace cooldad
