// The endings a player has found, kept between games in the record file "endings" of the
// state folder (see record_file.h), one line per ending in the order found:
//   # cooldad: the endings you have found, in the order found: date, ending, title.
//   2026-12-26 ending_javascript Unnecessarily Hostile ending #3
// POSIX only: the native entry point uses it, the web page keeps its collection in the
// browser.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "record_writer.h"
#include "story/story.h"

namespace cooldad {

struct FoundEnding {
  std::string date;   // YYYY-MM-DD, the local day it was first found
  std::string id;     // the ending's node id
  std::string title;  // as the end screen wrote it
};

// The collection a file holds.
struct Endings {
  std::vector<FoundEnding> found;  // in file order, the first line of each id
  std::vector<int> skipped;        // the lines that are no entry (kept in the file as they are)
};

// The collection held by a file's text.
Endings parse_endings(std::string_view text);
// One entry as the file holds it, without its line end.
std::string endings_line(const FoundEnding& ending);

// The file's path from the environment's XDG_STATE_HOME and HOME (see state_path).
std::string endings_path(const char* xdg_state_home, const char* home);
std::string endings_path_from_environment();

// Adds `ending` to the file at `path` unless its id is there already, as add_records does.
// Lines that are no entry stay as they are. Throws Failure, as add_records does.
void add_ending(const std::string& path, const FoundEnding& ending);

// The collection in the file at `path`; a missing file is an empty collection. Throws Failure
// when the file cannot be read.
Endings read_endings(const std::string& path);
// A note naming the lines of the file at `path` that were skipped, not being `record` (none
// if none were); it changes no exit status. The map's file says so too.
std::optional<Failure> skipped_lines_note(
    const std::string& path, const std::vector<int>& skipped,
    std::string_view record = "a date, an ending and its title");

// The found endings that are the story's (`endings`), with their dates, in the order found.
std::vector<std::pair<const StoryNode*, std::string_view>> story_found(
    const std::vector<FoundEnding>& found, const std::vector<const StoryNode*>& endings);

// What `cooldad --endings` prints: the count of the story's endings found, then one line per
// ending found, in the order found, with its title as the game has it and its date.
std::string endings_report(const std::vector<FoundEnding>& found,
                           const std::vector<const StoryNode*>& endings);

// Today's local date as YYYY-MM-DD.
std::string local_date_today();

// Adds the ending a game reached to the file on a thread of its own, so that the game never
// waits for the disk.
class EndingsRecorder {
 public:
  explicit EndingsRecorder(std::string path);

  // Returns at once; the first call of a run counts, later ones are ignored.
  void record(const StoryNode& ending);
  // Waits at most `limit` for the recording to end. A note for standard error when the
  // ending could not be kept; it changes no exit status.
  std::optional<Failure> finish(std::chrono::milliseconds limit);

 private:
  RecordWriter writer_;
};

}  // namespace cooldad
