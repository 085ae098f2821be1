// The game in a web page: start screen, the whole run, then the closing screen.
#include "backends/web/web_endings.h"
#include "backends/web/web_platform.h"
#include "game/run.h"
#include "story/story.h"

int main() {
  cooldad::web_endings_setup(static_cast<int>(cooldad::story_graph().endings().size()));
  cooldad::web_wait_for_start();
  int status = 0;
  {
    cooldad::WebPlatform platform;
    cooldad::RunHooks hooks{.observer = &platform.observer()};
    hooks.on_end_screen = [](const cooldad::StoryNode& ending) {
      cooldad::web_ending_reached(ending.id, ending.title);
    };
    status = cooldad::run_program(platform, hooks);
  }
  cooldad::web_show_ended(status);
  cooldad::web_endings_after_game();
  return status;
}
