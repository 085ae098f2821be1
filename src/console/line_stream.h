// The console's output as a stream of finished lines, for the plain-text mode and the
// web page's text view: a line end the program wrote ends a line, and so does a text moved
// to the next row because it did not fit the rest of the row, but a wrap at column 80 does
// not; blanks that only erase what the screen showed make no line; a cleared screen is one
// blank line; a jump of the cursor starts a new line. Every run of text keeps the colours it
// was written in. With captions, a sound of more than a second that begins gets a caption
// line of its own, "[Sound: ...]", once the line being written has ended, and a read's cue
// ("[Answer a, b, or c]") comes as a caption line before its prompt. With a reading pace
// (the sink's), a pause lasts at least as long as reading what the stream told since the
// last pause or read, captions included, takes at that many words a minute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_observer.h"

namespace cooldad {

struct TextRun {
  std::string text;
  int fg = 7;
  int bg = 0;
  bool answer = false;  // the line typed at a read, as the console took it
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Line {
  std::vector<TextRun> runs;  // neighbouring runs differ in colour or kind
  bool cleared = false;       // the blank line that stands for a cleared screen
  bool read = false;          // ended by Enter at a read (the last run, if any, is the answer)
  bool caption = false;       // says what sound began, or what a read waits for (then `cue`)
  bool cue = false;
  int fg = 7;  // the colours in force when the line ended
  int bg = 0;
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool empty() const { return runs.empty(); }
  friend bool operator==(const Line&, const Line&) = default;
};

// Where a LineStream delivers.
class LineSink {
 public:
  LineSink() = default;
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;
  virtual ~LineSink() = default;
  // A finished line.
  virtual void line(const Line& line) = 0;
  // A read waits for input: the open line so far (the prompt, ending in "? ").
  virtual void waiting(const Line& open) = 0;
  // The line being typed at that read, and the cursor's place in it, after each key.
  virtual void editing(std::string_view /*typed*/, std::size_t /*cursor*/) {}
  // Words a minute at which what is delivered is read out; 0 for no reading pace.
  virtual int reading_pace() { return 0; }
};

class LineStream final : public ConsoleObserver {
 public:
  explicit LineStream(LineSink& sink, bool captions = true) : sink_(sink), captions_(captions) {}

  void text(std::string_view text, int fg, int bg) override;
  void erased(std::string_view blanks, int fg, int bg) override;
  void moved_to_next_row() override;
  void line_end() override;
  void cleared(int fg, int bg) override;
  void cursor_moved(int row, int col) override;
  void colors(int fg, int bg) override;
  void read_started(std::string_view cue) override;
  void read_edited(std::string_view line, std::size_t cursor) override;
  void read_ended(std::string_view line) override;
  void sound_began(const SoundShape& shape) override;
  std::optional<std::int64_t> pause_began() override;

  // Ends the open line, if it holds any text (at the end of the run).
  void finish();
  // The line being written, not yet ended.
  [[nodiscard]] const Line& open_line() const { return open_; }

 private:
  void append(std::string_view text, int fg, int bg, bool answer);
  // Blanks that erased, held back: they belong to the line only if it says more.
  void take_erasure();
  // Hands a finished line, in the current colours, to the sink.
  void deliver(Line& line);
  void end_line();
  void give_captions();
  // Counts the words of `text`, told to the listener.
  void tell(std::string_view text);
  void caption_line(std::string text, bool cue);

  LineSink& sink_;
  bool captions_;
  std::vector<std::string> captions_due_;  // to follow the open line
  Line open_;
  int fg_ = 7;
  int bg_ = 0;
  TextRun erasure_;
  bool any_line_ = false;        // a line has been delivered
  bool after_clear_ = false;     // the last line delivered stands for a cleared screen
  std::int64_t words_told_ = 0;  // since the last pause or read
  bool in_word_ = false;         // the last character told was part of a word
};

// The caption of a sound, "[Sound: ...]": what it is, which way a sweep goes and how long it
// lasts. Empty for a sound of a second or less.
std::string caption(const SoundShape& shape);

// Printable ASCII as it is, every other byte as '?': what a text shows on a terminal.
std::string printable(std::string_view text);

}  // namespace cooldad
