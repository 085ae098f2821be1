// Writes the web page's constants.js, the page's copy of what the game's C++ says about the
// screen, the key codes and the palettes. The web build compiles it and runs it under Node.
#include <cstdio>
#include <string>

#include "backends/web/key_code.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace {

using cooldad::Rgb;

// Joins the colours into a JavaScript array literal, in the order of the container; an empty one
// gives "[]".
template <typename Colours>
std::string hex_list(const Colours& colours) {
  std::string out = "[";
  for (const Rgb rgb : colours) {
    char hex[16];
    // Zero-padded to six digits so that red, green and blue keep their places: 0xaa comes out as
    // 0x0000aa.
    std::snprintf(hex, sizeof hex, "0x%06x", rgb);
    // Past the opening bracket means an entry is already there, so the comma goes before all but
    // the first.
    if (out.size() > 1) out += ", ";
    out += hex;
  }
  return out + "]";
}

std::string palette_js(const cooldad::Palette& palette) {
  return "{fg: " + hex_list(palette.fg) + ", bg: " + hex_list(palette.bg) + "}";
}

}  // namespace

int main() {
  std::string js =
      "// Generated at build time by tools/web/page_constants.cpp from the game's C++ headers.\n"
      "\n"
      "// The screen: rows the model holds, columns of every mode.\n";
  js += "var COOLDAD_SCREEN = {rows: " + std::to_string(cooldad::kMaxRows) +
        ", cols: " + std::to_string(cooldad::kCols) + "};\n\n";
  js += "// Key kinds, numbered as the game's KeyKind.\nvar COOLDAD_KEY = {\n";
  // The position in kKeyKindNames becomes the key's number, so the names must stay in KeyKind's
  // order. They are written unquoted and must be valid JavaScript property names.
  for (std::size_t kind = 0; kind < cooldad::kKeyKindNames.size(); ++kind) {
    js += "  " + std::string(cooldad::kKeyKindNames[kind]) + ": " + std::to_string(kind) + ",\n";
  }
  js += "};\n\n";
  js += "// A key as the game takes it (key_code.h): its kind, and a character's code.\n";
  // The code has to fit below the shift, or its high bits would change the kind that
  // cooldadKeyKind reads back.
  js += "function cooldadKey(kind, code = 0) { return (kind << " +
        std::to_string(cooldad::kKeyKindShift) + ") | code; }\n";
  js += "function cooldadKeyKind(key) { return key >> " + std::to_string(cooldad::kKeyKindShift) +
        "; }\n\n";
  js += "// Text (0-15) and background (0-7) colours, 0xrrggbb, of the PC's palette and the\n"
        "// high-contrast one.\nvar COOLDAD_PALETTES = {\n";
  js += "  pc: " + palette_js(cooldad::kPcPalette) + ",\n";
  js += "  high: " + palette_js(cooldad::kHighContrastPalette) + ",\n};\n";
  std::fputs(js.c_str(), stdout);
  return 0;
}
