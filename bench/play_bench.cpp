// Wall time to play every ending back to back on the simulated machine, from
// the title to the end screen's last line, with the play driver (no screen snapshots kept).
// One iteration is a game to every ending; the target is well under a second.
//   play_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/ending_routes.h"
#include "sim/play.h"
#include "story/story.h"

namespace {

using cooldad::concat;
using cooldad::PlayOptions;
using cooldad::PlayResult;
using cooldad::routes::coverage_problem;
using cooldad::routes::Ending;
using cooldad::routes::endings;

// Why a game did not end as its table entry says; empty if it did.
std::string outcome_problem(const Ending& ending, const PlayOptions& options,
                            const PlayResult& result) {
  const std::string at = std::string(ending.id) + ": ";
  if (result.exit_status != 0) return at + "exit status " + std::to_string(result.exit_status);
  if (result.ending_title != ending.title()) return at + "title \"" + result.ending_title + "\"";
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
    games[i].answers = concat(table[i].answers, {""});
    games[i].machine.record_snapshots = false;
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
  // Time the games would take on a real machine, per iteration.
  state.counters["played_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PlayAllEndings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
