#include "backends/web/web_lines.h"

#include <emscripten.h>

#include <string>

// The page's side of these calls is CooldadTextView in text_view.js.

// clang-format off
EM_JS(void, cooldad_text_run, (const char* text, int fg, int bg, int answer), {
  CooldadTextView.run(UTF8ToString(text), fg, bg, answer !== 0);
});
EM_JS(void, cooldad_text_line, (int cleared, int read, int fg, int bg, int caption), {
  CooldadTextView.line(cleared !== 0, read !== 0, fg, bg, caption !== 0);
});
EM_JS(void, cooldad_text_waiting, (int fg, int bg), { CooldadTextView.waiting(fg, bg); });
EM_JS(void, cooldad_text_cue, (const char* text), { CooldadTextView.cue(UTF8ToString(text)); });
EM_JS(int, cooldad_text_reading_pace, (), { return CooldadTextView.readingPace(); });
EM_JS(void, cooldad_text_editing, (const char* typed, int cursor), {
  CooldadTextView.editing(UTF8ToString(typed), cursor);
});
// clang-format on

namespace cooldad {

namespace {

// The runs of a line, ahead of the call that ends it.
void send_runs(const Line& line) {
  for (const TextRun& run : line.runs) {
    cooldad_text_run(printable(run.text).c_str(), run.fg, run.bg, run.answer ? 1 : 0);
  }
}

}  // namespace

void WebLineSink::line(const Line& line) {
  // What a read waits for describes the answer field rather than joining the log.
  if (line.cue) {
    cooldad_text_cue(printable(line.text()).c_str());
    return;
  }
  send_runs(line);
  cooldad_text_line(line.cleared ? 1 : 0, line.read ? 1 : 0, line.fg, line.bg,
                    line.caption ? 1 : 0);
}

void WebLineSink::waiting(const Line& open) {
  send_runs(open);
  cooldad_text_waiting(open.fg, open.bg);
}

int WebLineSink::reading_pace() {
  return cooldad_text_reading_pace();
}

void WebLineSink::editing(std::string_view typed, std::size_t cursor) {
  cooldad_text_editing(printable(typed).c_str(), static_cast<int>(cursor));
}

}  // namespace cooldad
