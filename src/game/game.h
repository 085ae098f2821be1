// The story interpreter: runs every node by the one node procedure, the two special nodes
// by their own rules, and the end screen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/run.h"
#include "story/story.h"

namespace cooldad {

inline constexpr std::string_view reprompt_long =
    "please input an A,B,C, or D...i don't have time to program clever AI";
inline constexpr std::string_view reprompt_short =
    "please input an A,B,C...i don't have time to program clever AI";

// What a question with the options `letters` waits for, as a view that captions says it:
// "[Answer a, b, or c]".
std::string answer_cue(std::string_view letters);
// The first letter of `letters` that `answer` equals in lower or upper case; 0 if none.
char match_answer(std::string_view answer, std::string_view letters);

// The portal's choice for a number: the index into the portal's targets.
std::size_t portal_target(float dimension_number);
// The portal's number ranges, in the order of its targets: a word for records, and what
// the map shows.
struct PortalRange {
  std::string_view key;
  std::string_view label;
};
inline constexpr std::array<PortalRange, 7> kPortalRanges = {{{"3-", "3 or less"},
                                                              {"4-5", "4 or 5"},
                                                              {"6", "6"},
                                                              {"7", "7"},
                                                              {"8", "8"},
                                                              {"138", "138"},
                                                              {"other", "any other number"}}};
// What the records say for an answer at a question that takes any answer.
inline constexpr std::string_view kAnyAnswer = "*";
// The timer's destination (1-20) for a seed taken from the time of day.
int timer_destination(int seconds_since_midnight);

class Game {
 public:
  Game(Console& console, Sound& sound, const StoryGraph& graph, const RunHooks& hooks);

  void title_sequence();
  // Runs the story from `start` through the end screen's last read.
  void run_story(std::string_view start = kFirstNode);

  // The title of the ending reached; empty before one is.
  [[nodiscard]] std::string_view ending_title() const {
    return ending_ != nullptr ? ending_->title : std::string_view{};
  }

 private:
  // Runs one node and returns the id of the next one (end_screen after an ending).
  std::string_view run_node(const StoryNode& node);
  void run_steps(const std::vector<Step>& steps);
  char ask_question(const StoryNode& node);
  void end_screen();
  // A stop of the story (a read, the timer's jump, the end screen) reached: the answer
  // before it has led here. `answer` is what this stop takes, if it leads on.
  void reached(std::string_view id);
  void leave(std::string_view id, std::string answer);

  Console& console_;
  Sound& sound_;
  const StoryGraph& graph_;
  const RunHooks& hooks_;
  const StoryNode* ending_ = nullptr;    // the ending that led to the end screen
  std::optional<ExploredStep> leaving_;  // the answer taken, until it has led somewhere
};

}  // namespace cooldad
