#include "backends/web/web_endings.h"

#include <emscripten.h>

#include <string>

// The page's side of these calls is CooldadEndings in endings.js.

// clang-format off
EM_JS(void, cooldad_web_endings_setup, (int total), { CooldadEndings.setup(total); });
EM_JS(void, cooldad_web_ending_reached, (const char* id, const char* title), {
  CooldadEndings.reached(UTF8ToString(id), UTF8ToString(title));
});
EM_JS(void, cooldad_web_endings_after_game, (), { CooldadEndings.gameEnded(); });
// clang-format on

namespace cooldad {

void web_endings_setup(int total) {
  cooldad_web_endings_setup(total);
}

void web_ending_reached(std::string_view id, std::string_view title) {
  cooldad_web_ending_reached(std::string(id).c_str(), std::string(title).c_str());
}

void web_endings_after_game() {
  cooldad_web_endings_after_game();
}

}  // namespace cooldad
