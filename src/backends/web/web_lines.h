// The game's output as lines for the page's text view: each finished line with its coloured
// runs, the prompt of a waiting read and the line being typed there, handed to text_view.js.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/line_stream.h"

namespace cooldad {

class WebLineSink final : public LineSink {
 public:
  void line(const Line& line) override;
  void waiting(const Line& open) override;
  void editing(std::string_view typed, std::size_t cursor) override;
  // The text view's Reading pace setting.
  int reading_pace() override;
};

}  // namespace cooldad
