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

void LineStream::end_line() {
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
  append(text, false);
}

void LineStream::line_end() {
  end_line();
}

void LineStream::cleared(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (!open_.empty()) end_line();
  // Nothing to set apart at the very start, nor after another clear.
  if (!any_line_ || after_clear_) return;
  open_.cleared = true;
  end_line();
}

void LineStream::cursor_moved(int /*row*/, int /*col*/) {
  if (!open_.empty()) end_line();
}

void LineStream::colors(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
}

void LineStream::read_started() {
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
  if (!open_.empty()) end_line();
}

}  // namespace cooldad
