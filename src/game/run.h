// The whole program run: console preparation, title sequence, story, end screen.
#pragma once

#include <functional>
#include <string_view>

#include "console/console_observer.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "story/story.h"

namespace cooldad {

// The colours the screen is cleared in before the title; the story's own colour steps
// (Op::colors) are the only others.
inline constexpr int kTitleFg = 0;  // black
inline constexpr int kTitleBg = 1;  // on blue

struct RunHooks {
  ConsoleObserver* observer = nullptr;  // follows the console as a stream of text, if set
  std::function<void(std::string_view node_id)> on_node;  // each node as it is entered
  // Once, as the end screen of the ending reached begins (its title line is written).
  std::function<void(const StoryNode& ending)> on_end_screen;
  // At the end of the run, before the console is restored.
  std::function<void(std::string_view ending_title, const Screen& screen)> on_end;
};

// Runs the program on `platform` and returns its exit status: Illegal function call, Break
// (a key, or the plain platform's SIGINT) and a keyboard gone end it with theirs. Sound is
// stopped and the platform restored on every way out; a SignalExit from the platform is
// rethrown after that.
int run_program(Platform& platform, const RunHooks& hooks = {});

}  // namespace cooldad
