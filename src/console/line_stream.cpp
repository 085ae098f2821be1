/*
 * Gathers the console's reports into lines of coloured runs and hands them to the sink. Text goes
 * through append into the open line; end_line delivers that line, starts a new one and then gives
 * the captions that waited for it. Blanks that erase while the open line is empty are held apart
 * until more text or a read claims them. Along the way tell counts words, which pause_began turns
 * into a reading time.
 */
#include "console/line_stream.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/screen.h"

namespace cooldad {

namespace {

constexpr std::int64_t kCaptionAbove = 1000;  // ms: shorter sounds need no word
constexpr double kSlowOctaves = 0.25;         // a sweep of fewer octaves a second is slow
constexpr double kQuickOctaves = 2.0;         // one of more is quick
constexpr int kLowHz = 200;                   // a tone below is low
constexpr int kHighHz = 1000;                 // one from here up is high
// A caption starts with a word no option starts with, in brackets no option uses.
constexpr std::string_view kSound = "[Sound: ";
constexpr std::int64_t kNanosPerMinute = 60'000'000'000;

std::string seconds(std::int64_t millis) {
  const std::int64_t whole = std::max<std::int64_t>(1, (millis + 500) / 1000);
  return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

std::string how_many(int n) {
  constexpr std::array<const char*, 11> kWords = {"no",  "a",     "two",   "three", "four", "five",
                                                  "six", "seven", "eight", "nine",  "ten"};
  if (n >= 0 && n < static_cast<int>(kWords.size())) return kWords[static_cast<std::size_t>(n)];
  return std::to_string(n);
}

}  // namespace

std::string caption(const SoundShape& shape) {
  if (shape.millis <= kCaptionAbove) return {};
  switch (shape.kind) {
    case SoundShape::Kind::tone: {
      const char* pitch = shape.from_hz < kLowHz     ? "a low tone"
                          : shape.from_hz >= kHighHz ? "a high tone"
                                                     : "a tone";
      return std::string(kSound) + pitch + ", " + seconds(shape.millis) + "]";
    }
    case SoundShape::Kind::sweep: {
      const bool rises = shape.to_hz >= shape.from_hz;
      // A sweep from 200 to 800 Hz is 2 octaves; over 4000 ms that is 0.5 a second, between the
      // two limits, so no pace word is added. The absolute value lets falling sweeps use the same
      // limits.
      const double octaves = std::abs(std::log2(static_cast<double>(shape.to_hz) / shape.from_hz));
      const double per_second = octaves * 1000.0 / static_cast<double>(shape.millis);
      const char* pace = per_second < kSlowOctaves    ? " slowly"
                         : per_second > kQuickOctaves ? " quickly"
                                                      : "";
      return std::string(kSound) + "a tone " + (rises ? "rises" : "falls") + pace + " for " +
             seconds(shape.millis) + "]";
    }
    case SoundShape::Kind::tunes:
      return std::string(kSound) + how_many(shape.tunes) +
             (shape.tunes == 1 ? " tune plays" : " tunes play") + " for " + seconds(shape.millis) +
             "]";
  }
  return {};
}

std::string Line::text() const {
  std::string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = shown_char(c);
  return out;
}

void LineStream::append(std::string_view text, int fg, int bg, bool answer) {
  if (text.empty()) return;
  if (!open_.runs.empty()) {
    TextRun& last = open_.runs.back();
    // Text joins the last run if colours and kind agree, which keeps neighbouring runs different.
    if (last.fg == fg && last.bg == bg && last.answer == answer) {
      last.text += text;
      return;
    }
  }
  open_.runs.push_back(TextRun{std::string(text), fg, bg, answer});
}

void LineStream::take_erasure() {
  if (erasure_.text.empty()) return;
  append(erasure_.text, erasure_.fg, erasure_.bg, false);
  erasure_.text.clear();
}

void LineStream::deliver(Line& line) {
  line.fg = fg_;
  line.bg = bg_;
  // Remembered so that cleared can leave out a second blank line in a row.
  after_clear_ = line.cleared;
  any_line_ = true;
  sink_.line(line);
}

void LineStream::end_line() {
  erasure_.text.clear();
  in_word_ = false;
  deliver(open_);
  // The open line is reset before the captions go out, so they follow the line they waited for and
  // later text starts afresh.
  open_ = Line{};
  give_captions();
}

void LineStream::caption_line(std::string text, bool cue) {
  tell(text);
  in_word_ = false;
  Line line;
  line.runs.push_back(TextRun{std::move(text), fg_, bg_});
  line.caption = true;
  line.cue = cue;
  deliver(line);
}

void LineStream::give_captions() {
  std::vector<std::string> due;
  // The swap empties the list first, so a caption that comes due during delivery doesn't disturb
  // the loop.
  due.swap(captions_due_);
  for (std::string& text : due) caption_line(std::move(text), false);
}

void LineStream::tell(std::string_view text) {
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t';
    // A word counts at its first character, and in_word_ carries over between calls, so "Hel" and
    // then "lo" make one word.
    if (!blank && !in_word_) ++words_told_;
    in_word_ = !blank;
  }
}

std::optional<std::int64_t> LineStream::pause_began() {
  // The count restarts even when the sink has no pace. With 50 words at 200 a minute the result is
  // 15 seconds, in nanoseconds.
  const std::int64_t words = std::exchange(words_told_, 0);
  const int pace = sink_.reading_pace();
  if (pace <= 0) return std::nullopt;
  return words * kNanosPerMinute / pace;
}

void LineStream::text(std::string_view text, int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (text.empty()) return;
  take_erasure();
  append(text, fg_, bg_, false);
  tell(text);
}

void LineStream::erased(std::string_view blanks, int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (!open_.empty()) {
    append(blanks, fg_, bg_, false);
    return;
  }
  if (erasure_.text.empty()) {
    erasure_.fg = fg;
    erasure_.bg = bg;
  } else if (erasure_.fg != fg || erasure_.bg != bg) {
    // The held run has one pair of colours; blanks in a second pair move both into the open line,
    // which then counts as having text.
    take_erasure();
    append(blanks, fg_, bg_, false);
    return;
  }
  erasure_.text += blanks;
}

void LineStream::moved_to_next_row() {
  if (open_.empty()) {
    erasure_.text.clear();  // a row of erasing blanks stays out of the stream
    return;
  }
  end_line();
}

// Enter at a read ends the line even if prompt and answer are empty, since read_ended has set
// open_.read.
void LineStream::line_end() {
  // A line of nothing but erasing blanks: the screen shows the erasure, the stream nothing.
  if (open_.empty() && !erasure_.text.empty() && !open_.read) {
    erasure_.text.clear();
    return;
  }
  end_line();
}

void LineStream::cleared(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  erasure_.text.clear();
  // Ending the open line first resets after_clear_, so the blank line still follows it.
  if (!open_.empty()) end_line();
  // Nothing to set apart at the very start, nor after another clear.
  if (!any_line_ || after_clear_) return;
  open_.cleared = true;
  end_line();
}

void LineStream::cursor_moved(int /*row*/, int /*col*/) {
  erasure_.text.clear();
  if (!open_.empty()) end_line();
}

void LineStream::colors(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
}

void LineStream::read_started(std::string_view cue) {
  take_erasure();
  // The cue is delivered as a line of its own while the prompt stays open, so the sink gets the
  // cue before the call to waiting.
  if (captions_ && !cue.empty()) caption_line(std::string(cue), true);
  open_.fg = fg_;
  open_.bg = bg_;
  sink_.waiting(open_);
}

void LineStream::read_edited(std::string_view line, std::size_t cursor) {
  sink_.editing(line, cursor);
}

void LineStream::read_ended(std::string_view line) {
  append(line, fg_, bg_, true);
  open_.read = true;
  // What was told before the answer needs no more reading time, so the next pause counts from
  // here.
  words_told_ = 0;
}

void LineStream::sound_began(const SoundShape& shape) {
  if (!captions_) return;
  std::string text = caption(shape);
  if (text.empty()) return;
  captions_due_.push_back(std::move(text));
  // A line being written is not cut: the caption follows it.
  if (open_.empty() && !open_.read) give_captions();
}

void LineStream::finish() {
  erasure_.text.clear();
  if (!open_.empty()) end_line();
}

}  // namespace cooldad
