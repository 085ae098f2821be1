// The map's records, kept between games in the record file "map" of the state folder (see
// record_file.h) beside the endings: one line per answer a game took and where it led, as
// explored_line writes it, each once, in the order first taken:
//   # cooldad: the answers you have tried and where they led: question, answer, next.
//   identity_question a family_question
//   portal_number 4-5 timer_jump
//   timer_jump 7 ending_restaurant
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/run.h"
#include "game/story_map.h"
#include "platform/failure.h"
#include "record_writer.h"

namespace cooldad {

std::string map_path_from_environment();

// What the file's lines are, for skipped_lines_note.
inline constexpr std::string_view kMapRecord = "a question, an answer and where it led";

// Adds the steps not in the file at `path` yet, as add_records does (and throws as it does).
void add_explored(const std::string& path, const std::vector<ExploredStep>& steps);

// The records in the file at `path` and the lines that are none (kept in the file as they
// are); a missing file holds none. Throws Failure when the file cannot be read.
ParsedExplored read_map(const std::string& path);

// Keeps the steps of a game in memory and adds them to the file on a thread of its own, so
// that the game never waits for the disk.
class MapRecorder {
 public:
  explicit MapRecorder(std::string path);

  // Returns at once, with no file touched.
  void record(const ExploredStep& step);
  // Starts adding what was recorded: at the end screen, or after a Break or a signal.
  // Returns at once; the first call with steps counts, later ones are ignored.
  void save();
  // Waits at most `limit` for the saving to end. A note for standard error when the steps
  // could not be kept; it changes no exit status.
  std::optional<Failure> finish(std::chrono::milliseconds limit);

 private:
  std::vector<ExploredStep> steps_;
  RecordWriter writer_;
};

}  // namespace cooldad
