#include "backends/web/web_map.h"

#include <emscripten.h>

#include <vector>

// The page's side of these calls is CooldadMap in map.js and CooldadEndings in endings.js.

// clang-format off
EM_JS(void, cooldad_web_map_setup, (), { CooldadMap.setup(); });
// At most 3 bytes of UTF-8 per UTF-16 unit, and the final 0.
EM_JS(int, cooldad_web_map_records_size, (), { return 3 * CooldadMap.records().length + 1; });
EM_JS(void, cooldad_web_map_records, (char* out, int size), {
  stringToUTF8(CooldadMap.records(), out, size);
});
EM_JS(void, cooldad_web_map_explored, (const char* line), {
  CooldadMap.explored(UTF8ToString(line));
});
EM_JS(void, cooldad_web_map_show, (const char* json), {
  CooldadMap.show(JSON.parse(UTF8ToString(json)));
});
EM_JS(int, cooldad_web_endings_found, (), { return CooldadEndings.found(); });
// clang-format on

namespace cooldad {

void web_map_setup() {
  cooldad_web_map_setup();
}

std::string web_map_records() {
  std::vector<char> text(static_cast<std::size_t>(cooldad_web_map_records_size()));
  cooldad_web_map_records(text.data(), static_cast<int>(text.size()));
  return text.data();
}

void web_map_explored(std::string_view line) {
  cooldad_web_map_explored(std::string(line).c_str());
}

void web_map_show(std::string_view json) {
  cooldad_web_map_show(std::string(json).c_str());
}

int web_endings_found() {
  return cooldad_web_endings_found();
}

}  // namespace cooldad
