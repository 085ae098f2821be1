// The whole program run: console preparation, title sequence, story, end screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/console_observer.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/speaker.h"
#include "story/story.h"

namespace cooldad {

// The colours the screen is cleared in before the title; the story's own colour steps
// (Op::colors) are the only others.
inline constexpr int kTitleFg = 0;  // black
inline constexpr int kTitleBg = 1;  // on blue

// One answer the game read and where it led: `from` is the question, the portal or the timer;
// `answer` the letter taken (lower case), "*" at a question that takes any answer, the
// portal's number range (kPortalRanges' key) or the timer's destination (1-20); `to` the
// next node that asks again or resolves (a question, the portal, the timer) or the ending
// whose end screen began. Passages between them are not named.
struct ExploredStep {
  std::string from;
  std::string answer;
  std::string to;
  friend bool operator==(const ExploredStep& a, const ExploredStep& b) {
    return a.from == b.from && a.answer == b.answer && a.to == b.to;
  }
};

struct RunHooks {
  ConsoleObserver* observer = nullptr;  // follows the console as a stream of text, if set
  std::function<void(std::string_view node_id)> on_node;  // each node as it is entered
  // Once, as the end screen of the ending reached begins (its title line is written).
  std::function<void(const StoryNode& ending)> on_end_screen;
  // Each answer once it has led somewhere: as the next read begins (its text and options
  // written), as the timer sends the player on, or as the end screen begins.
  std::function<void(const ExploredStep& step)> on_explored;
  // At the end of the run, before the console is restored.
  std::function<void(std::string_view ending_title, const Screen& screen)> on_end;
};

// Runs the program on `platform`, its sound on `speaker`, and returns its exit status: Illegal
// function call, Break (a key, or the plain platform's SIGINT) and a keyboard gone end it with
// theirs. Sound is stopped and the platform restored on every way out; a SignalExit from the
// platform is rethrown after that.
int run_program(Platform& platform, Speaker& speaker, const RunHooks& hooks = {});

}  // namespace cooldad
