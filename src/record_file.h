// A file of one record per line in the game's state folder ($XDG_STATE_HOME/cooldad, by
// default ~/.local/state/cooldad), which games that end at once add to together. Every store
// of the game (the endings found, ...) keeps its records this way and only says what a line
// holds. Lines beginning with '#' and blank lines are comments; a line its store cannot read
// is kept as it is and skipped. POSIX only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace cooldad {

// The path of `name` in the state folder, from the environment's XDG_STATE_HOME and HOME
// (either may be null); an XDG_STATE_HOME that is not an absolute path is ignored, as the
// base directory rules say. Empty if neither gives a folder.
std::string state_path(const char* xdg_state_home, const char* home, std::string_view name);
std::string state_path_from_environment(std::string_view name);

struct RecordFileText {
  std::string text;  // the whole file; "" when there is none
  bool exists = false;
  mode_t mode = 0600;  // its permissions, or those a new file gets
};
// The file at `path` (a link is followed); a missing file is none. Only a regular file is
// opened, and never so that the open could block: anything else "is not a file" at once.
// Throws Failure, its message without the program's name, when it cannot be read.
RecordFileText read_record_file(const std::string& path);

// Calls `line` with the number (from 1) and the text of every line of `text` that is not a
// comment, without its line end and the blanks around it.
void for_each_record(std::string_view text,
                     const std::function<void(int number, std::string_view line)>& line);

// `text` without the blanks and tabs around it.
std::string_view trim_blanks(std::string_view text);
// The next blank-separated field of `rest`, taken off its front.
std::string_view next_field(std::string_view& rest);

// Adds records to the file at `path`. Under an exclusive lock on the folder of the file that
// `path` names (a link's target; the folder of `path` made if missing, private to the user),
// `more` is given the file's text as it is at that moment and returns the records to add,
// each a line without its end; none leave the file untouched. They are appended with the
// file's own line end (after `header` in a new file) in a temporary file beside it, which
// is flushed to disk and renamed over it: a crash leaves the old file or the new. The
// temporary files of a game killed meanwhile are removed. A file that cannot be read, or is
// read-only, is left as it is. Throws Failure, its message one sentence without the
// program's name, when the records cannot be added.
void add_records(const std::string& path, std::string_view header,
                 const std::function<std::vector<std::string>(std::string_view text)>& more);

}  // namespace cooldad
