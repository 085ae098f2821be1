// Wall time to play every ending back to back through `cooldad --plain --fast`, one process
// per game, each with its route on standard input and its transcript into a file: start-up,
// the game and exit included. One iteration is a game to every ending.
//   plain_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/ending_routes.h"

namespace {

using cooldad::routes::Ending;

std::string scratch(const std::string& name) {
  return "/tmp/cooldad_plain_bench_" + std::to_string(getpid()) + "_" + name;
}

// Runs one game; empty if it ended at its ending with status 0, else what went wrong.
std::string play(const Ending& ending, const std::string& route, const std::string& out) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, route.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char* const argv[] = {const_cast<char*>(COOLDAD_BINARY), const_cast<char*>("--plain"),
                        const_cast<char*>("--fast"), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, COOLDAD_BINARY, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return "cannot start " COOLDAD_BINARY;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::string(ending.id) + ": exit status " + std::to_string(status);
  }
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().find(std::string("\nTHE ") + ending.title() + " END\n") == std::string::npos) {
    return std::string(ending.id) + ": ended elsewhere";
  }
  return {};
}

void BM_PlainAllEndings(benchmark::State& state) {
  const std::vector<Ending> table = cooldad::routes::endings();
  if (const std::string problem = cooldad::routes::coverage_problem(table); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  std::vector<std::string> routes;
  for (const Ending& ending : table) {
    routes.push_back(scratch(ending.id));
    std::ofstream file(routes.back());
    for (const std::string& answer : ending.answers) file << answer << '\n';
    file << '\n';
  }
  const std::string out = scratch("transcript");
  std::string problem;
  for (auto _ : state) {
    for (std::size_t i = 0; i < table.size() && problem.empty(); ++i) {
      problem = play(table[i], routes[i], out);
    }
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  for (const std::string& path : routes) std::remove(path.c_str());
  std::remove(out.c_str());
  state.counters["endings"] = static_cast<double>(table.size());
}

BENCHMARK(BM_PlainAllEndings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
