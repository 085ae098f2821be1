// Plays one of the longest routes of the story on the simulated machine, for memory checks:
// the title, the bar night to the portal, the timer back to the first question, the same way
// to the portal again and a number that ends in the big mistake with its long tone sweep,
// then the end screen. Re-prompts, refused lines and an overflowing number on the way.
// Prints what it played; exits 1 if the game did not take that route to its end.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "sim/play.h"

namespace {

using cooldad::PlayOptions;
using cooldad::PlayResult;

int first_time_for(int destination) {
  for (int t = 0; t < 86400; ++t) {
    if (cooldad::timer_destination(t) == destination) return t;
  }
  return -1;
}

}  // namespace

int main() {
  // Cool dad, sleepin, Gorvis at the bar, confess the hunger, the pineapple pizza.
  const std::vector<std::string> to_portal = {"a", "a", "a", "b", "c"};
  PlayOptions options;
  options.machine.time_of_day = first_time_for(1);  // the timer sends the player back to the start
  options.answers = {"x", "a,b", "  \"a\"  "};      // re-asked, refused, then taken
  options.answers.insert(options.answers.end(), to_portal.begin() + 1, to_portal.end());
  options.answers.insert(options.answers.end(), {"1e40", "three", "4"});  // to the timer
  options.answers.insert(options.answers.end(), to_portal.begin(), to_portal.end());
  options.answers.insert(options.answers.end(), {"1 3 9", ""});  // the big mistake; the end

  const PlayResult r = cooldad::play(options);
  const auto visits = [&](const char* id) {
    return std::count(r.visited.begin(), r.visited.end(), id);
  };
  std::printf(
      "exit status %d, ending \"%s\", %zu nodes, %zu answers, %.1f s virtual, %zu sound "
      "steps, %zu screens\n",
      r.exit_status, r.ending_title.c_str(), r.visited.size(), r.answers_used,
      static_cast<double>(r.end_time) / 1e9, r.sound.size(), r.screens.size());
  const bool route = r.exit_status == 0 && r.answers_used == options.answers.size() &&
                     visits("identity_question") == 2 && visits("timer_jump") == 1 &&
                     visits("ending_big_mistake") == 1 && r.ending_title == "Unhappy ending #6";
  if (!route) {
    std::fprintf(stderr, "the game did not take the route:");
    for (const std::string& id : r.visited) std::fprintf(stderr, " %s", id.c_str());
    std::fprintf(stderr, "\n");
    return 1;
  }
  return 0;
}
