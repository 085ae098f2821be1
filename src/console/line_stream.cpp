#include "console/line_stream.h"

#include "platform/screen.h"

namespace cooldad {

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

void LineStream::append(std::string_view text, bool answer) {
  if (text.empty()) return;
  if (!open_.runs.empty()) {
    TextRun& last = open_.runs.back();
    if (last.fg == fg_ && last.bg == bg_ && last.answer == answer) {
      last.text += text;
      return;
    }
  }
  open_.runs.push_back(TextRun{std::string(text), fg_, bg_, answer});
}

void LineStream::take_erasure() {
  if (erasure_.text.empty()) return;
  const int fg = fg_;
  const int bg = bg_;
  fg_ = erasure_.fg;
  bg_ = erasure_.bg;
  append(erasure_.text, false);
  fg_ = fg;
  bg_ = bg;
  erasure_.text.clear();
}

void LineStream::end_line() {
  erasure_.text.clear();
  open_.fg = fg_;
  open_.bg = bg_;
  after_clear_ = open_.cleared;
  any_line_ = true;
  sink_.line(open_);
  open_ = Line{};
}

void LineStream::text(std::string_view text, int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (text.empty()) return;
  take_erasure();
  append(text, false);
}

void LineStream::erased(std::string_view blanks, int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (!open_.empty()) {
    append(blanks, false);
    return;
  }
  if (erasure_.text.empty()) {
    erasure_.fg = fg;
    erasure_.bg = bg;
  } else if (erasure_.fg != fg || erasure_.bg != bg) {
    take_erasure();
    append(blanks, false);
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

void LineStream::read_started() {
  take_erasure();
  open_.fg = fg_;
  open_.bg = bg_;
  sink_.waiting(open_);
}

void LineStream::read_edited(std::string_view line, std::size_t cursor) {
  sink_.editing(line, cursor);
}

void LineStream::read_ended(std::string_view line) {
  append(line, true);
  open_.read = true;
}

void LineStream::finish() {
  erasure_.text.clear();
  if (!open_.empty()) end_line();
}

}  // namespace cooldad
