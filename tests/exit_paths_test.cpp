// Every way a run of the game ends, in a real pseudo-terminal: a tmux server of the test's
// own runs a small job-control shell (this test binary again, see job_shell) that starts the
// game in a foreground process group of its own, as an interactive shell would, and writes
// the terminal settings, stops and the exit status into files. The cases run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "play_support.h"
#include "process_support.h"
#include "tmux_server.h"

namespace {

using cooldad::command_output;
using cooldad::eventually;
using cooldad::read_file;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kJobShellDir = "COOLDAD_JOB_SHELL";          // the shell's scratch directory
constexpr const char* kJobShellNohup = "COOLDAD_JOB_SHELL_NOHUP";  // start the game as nohup does

// ---------------------------------------------------------------------------------------
// The job shell: the pane's program.

// The terminal's settings in the manner of `stty -g`.
std::string settings_of(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "none";
  std::string text;
  std::array<char, 16> hex{};
  for (const tcflag_t flag : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) {
    std::snprintf(hex.data(), hex.size(), "%x:", static_cast<unsigned>(flag));
    text += hex.data();
  }
  for (const cc_t c : t.c_cc) {
    std::snprintf(hex.data(), hex.size(), "%x:", static_cast<unsigned>(c));
    text += hex.data();
  }
  text += std::to_string(cfgetispeed(&t)) + ":" + std::to_string(cfgetospeed(&t));
  return text;
}

// Writes a whole file at once (through a rename), so that the test never reads half of it.
void put_file(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
  rename(part.c_str(), path.c_str());
}

[[noreturn]] void run_game(const fs::path& dir, bool nohup) {
  setpgid(0, 0);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) signal(sig, SIG_DFL);
  if (nohup) signal(SIGHUP, SIG_IGN);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) dup2(err, STDERR_FILENO);
  execl(COOLDAD_BINARY, COOLDAD_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

int job_shell(const fs::path& dir, bool nohup) {
  // A shell keeps the terminal through its jobs' stops and outlives a hangup to report.
  for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) signal(sig, SIG_IGN);
  alarm(400);  // never left behind, whatever happens to the test
  put_file(dir / "before", settings_of(STDIN_FILENO));
  const pid_t game = fork();
  if (game == 0) run_game(dir, nohup);
  setpgid(game, game);
  tcsetpgrp(STDIN_FILENO, game);
  put_file(dir / "pid", std::to_string(game));
  int status = 0;
  int stops = 0;
  for (;;) {
    if (waitpid(game, &status, WUNTRACED) < 0) return 1;
    if (!WIFSTOPPED(status)) break;
    // Stopped: the terminal back to the shell, as the user would see it at the prompt.
    tcsetpgrp(STDIN_FILENO, getpgrp());
    ++stops;
    put_file(dir / ("stopped" + std::to_string(stops)), settings_of(STDIN_FILENO));
    const fs::path go = dir / ("go" + std::to_string(stops));
    while (!fs::exists(go)) usleep(20'000);
    tcsetpgrp(STDIN_FILENO, game);
    kill(-game, SIGCONT);
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  put_file(dir / "after", settings_of(STDIN_FILENO));
  put_file(dir / "status", WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                               : "exit " + std::to_string(WEXITSTATUS(status)));
  // Keeps the pane open until the terminal goes away.
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}

// Runs before main when this binary is started as the job shell.
const bool kIsJobShell = [] {
  if (const char* dir = std::getenv(kJobShellDir)) {
    std::_Exit(job_shell(dir, std::getenv(kJobShellNohup) != nullptr));
  }
  return false;
}();

// ---------------------------------------------------------------------------------------
// The test's side.

// Processes of a process group, or the process itself, still there.
bool process_left(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) == 0) return true;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    fields >> state >> ppid >> pgrp;
    if (pgrp == pid) return true;
  }
  return false;
}

// One tmux server of the case's own with one pane running the job shell.
class Pane : public cooldad::TmuxServer {
 public:
  Pane(const std::string& name, int cols, int rows, bool nohup = false)
      : TmuxServer("cooldad-exit-" + name) {
    if (dir().empty()) return;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string program = "env TERM=tmux-256color SDL_AUDIODRIVER=dummy ";
    program += std::string(kJobShellDir) + "='" + dir().string() + "' ";
    if (nohup) program += std::string(kJobShellNohup) + "=1 ";
    program += "'" + self + "'";
    tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " \"" +
         program + "\"");
    const std::string pid = display("#{pane_pid}");
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) {
      shell_ = std::stoi(pid);
    }
  }

  void keys(const std::string& keys) const { tmux("send-keys " + keys); }
  void touch(const std::string& name) const { std::ofstream(dir() / name).close(); }
  [[nodiscard]] pid_t game() const {
    const std::string pid = file("pid");
    return pid.empty() ? -1 : std::stoi(pid);
  }
  [[nodiscard]] pid_t shell() const { return shell_; }
  [[nodiscard]] bool finished() const { return has("status"); }

 private:
  pid_t shell_ = -1;
};

// One row of the matrix.
struct Row {
  std::string name;
  std::string want_status;  // "exit N" or "signal N"
  std::string status;
  bool terminal_checked = true;  // false when the terminal is gone at the end
  bool settings_same = false;
  bool main_screen = false;  // the alternate screen left
  bool cursor_shown = false;
  bool nothing_left = false;
  bool needs_redraw = false;
  bool redrawn = false;
  bool carried_on = false;
  double seconds = 0;
  std::string problem;  // the first step that did not happen
};

// Sends F1 (a key the line editor ignores) to end the title's pauses early, until `text`
// shows.
bool hurry_until(const Pane& p, const std::string& text) {
  return eventually(
      [&] {
        if (p.shows(text)) return true;
        p.keys("F1");
        return false;
      },
      60);
}

const std::string kQuestion = "    (D) neither cool nor dad";
const std::string kTitleEnd = " Please insert Disk 2 into Drive b:";
const std::string kNextNode = "Fuck yeah it's cool dads time.";
const std::string kHitAnyKey = "Hit any key to return to system";

// Break at a read, then the key "Hit any key" asks for.
bool break_out(const Pane& p, Row& row) {
  p.keys("C-c");
  if (!eventually([&] { return p.shows("*Break*") && p.shows(kHitAnyKey); })) {
    row.problem = "no *Break* and " + kHitAnyKey;
    return false;
  }
  p.keys("x");
  return true;
}

// Waits for the game's end and checks what it left: status, settings, screen, cursor,
// processes.
void finish(Pane& p, Row& row, bool terminal_open = true) {
  if (!eventually([&] { return p.finished(); })) {
    if (row.problem.empty()) row.problem = "the game did not end";
    return;
  }
  row.status = p.file("status");
  if (p.file("stderr").find("internal error") != std::string::npos) {
    row.problem = "stderr: " + p.file("stderr");
  }
  const pid_t game = p.game();
  row.nothing_left = eventually([&] { return !process_left(game); }, 5);
  if (terminal_open) {
    row.settings_same = !p.file("before").empty() && p.file("before") == p.file("after");
    const std::string flags = p.display("#{alternate_on} #{cursor_flag}");
    row.main_screen = flags.size() == 3 && flags[0] == '0';
    row.cursor_shown = flags.size() == 3 && flags[2] == '1';
    p.close_terminal();
  }
  // The shell goes with the terminal.
  row.nothing_left =
      row.nothing_left && p.shell() > 0 && eventually([&] { return !process_left(p.shell()); }, 5);
}

// A resize below 80x43 and back: the notice, then the screen as it was.
void shrink_and_grow(const Pane& p, Row& row, const std::string& before) {
  p.tmux("resize-window -x 70 -y 30");
  if (!eventually([&] { return p.shows("Please make this terminal at least 80x43"); })) {
    row.problem = "no notice at 70x30";
    return;
  }
  p.tmux("resize-window -x 80 -y 43");
  row.redrawn = eventually([&] { return p.cells() == before; }, 5);
  if (!row.redrawn) row.problem = "not redrawn:\n" + p.text();
}

using Case = std::function<void(Row&)>;

struct Named {
  Row row;
  Case run;
};

std::vector<Named> cases() {
  std::vector<Named> all;
  all.push_back({{"normal end", "exit 0"}, [](Row& row) {
                   Pane p("end", 80, 43);
                   if (!hurry_until(p, kQuestion)) return void(row.problem = "no first question");
                   // a cool dad, divorced, unnecessarily hostile; then the end screen's line
                   p.keys("a Enter c Enter b Enter");
                   if (!eventually([&] { return p.shows("redundant"); }, 60)) {
                     return void(row.problem = "no end screen:\n" + p.text());
                   }
                   if (!p.shows(cooldad::end_line_of("ending_javascript"))) {
                     return void(row.problem = "no ending title:\n" + p.text());
                   }
                   p.keys("Enter");
                   finish(p, row);
                 }});
  all.push_back({{"Break (Ctrl+C) in a read", "exit 130"}, [](Row& row) {
                   Pane p("break", 80, 43);
                   if (!hurry_until(p, kQuestion)) return void(row.problem = "no first question");
                   if (break_out(p, row)) finish(p, row);
                 }});
  all.push_back({{"Break (Ctrl+C) in a pause", "exit 130"}, [](Row& row) {
                   Pane p("breakpause", 80, 43);
                   if (!eventually([&] { return p.shows("ITS QUORVAN 2017"); })) {
                     return void(row.problem = "no title");
                   }
                   if (break_out(p, row)) finish(p, row);
                 }});
  all.push_back(
      {{"terminal too small (70x30)", "exit 1"}, [](Row& row) {
         Pane p("small", 70, 30);
         if (!eventually([&] { return p.shows("Illegal function call") && p.shows(kHitAnyKey); })) {
           return void(row.problem = "no Illegal function call:\n" + p.text());
         }
         p.keys("x");
         finish(p, row);
         // Once the terminal is back, one line says why (before any line about sound).
         const std::string want =
             "cooldad: the game needs a terminal of at least 80x43; this one is 70x30 (cooldad "
             "--wait-for-size waits until it is made larger; cooldad --plain plays in any size)\n";
         if (row.problem.empty() && p.file("stderr").rfind(want, 0) != 0) {
           row.problem = "stderr: " + p.file("stderr");
         }
       }});
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    all.push_back({{std::string(strsignal(sig)) + " in a read", "signal " + std::to_string(sig)},
                   [sig](Row& row) {
                     Pane p("sig" + std::to_string(sig), 80, 43);
                     if (!hurry_until(p, kQuestion)) {
                       return void(row.problem = "no first question");
                     }
                     kill(p.game(), sig);
                     finish(p, row);
                   }});
  }
  all.push_back({{"terminal closed in a read (end of file)", "exit 1"}, [](Row& row) {
                   Pane p("eof", 80, 43, true);
                   if (!hurry_until(p, kQuestion)) return void(row.problem = "no first question");
                   row.terminal_checked = false;
                   const auto closed = Clock::now();
                   p.close_terminal();
                   // How soon the game notices: the row's time is from the close to its end.
                   if (eventually([&] { return p.finished(); })) {
                     row.seconds = std::chrono::duration<double>(Clock::now() - closed).count();
                   }
                   finish(p, row, false);
                 }});
  all.push_back({{"Ctrl+Z in a read, then resume", "exit 130"}, [](Row& row) {
                   Pane p("suspend", 80, 43);
                   row.needs_redraw = true;
                   if (!hurry_until(p, kQuestion)) return void(row.problem = "no first question");
                   p.keys("ab");
                   if (!eventually([&] { return p.shows("? ab"); })) {
                     return void(row.problem = "no typed text");
                   }
                   const std::string before = p.cells();
                   const std::string cursor = p.display("#{cursor_x} #{cursor_y}");
                   p.keys("C-z");
                   if (!eventually([&] { return p.has("stopped1"); })) {
                     return void(row.problem = "not stopped");
                   }
                   const std::string flags = p.display("#{alternate_on} #{cursor_flag}");
                   if (p.file("stopped1") != p.file("before") || flags != "0 1") {
                     return void(row.problem = "terminal not given back while stopped: " + flags);
                   }
                   p.touch("go1");
                   row.redrawn = eventually([&] { return p.cells() == before; }, 5) &&
                                 p.display("#{cursor_x} #{cursor_y}") == cursor;
                   if (!row.redrawn) return void(row.problem = "not redrawn:\n" + p.text());
                   p.keys("BSpace BSpace a Enter");
                   row.carried_on = eventually([&] { return p.shows(kNextNode); });
                   if (break_out(p, row)) finish(p, row);
                 }});
  all.push_back({{"resize to 70x30 and back in a pause", "exit 130"}, [](Row& row) {
                   Pane p("resizepause", 80, 43);
                   row.needs_redraw = true;
                   // Four pauses of 2 seconds and two short tones follow the title's last line.
                   if (!eventually([&] { return p.shows(kTitleEnd); }, 60)) {
                     return void(row.problem = "no title");
                   }
                   const std::string before = p.cells();
                   shrink_and_grow(p, row, before);
                   if (!row.redrawn) return;
                   row.carried_on = hurry_until(p, kQuestion);
                   if (break_out(p, row)) finish(p, row);
                 }});
  all.push_back({{"resize to 70x30 and back in a read", "exit 130"}, [](Row& row) {
                   Pane p("resizeread", 80, 43);
                   row.needs_redraw = true;
                   if (!hurry_until(p, kQuestion)) return void(row.problem = "no first question");
                   p.keys("ab");
                   if (!eventually([&] { return p.shows("? ab"); })) {
                     return void(row.problem = "no typed text");
                   }
                   const std::string before = p.cells();
                   const std::string cursor = p.display("#{cursor_x} #{cursor_y} #{cursor_flag}");
                   shrink_and_grow(p, row, before);
                   if (!row.redrawn) return;
                   if (p.display("#{cursor_x} #{cursor_y} #{cursor_flag}") != cursor) {
                     row.redrawn = false;
                     return void(row.problem = "cursor not back after the typed text");
                   }
                   p.keys("BSpace BSpace a Enter");
                   row.carried_on = eventually([&] { return p.shows(kNextNode); });
                   if (break_out(p, row)) finish(p, row);
                 }});
  return all;
}

std::string yes_no(bool b) {
  return b ? "yes" : "NO";
}

TEST(ExitPaths, EveryWayOutGivesTheTerminalBackAndLeavesNothingRunning) {
  if (command_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  std::vector<Named> all = cases();
  std::vector<std::thread> threads;
  threads.reserve(all.size());
  for (Named& c : all) {
    threads.emplace_back([&c] {
      const auto start = Clock::now();
      c.run(c.row);
      if (c.row.seconds == 0) {
        c.row.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      }
    });
  }
  for (std::thread& t : threads) t.join();

  std::printf("%-40s %-10s %-8s %-6s %-6s %-6s %-8s %7s\n", "case", "status", "settings", "screen",
              "cursor", "procs", "redrawn", "seconds");
  for (const Named& c : all) {
    const Row& r = c.row;
    const auto terminal = [&](bool b) { return r.terminal_checked ? yes_no(b) : "n/a"; };
    std::printf("%-40s %-10s %-8s %-6s %-6s %-6s %-8s %7.1f\n", r.name.c_str(),
                r.status.empty() ? "-" : r.status.c_str(), terminal(r.settings_same).c_str(),
                terminal(r.main_screen).c_str(), terminal(r.cursor_shown).c_str(),
                yes_no(r.nothing_left).c_str(),
                r.needs_redraw ? (yes_no(r.redrawn) + "/" + yes_no(r.carried_on)).c_str() : "-",
                r.seconds);
  }
  for (const Named& c : all) {
    const Row& r = c.row;
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.status, r.want_status);
    EXPECT_TRUE(r.nothing_left);
    if (r.terminal_checked) {
      EXPECT_TRUE(r.settings_same);
      EXPECT_TRUE(r.main_screen);
      EXPECT_TRUE(r.cursor_shown);
    }
    if (r.needs_redraw) {
      EXPECT_TRUE(r.redrawn);
      EXPECT_TRUE(r.carried_on);
    }
  }
}

}  // namespace
