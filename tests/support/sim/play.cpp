/*
 * Runs one complete game on a simulated machine and gathers what happened. Answers and timed keys
 * are queued before the run starts, hooks fill the result while the game plays, and the machine's
 * own logs are copied in afterwards. The text helpers build on one another, from a raw row to a
 * whole screen.
 */
#include "sim/play.h"

#include "game/run.h"

namespace cooldad {

PlayResult play(const PlayOptions& options) {
  SimPlatform sim(options.machine);
  for (const std::string& line : options.answers) sim.answer(line);
  for (const auto& [at, key] : options.keys) sim.key_at(at, key);

  PlayResult result;
  RunHooks hooks;
  hooks.observer = options.observer;
  hooks.on_node = [&](std::string_view id) { result.visited.emplace_back(id); };
  hooks.on_explored = [&](const ExploredStep& step) { result.explored.push_back(step); };
  hooks.on_end = [&](std::string_view title, const Screen& screen) {
    result.ending_title = std::string(title);
    result.last_screen = screen;
  };
  try {
    result.exit_status = run_program(sim, sim, hooks);
  } catch (const SimExhausted&) {
    // What the hooks collected before the throw stays in the result, and the logs below are still
    // copied.
    result.still_asking = true;
    result.exit_status = -1;
  }
  result.screens = sim.snapshots();
  result.sound = sim.sound_log();
  result.end_time = sim.now();
  result.answers_used = sim.answers_used();
  return result;
}

std::string row_text(const Screen& screen, int row) {
  std::string out;
  for (int col = 1; col <= screen.cols; ++col) out.push_back(screen.at(row, col).ch);
  return out;
}

std::string row_trimmed(const Screen& screen, int row) {
  std::string line = row_text(screen, row);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string screen_text(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= screen.rows; ++row) {
    // A blank row still gives an empty line, so the nth line is row n.
    out += row_trimmed(screen, row);
    if (row < screen.rows) out.push_back('\n');
  }
  return out;
}

}  // namespace cooldad
