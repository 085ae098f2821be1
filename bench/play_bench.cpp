// Wall time to play every one of the 39 endings back to back on the simulated machine, from
// the title to the end screen's last line, with the play driver (no screen snapshots kept).
// One iteration is all 39 games; the target is well under a second.
//   play_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "game/play.h"
#include "story/story.h"

namespace {

using cooldad::PlayOptions;
using cooldad::PlayResult;

struct Ending {
  const char* id;
  const char* title;
  std::vector<std::string> answers;  // up to the ending; the end screen's line is added
};

std::vector<std::string> then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// One answer list per ending.
std::vector<Ending> endings() {
  const std::vector<std::string> to_bar = {"a", "a", "a"};
  const std::vector<std::string> to_friend_house = then(to_bar, {"b"});
  const std::vector<std::string> to_chrono = then(to_friend_house, {"b", "c", "b"});
  const std::vector<std::string> to_shroom = then(to_friend_house, {"b", "a"});
  const std::vector<std::string> to_portal = then(to_friend_house, {"c"});
  const std::vector<std::string> to_eighth_by_shroom = then(to_shroom, {"c"});
  const std::vector<std::string> to_eighth_by_portal = then(to_portal, {"8"});
  return {
      {"ending_no_one_mourns", "Unhappy #1", {"b", "d"}},
      {"ending_cool_guy_deli", "neutral #1", {"b", "b"}},
      {"ending_normal_day", "unhappy #2", {"c"}},
      {"ending_firestorm", "unhappy #3", {"d"}},
      {"ending_restaurant", "unhappy #4", {"a", "b"}},
      {"ending_homestead", "ambiguous ending #1", {"a", "a", "d"}},
      {"ending_sports", "Ambiguous Ending #6", {"a", "c", "a"}},
      {"ending_javascript", "Unnecessarily Hostile ending #3", {"a", "c", "b"}},
      {"ending_bangers_sequel", "Ambiguous ending #5", {"a", "c", "d"}},
      {"ending_pub_grub", "unnecessarily hostile ending #1", then(to_bar, {"a"})},
      {"ending_gravy_robbers", "Happy Ending #2", then(to_friend_house, {"a"})},
      {"ending_acid_on_ice", "Unhappy ending #5", then(to_friend_house, {"b", "b"})},
      {"ending_family_arms", "Bittersweet ending #1", then(to_friend_house, {"b", "c", "a"})},
      {"ending_seattle", "Happying Ending #idgaf", then(to_chrono, {"a"})},
      {"ending_cultural_revolution", "Ambiguous ending #8", then(to_chrono, {"b"})},
      {"ending_yorkshire", "Sexy Ending #3", then(to_chrono, {"c"})},
      {"ending_lahore", "Unnecessarily hostile ending #4", then(to_chrono, {"d"})},
      {"ending_retro_tech", "Sexy Ending #2", then(to_bar, {"c", "b"})},
      {"ending_mortgage", "Unhappy ending #11", then(to_bar, {"c", "c"})},
      {"ending_unannounced", "Unhappy ending #10", {"a", "a", "b", "a"}},
      {"ending_elbow", "sexy ending #1", {"a", "a", "b", "b"}},
      {"ending_rejected", "Unhappy Ending #9", {"a", "a", "b", "c"}},
      {"ending_third_coolest", "Happy Ending #8", {"a", "a", "c", "a", "a"}},
      {"ending_chicken", "Happy Ending #7", {"a", "a", "c", "b", "b"}},
      {"ending_show", "Ambiguous ending #7", {"a", "a", "c", "c", "c"}},
      {"ending_portal_nowhere", "Unhappy Ending #idgaf", then(to_portal, {"2"})},
      {"ending_multiverse_code", "God Ending #1", then(to_portal, {"138"})},
      {"ending_big_mistake", "Unhappy ending #6", then(to_portal, {"42"})},
      {"ending_realm_of_gods", "Ambiguous ending #2", then(to_shroom, {"a"})},
      {"ending_cursed_plumber", "Unhappy Ending #8", then(to_shroom, {"b", "b"})},
      {"ending_villain_leaves", "Happy ending #6", then(to_shroom, {"b", "a", "b"})},
      {"ending_goomba_children", "Happy Ending #7", then(to_portal, {"7", "a", "c"})},
      {"ending_secretary", "Happy Ending #5", then(to_eighth_by_shroom, {"a", "a"})},
      {"ending_prison", "Unhappy ending #7", then(to_eighth_by_portal, {"a", "b", "a"})},
      {"ending_bus_station", "Happy Ending #4", then(to_eighth_by_shroom, {"a", "c"})},
      {"ending_not_cool", "Ambiguous ending #4", then(to_eighth_by_portal, {"a", "d"})},
      {"ending_crusade", "Unnecessarily hostile #2", then(to_eighth_by_shroom, {"b"})},
      {"ending_new_jersey", "Ambiguous ending #3", then(to_eighth_by_portal, {"c"})},
      {"ending_eighth_home", "Happy Ending #3", then(to_eighth_by_shroom, {"d"})},
  };
}

// Why the table does not cover every ending of the story exactly once; empty if it does.
std::string coverage_problem(const std::vector<Ending>& table) {
  std::set<std::string> in_story;
  for (const cooldad::StoryNode* node : cooldad::story_graph().nodes()) {
    if (node->kind == cooldad::Kind::ending) in_story.emplace(node->id);
  }
  std::set<std::string> in_table;
  for (const Ending& ending : table) {
    if (!in_table.insert(ending.id).second) return std::string("played twice: ") + ending.id;
    if (in_story.count(ending.id) == 0) return std::string("no such ending: ") + ending.id;
  }
  for (const std::string& id : in_story) {
    if (in_table.count(id) == 0) return "not played: " + id;
  }
  return {};
}

// Why a game did not end as its table entry says; empty if it did.
std::string outcome_problem(const Ending& ending, const PlayOptions& options,
                            const PlayResult& result) {
  const std::string at = std::string(ending.id) + ": ";
  if (result.exit_status != 0) return at + "exit status " + std::to_string(result.exit_status);
  if (result.ending_title != ending.title) return at + "title \"" + result.ending_title + "\"";
  if (result.answers_used != options.answers.size()) return at + "answers left over";
  const auto& visited = result.visited;
  if (visited.size() < 2 || visited.back() != cooldad::kEndScreen ||
      visited[visited.size() - 2] != ending.id) {
    return at + "ended elsewhere";
  }
  return {};
}

void BM_PlayAllEndings(benchmark::State& state) {
  const std::vector<Ending> table = endings();
  if (const std::string problem = coverage_problem(table); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  std::vector<PlayOptions> games(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    games[i].answers = then(table[i].answers, {""});
    games[i].record_snapshots = false;
  }
  double virtual_seconds = 0;
  std::string problem;
  for (auto _ : state) {
    for (std::size_t i = 0; i < table.size() && problem.empty(); ++i) {
      const PlayResult result = cooldad::play(games[i]);
      problem = outcome_problem(table[i], games[i], result);
      virtual_seconds += static_cast<double>(result.end_time) / 1e9;
      benchmark::DoNotOptimize(result);
    }
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  state.counters["endings"] = static_cast<double>(table.size());
  // Time the 39 games would take on a real machine, per iteration.
  state.counters["played_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PlayAllEndings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
