// Plays the whole game on the simulated machine: for tests and tools.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/run.h"
#include "sim/sim_platform.h"

namespace cooldad {

struct PlayOptions {
  std::vector<std::string> answers;         // typed, then Enter, at each read in turn
  std::vector<std::pair<Nanos, Key>> keys;  // further keys at virtual times
  SimPlatform::Options machine{.grant_size_request = true};
  ConsoleObserver* observer = nullptr;  // hears the console, if set
};

struct PlayResult {
  // 0 after the end screen, 1 after "Illegal function call", 130 after Break;
  // -1 when the game was still asking for input when the answers ran out.
  int exit_status = -1;
  bool still_asking = false;
  std::vector<std::string> visited;    // node ids in the order they were entered
  std::vector<ExploredStep> explored;  // what RunHooks::on_explored heard, in order
  std::string ending_title;            // the ending reached, if any
  Screen last_screen;                  // the screen just before the console was restored
  std::vector<Snapshot> screens;       // every distinct screen shown, with its virtual time
  std::vector<SoundStep> sound;        // the sound schedule, silences included
  Nanos end_time = 0;                  // virtual time at the end
  std::size_t answers_used = 0;
};

PlayResult play(const PlayOptions& options);

// Row `row` (1-based) of a screen as text, in the columns of its mode, trailing blanks kept.
std::string row_text(const Screen& screen, int row);
// The same without its trailing blanks.
std::string row_trimmed(const Screen& screen, int row);
// The whole screen as rows of text joined by '\n', trailing blanks removed.
std::string screen_text(const Screen& screen);

}  // namespace cooldad
