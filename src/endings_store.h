// The endings a player has found, kept between games in a small text file:
// $XDG_STATE_HOME/cooldad/endings (by default ~/.local/state/cooldad/endings), one line per
// ending in the order found:
//   # cooldad: the endings you have found, in the order found: date, ending, title.
//   2026-12-26 ending_javascript Unnecessarily Hostile ending #3
// Lines beginning with '#' and blank lines are comments. POSIX only: the native entry point
// uses it, the web page keeps its collection in the browser.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "story/story.h"

namespace cooldad {

struct FoundEnding {
  std::string date;   // YYYY-MM-DD, the local day it was first found
  std::string id;     // the ending's node id
  std::string title;  // as the end screen wrote it
};

struct ParsedEndings {
  std::vector<FoundEnding> found;  // in file order, the first line of each id
  std::string problem;             // "line N ...": the first line that is no entry; "" if none
};

// The collection held by a file's text.
ParsedEndings parse_endings(std::string_view text);
// One entry as the file holds it, with its line end.
std::string endings_line(const FoundEnding& ending);

// The file's path from the environment's XDG_STATE_HOME and HOME (either may be null); an
// XDG_STATE_HOME that is not an absolute path is ignored, as the base directory rules say.
// Empty if neither gives a folder.
std::string endings_path(const char* xdg_state_home, const char* home);
std::string endings_path_from_environment();

// Adds `ending` to the file at `path` unless its id is there already: under a lock on the
// file's folder (made if missing), merged with the file as it is at that moment, written to
// a temporary file beside it, flushed to disk and renamed over it. A file that cannot be read
// or parsed, or is read-only, is left as it is. Returns "" or what went wrong, as one
// sentence without the program's name.
std::string add_ending(const std::string& path, const FoundEnding& ending);

struct EndingsOnDisk {
  std::vector<FoundEnding> found;
  std::string problem;  // why the file could not be read, or its first bad line
};
// The collection in the file at `path`; a missing file is an empty collection.
EndingsOnDisk read_endings(const std::string& path);

// What `cooldad --endings` prints: the count of the story's endings found, then one line per
// ending found, in the order found, with its title as the game has it and its date.
std::string endings_report(const std::vector<FoundEnding>& found,
                           const std::vector<const StoryNode*>& endings);
// The story's ending nodes.
std::vector<const StoryNode*> story_endings(const StoryGraph& graph);

// Today's local date as YYYY-MM-DD.
std::string local_date_today();

// Adds the ending a game reached to the file on a thread of its own, so that the game never
// waits for the disk.
class EndingsRecorder {
 public:
  explicit EndingsRecorder(std::string path);
  ~EndingsRecorder();
  EndingsRecorder(const EndingsRecorder&) = delete;
  EndingsRecorder& operator=(const EndingsRecorder&) = delete;

  // Returns at once; the first call of a run counts, later ones are ignored.
  void record(const StoryNode& ending);
  // Waits at most `limit` for the recording to end. Returns one line for standard error
  // (without its line end) when the ending could not be kept, else "".
  std::string finish(std::chrono::milliseconds limit);

 private:
  struct Shared;
  std::string path_;
  std::shared_ptr<Shared> shared_;
  bool started_ = false;
};

}  // namespace cooldad
