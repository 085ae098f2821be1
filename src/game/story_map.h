// The map of the story a player has explored, made from the answers their games recorded
// (ExploredStep) and the story graph alone: each question seen with its text, its options
// and where each led. It names only what those games showed: an option not taken keeps
// its label, and nothing behind it appears.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game/run.h"
#include "story/story.h"

namespace cooldad {

struct MapRow {
  enum class Kind : unsigned char {
    stop,       // a question, the portal or the timer: its text, a paragraph per line
    option,     // an option taken (a letter's label, a number range, the timer's jump)
    untried,    // an option not taken yet
    ending,     // THE ... END
    see_above,  // a stop written further up: its first words
  };
  int depth = 0;  // a stop's options are one deeper, where each led two deeper
  Kind kind = Kind::stop;
  std::vector<std::string> text;  // one item, except for a stop's paragraphs
};

struct StoryMap {
  std::vector<MapRow> rows;           // from the first question down
  std::size_t questions_untried = 0;  // questions and the portal with options not taken yet
};

// The map of `explored`, in any order, repeats allowed; steps the story does not resolve
// that way (another version's, a damaged file's) are left out.
StoryMap story_map(const std::vector<ExploredStep>& explored, const StoryGraph& graph);

// The map as indented plain text, lines at most `width` columns where words allow, and the
// closing count of endings and of questions with options not tried yet.
std::string map_text(const StoryMap& map, std::size_t endings_found, std::size_t endings_total,
                     std::size_t width = 79);

// The closing sentence: the endings found, the questions with options not tried yet.
std::string map_summary(const StoryMap& map, std::size_t endings_found, std::size_t endings_total);

// The map for the web page, as JSON: {"rows": [{"depth", "kind", "text": [...]}...],
// "summary"}, the kinds named as MapRow::Kind's.
std::string map_json(const StoryMap& map, std::size_t endings_found, std::size_t endings_total);

// One step as a line of the map's records (with its line end): "from answer to".
std::string explored_line(const ExploredStep& step);
struct ParsedExplored {
  std::vector<ExploredStep> steps;  // in order
  std::vector<int> skipped;         // the numbers (from 1) of the lines that are no step
};
// The steps in a text of such lines; '#' lines and blank lines are comments.
ParsedExplored parse_explored(std::string_view text);

}  // namespace cooldad
