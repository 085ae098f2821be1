// The story graph as data: every node is a record that one interpreter runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cooldad {

enum class Op : unsigned char {
  clear,        // clear_screen
  text,         // write_text: a segment with no line end
  line,         // write_line: a segment with a line end
  empty_lines,  // `count` empty lines (write_line of empty text)
  pause,        // pause `seconds`
  colors,       // set_colors fg, bg
  tone,         // tone freq Hz, ticks
  sweep,        // rising 1 Hz a tick from low to high Hz (nothing if low > high)
};

struct Step {
  Op op = Op::line;
  std::string_view text{};
  // What the op takes: empty_lines a count, pause seconds, colors fg and bg,
  // tone freq (Hz) for ticks, sweep low to high (Hz).
  int count = 0;
  int seconds = 0;
  int fg = 0;
  int bg = 0;
  int freq = 0;
  int ticks = 0;
  int low = 0;
  int high = 0;
  int narrative = 0;  // a narrative paragraph's exact length (0: a quoted text)
};

constexpr Step clear() {
  return {.op = Op::clear};
}
constexpr Step text(std::string_view t) {
  return {.op = Op::text, .text = t};
}
constexpr Step line(std::string_view t) {
  return {.op = Op::line, .text = t};
}
constexpr Step empty_lines(int count) {
  return {.op = Op::empty_lines, .count = count};
}
constexpr Step pause(int seconds) {
  return {.op = Op::pause, .seconds = seconds};
}
constexpr Step colors(int fg, int bg) {
  return {.op = Op::colors, .fg = fg, .bg = bg};
}
constexpr Step tone(int freq, int ticks) {
  return {.op = Op::tone, .freq = freq, .ticks = ticks};
}
constexpr Step sweep(int low, int high) {
  return {.op = Op::sweep, .low = low, .high = high};
}
// A narrative paragraph of exactly `length` characters (checked over the whole graph).
constexpr Step narrative_text(int length, std::string_view t) {
  return {.op = Op::text, .text = t, .narrative = length};
}
constexpr Step narrative_line(int length, std::string_view t) {
  return {.op = Op::line, .text = t, .narrative = length};
}

enum class Kind : unsigned char { question, passage, ending, special };
enum class AnswerMode : unsigned char { letters, any, number };
enum class Reprompt : unsigned char { none, long_message, short_message };
enum class Special : unsigned char { none, portal, timer };

struct Choice {
  char letter;  // lower case; the upper case is accepted as well
  std::string_view next;
};

struct StoryNode {
  std::string_view id;
  Kind kind = Kind::passage;
  std::vector<Step> opening;              // screen clears, empty lines, colours, pauses
  std::vector<Step> text;                 // segments and what stands between them
  std::vector<std::string_view> options;  // labels, in display order, each with a line end
  AnswerMode mode = AnswerMode::letters;  // questions only
  std::vector<Choice> choices;            // questions in letters mode
  Reprompt reprompt = Reprompt::none;     // questions in letters mode
  std::vector<Step> then;                 // closing steps of passages, endings, specials
  std::string_view title;                 // endings
  std::string_view next;                  // passages and the accept-any question
  Special special = Special::none;        // special nodes
  // Special nodes: portal: <=3, 4 or 5, 6, 7, 8, 138, anything else;
  // timer: destinations 1 to 20.
  std::vector<std::string_view> targets;
};

// Node ids every story unit may name besides its own.
inline constexpr std::string_view kEndScreen = "end_screen";
inline constexpr std::string_view kFirstNode = "identity_question";

// The story units, one per group of nodes.
const std::vector<StoryNode>& opening_branches();  // opening_branches.cpp
const std::vector<StoryNode>& bar_night();         // bar_night.cpp
const std::vector<StoryNode>& neighbour_show();    // neighbour_show.cpp
const std::vector<StoryNode>& portal_timer();      // portal_timer.cpp
const std::vector<StoryNode>& sixth_seventh();     // sixth_seventh.cpp
const std::vector<StoryNode>& eighth_dimension();  // eighth_dimension.cpp

// Every node of the story, looked up by id.
class StoryGraph {
 public:
  StoryGraph();  // the whole story
  explicit StoryGraph(std::vector<const StoryNode*> nodes) : nodes_(std::move(nodes)) {}
  [[nodiscard]] const StoryNode* find(std::string_view id) const;
  [[nodiscard]] const std::vector<const StoryNode*>& nodes() const { return nodes_; }
  // The ending nodes, in the order of nodes().
  [[nodiscard]] std::vector<const StoryNode*> endings() const;
  // Every node id a node can transfer to (end_screen included for endings).
  static std::vector<std::string_view> transfers(const StoryNode& node);
  // Problems in the graph: missing targets, unreachable nodes, malformed records.
  [[nodiscard]] std::vector<std::string> check() const;

 private:
  std::vector<const StoryNode*> nodes_;
};

const StoryGraph& story_graph();

}  // namespace cooldad
