// The browser: the screen on a canvas, keys from the page, the speaker on WebAudio and
// every wait handed back to the browser through Asyncify. Builds with emscripten only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "backends/web/web_lines.h"
#include "console/line_stream.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

// Its own speaker too: the run is handed it as both.
class WebPlatform final : public Platform, public Speaker {
 public:
  WebPlatform() = default;

  Nanos now() override;
  void wait(std::optional<Nanos> deadline) override;
  std::optional<Key> next_key() override;
  void present(const Screen& screen) override;
  TermSize size() override { return {kMaxRows, kCols}; }
  bool request_size(TermSize want) override;
  int seconds_since_midnight() override;
  void restore() override;
  void schedule(const SoundStep& step) override;
  void stop() override;
  void close() override {}
  [[nodiscard]] std::string problem() const override { return {}; }
  // The text view's stream of the console: the entry point hands it to the run.
  ConsoleObserver& observer() { return stream_; }

 private:
  std::array<std::uint8_t, static_cast<std::size_t>(kMaxRows) * kCols * 3> cells_{};
  WebLineSink lines_;  // the text view's lines
  LineStream stream_{lines_};
};

// Shows the page's start screen and returns after its key (which the game never sees).
void web_wait_for_start();
// Shows the closing screen, with the program's exit status.
void web_show_ended(int status);

}  // namespace cooldad
