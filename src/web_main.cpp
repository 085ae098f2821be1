// The game in a web page: start screen, the whole run, then the closing screen.
#include "backends/web/web_endings.h"
#include "backends/web/web_map.h"
#include "backends/web/web_platform.h"
#include "game/run.h"
#include "game/story_map.h"
#include "story/story.h"

namespace {

// The map of the records the page keeps, beside the endings found.
void show_map(std::size_t endings_total) {
  const cooldad::ParsedExplored records = cooldad::parse_explored(cooldad::web_map_records());
  cooldad::web_map_show(cooldad::map_json(cooldad::story_map(records.steps, cooldad::story_graph()),
                                          static_cast<std::size_t>(cooldad::web_endings_found()),
                                          endings_total));
}

}  // namespace

int main() {
  const std::size_t endings = cooldad::story_graph().endings().size();
  cooldad::web_endings_setup(static_cast<int>(endings));
  cooldad::web_map_setup();
  show_map(endings);
  cooldad::web_wait_for_start();
  int status = 0;
  {
    cooldad::WebPlatform platform;
    cooldad::RunHooks hooks{.observer = &platform.observer()};
    hooks.on_end_screen = [](const cooldad::StoryNode& ending) {
      cooldad::web_ending_reached(ending.id, ending.title);
    };
    hooks.on_explored = [](const cooldad::ExploredStep& step) {
      std::string line = cooldad::explored_line(step);
      line.pop_back();  // the line end
      cooldad::web_map_explored(line);
    };
    status = cooldad::run_program(platform, platform, hooks);
  }
  cooldad::web_show_ended(status);
  cooldad::web_endings_after_game();
  show_map(endings);
  return status;
}
