/*
 * Gathers the steps of a game in memory and adds the new ones to a record file. save hands the
 * gathered steps to the writer, whose job runs add_explored; that formats each step as a line and
 * returns those the file's text lacks. finish waits for the job.
 */
#include "map_store.h"

#include <set>
#include <utility>

#include "game/story_map.h"
#include "record_file.h"

namespace cooldad {

namespace {

constexpr std::string_view kHeader =
    "# cooldad: the answers you have tried and where they led: question, answer, next.\n"
    "# cooldad --map shows them. Remove this file to start the map again.\n";

}  // namespace

std::string map_path_from_environment() {
  return state_path_from_environment("map");
}

void add_explored(const std::string& path, const std::vector<ExploredStep>& steps) {
  add_records(path, kHeader, [&](std::string_view text) {
    // Starts with the file's records and takes in each new line, so a step repeated within steps
    // is also added once.
    std::set<std::string> known;
    for (const ExploredStep& step : parse_explored(text).steps) known.insert(explored_line(step));
    std::vector<std::string> more;
    for (const ExploredStep& step : steps) {
      std::string line = explored_line(step);
      if (!known.insert(line).second) continue;
      // Cut only after the insert, since the lines in known keep their end.
      line.pop_back();  // the line end
      more.push_back(std::move(line));
    }
    return more;
  });
}

ParsedExplored read_map(const std::string& path) {
  return parse_explored(read_record_file(path).text);
}

MapRecorder::MapRecorder(std::string path) : writer_(std::move(path), "the map was not updated") {}

void MapRecorder::record(const ExploredStep& step) {
  // save moves steps_ into the job, so a later step would find no writer.
  if (!writer_.started()) steps_.push_back(step);
}

void MapRecorder::save() {
  if (writer_.started() || steps_.empty()) return;
  writer_.start(
      [steps = std::move(steps_)](const std::string& path) { add_explored(path, steps); });
}

std::optional<Failure> MapRecorder::finish(std::chrono::milliseconds limit) {
  return writer_.finish(limit);
}

}  // namespace cooldad
