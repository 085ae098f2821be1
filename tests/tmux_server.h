// A tmux server of the test's own for a game in a real pseudo-terminal.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "process_support.h"

namespace cooldad {

// Its socket lives in a fresh scratch directory that also holds the files of what runs in
// its panes; the server is ended and the directory removed with this object.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TmuxServer() {
    close_terminal();
    // A pane's process that ignores the hangup may still be writing into the directory: a
    // failed removal leaves it behind rather than ending the test binary.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // The scratch directory; empty if it could not be made.
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // What a tmux command says, its errors too.
  // NOLINTNEXTLINE(modernize-use-nodiscard): commands are sent for their effect too
  std::string tmux(const std::string& args) const {
    return command_output("tmux -S '" + (dir_ / "sock").string() + "' -f /dev/null " + args +
                          " 2>&1");
  }
  // Ends the server, and so the terminal of each of its panes.
  void close_terminal() {
    if (running_ && !dir_.empty()) tmux("kill-server");
    running_ = false;
  }

  [[nodiscard]] std::string text() const { return tmux("capture-pane -p"); }
  // The pane's cells with their colours as SGR sequences.
  [[nodiscard]] std::string cells() const { return tmux("capture-pane -p -e -N"); }
  [[nodiscard]] bool shows(const std::string& s) const {
    return text().find(s) != std::string::npos;
  }
  // A tmux format for the pane, such as "#{cursor_flag}", without the line end.
  [[nodiscard]] std::string display(const std::string& format) const {
    std::string out = tmux("display -p '" + format + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A file in the scratch directory: what it holds ("" if there is none), whether it is there.
  [[nodiscard]] std::string file(const std::string& name) const { return read_file(dir_ / name); }
  [[nodiscard]] bool has(const std::string& name) const {
    return std::filesystem::exists(dir_ / name);
  }

 private:
  std::filesystem::path dir_;
  bool running_ = true;
};

}  // namespace cooldad
