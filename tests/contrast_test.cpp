// The contrast of every text/background pair the game draws, in the PC palette and in the
// high-contrast one: the pairs are read from the story's colour steps and the title's colours,
// and docs/accessibility.md holds their table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "backends/terminal/terminal_colors.h"
#include "game/run.h"
#include "platform/palette.h"
#include "story/story.h"

namespace cooldad {
namespace {

double luminance(Rgb rgb) {
  double sum = 0;
  constexpr std::array<double, 3> kWeights = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = static_cast<double>((rgb >> (16 - 8 * i)) & 0xFF) / 255;
    sum += kWeights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

double contrast(Rgb a, Rgb b) {
  const auto [lo, hi] = std::minmax({luminance(a), luminance(b)});  // values, not references
  return (hi + 0.05) / (lo + 0.05);
}

using Pair = std::pair<int, int>;  // text 0-15, background 0-7

// Every pair the game writes text in, with where it is set: the title's colours, then each
// colour step of the story (a background above 7 is its dark form, as the console keeps it).
std::map<Pair, std::string> drawn_pairs() {
  std::map<Pair, std::string> pairs{{{kTitleFg, kTitleBg}, "the title"}};
  for (const StoryNode* node : story_graph().nodes()) {
    for (const auto* steps : {&node->opening, &node->text, &node->then}) {
      for (const Step& step : *steps) {
        if (step.op != Op::colors) continue;
        std::string& where = pairs[{step.fg, step.bg % 8}];
        where += (where.empty() ? "" : ", ") + std::string(node->id);
      }
    }
  }
  return pairs;
}

constexpr std::array<const char*, 16> kNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

std::string hex(Rgb rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

std::string ratio(double r) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f:1", r);
  return text;
}

// The table as docs/accessibility.md has it.
std::string pair_table() {
  std::ostringstream out;
  out << "| Text on background | Set by | PC palette | Ratio | High contrast | Ratio |\n"
      << "|---|---|---|---|---|---|\n";
  for (const auto& [pair, where] : drawn_pairs()) {
    const auto [fg, bg] = pair;
    const Rgb pc_fg = kPcPalette.fg[fg];
    const Rgb pc_bg = kPcPalette.bg[bg];
    const Rgb hc_fg = kHighContrastPalette.fg[fg];
    const Rgb hc_bg = kHighContrastPalette.bg[bg];
    out << "| " << fg << " " << kNames[fg] << " on " << bg << " " << kNames[bg] << " | " << where
        << " | " << hex(pc_fg) << " on " << hex(pc_bg) << " | " << ratio(contrast(pc_fg, pc_bg))
        << " | " << hex(hc_fg) << " on " << hex(hc_bg) << " | " << ratio(contrast(hc_fg, hc_bg))
        << " |\n";
  }
  return out.str();
}

TEST(Contrast, EveryPairTheGameDrawsReadsAtSevenToOneInHighContrast) {
  const auto pairs = drawn_pairs();
  ASSERT_GT(pairs.size(), 1U) << "the story's colour steps were not read";
  for (const auto& [pair, where] : pairs) {
    const auto [fg, bg] = pair;
    SCOPED_TRACE(std::string(kNames[fg]) + " on " + kNames[bg] + " (" + where + ")");
    // The page draws the palette; a terminal of 256 colours the entries nearest to it.
    EXPECT_GE(contrast(kHighContrastPalette.fg[fg], kHighContrastPalette.bg[bg]), 7.0);
    EXPECT_GE(contrast(xterm256_rgb(term_color(fg, 256, false, true).index),
                       xterm256_rgb(term_color(bg, 256, true, true).index)),
              7.0);
  }
}

TEST(Contrast, TheDocumentsTableIsTheOneTheStoryGives) {
  std::ifstream in(std::string(COOLDAD_SOURCE_DIR) + "/docs/accessibility.md");
  ASSERT_TRUE(in) << "docs/accessibility.md is missing";
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string table = pair_table();
  EXPECT_NE(doc.find(table), std::string::npos)
      << "docs/accessibility.md's pair table is out of date; put this one in its place:\n"
      << table;
}

}  // namespace
}  // namespace cooldad
