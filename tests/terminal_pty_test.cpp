// The terminal backend in a real pseudo-terminal: a tmux server of the test's own runs
// the terminal probe, and what the pane shows is compared with the probe's screen model.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/terminal/terminal_colors.h"
#include "console/console.h"
#include "process_support.h"
#include "sim/sim_platform.h"
#include "terminal_probe/probe_scenes.h"
#include "tmux_server.h"

namespace cooldad {
namespace {

using cooldad::command_output;
using cooldad::eventually;
using cooldad::read_file;

namespace fs = std::filesystem;

constexpr const char* kForegroundJob = "COOLDAD_FOREGROUND_JOB";  // the probe's log file

// A launcher in the pane: starts the probe in a foreground process group of its own, as a
// job-control shell does (so that a stop can take effect), but never takes the terminal
// back when the probe stops.
int foreground_job(const char* log) {
  for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_IGN);
  alarm(300);  // never left behind, whatever happens to the test
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execl(COOLDAD_TERMINAL_PROBE, COOLDAD_TERMINAL_PROBE, log, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs before main when this binary is started as the launcher.
const bool kIsForegroundJob = [] {
  if (const char* log = std::getenv(kForegroundJob)) std::_Exit(foreground_job(log));
  return false;
}();

// One cell as the pane shows it.
struct Shown {
  char ch = ' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
};

// Reads `capture-pane -p -e -N`: text with SGR sequences whose state runs on across lines.
std::vector<std::vector<Shown>> parse_capture(const std::string& capture) {
  std::vector<std::vector<Shown>> rows(1);
  Shown pen;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    const char c = capture[i];
    if (c == '\n') {
      rows.emplace_back();
    } else if (c == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t end = capture.find('m', i);
      std::vector<int> params;
      std::stringstream list(capture.substr(i + 2, end - i - 2));
      for (std::string part; std::getline(list, part, ';');) {
        params.push_back(part.empty() ? 0 : std::stoi(part));
      }
      if (params.empty()) params.push_back(0);
      for (std::size_t p = 0; p < params.size(); ++p) {
        const int n = params[p];
        if (n == 0) pen = Shown{};
        if (n == 1) pen.bold = true;
        if (n == 22) pen.bold = false;
        if (n >= 30 && n <= 37) pen.fg = n - 30;
        if (n >= 90 && n <= 97) pen.fg = n - 90 + 8;
        if (n == 39) pen.fg = -1;
        if (n >= 40 && n <= 47) pen.bg = n - 40;
        if (n >= 100 && n <= 107) pen.bg = n - 100 + 8;
        if (n == 49) pen.bg = -1;
        if ((n == 38 || n == 48) && p + 2 < params.size() && params[p + 1] == 5) {
          (n == 38 ? pen.fg : pen.bg) = params[p + 2];
          p += 2;
        }
      }
      i = end;
    } else {
      Shown cell = pen;
      cell.ch = c;
      rows.back().push_back(cell);
    }
  }
  return rows;
}

// The first differences between the pane and the model, or empty.
std::string differences(const std::string& capture, const Screen& model, int colors) {
  const auto rows = parse_capture(capture);
  std::string report;
  int count = 0;
  for (int r = 1; r <= model.rows; ++r) {
    for (int c = 1; c <= model.cols; ++c) {
      const Cell& want = model.at(r, c);
      const auto byte = static_cast<unsigned char>(want.ch);
      const char ch = byte >= 0x20 && byte < 0x7F ? want.ch : '?';
      const TermColor fg = term_color(want.fg, colors, false);
      const TermColor bg = term_color(want.bg, colors, true);
      Shown got;
      if (static_cast<std::size_t>(r - 1) < rows.size() &&
          static_cast<std::size_t>(c - 1) < rows[r - 1].size()) {
        got = rows[r - 1][c - 1];
      }
      if (got.ch == ch && got.fg == fg.index && got.bg == bg.index && got.bold == fg.bold) continue;
      if (++count > 5) return report + "...\n";
      report += "row " + std::to_string(r) + " col " + std::to_string(c) + ": want '" + ch + "' " +
                std::to_string(fg.index) + (fg.bold ? "+bold" : "") + "/" +
                std::to_string(bg.index) + ", got '" + got.ch + "' " + std::to_string(got.fg) +
                (got.bold ? "+bold" : "") + "/" + std::to_string(got.bg) + "\n";
    }
  }
  return report;
}

// A tmux server of our own with one pane.
class PtyTest : public ::testing::Test, public TmuxServer {
 protected:
  PtyTest() : TmuxServer("cooldad-pty") {}
  void SetUp() override {
    if (command_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir().empty());
  }

  // Runs `body` in a pane of cols x rows with the probe as "$PROBE"; the pane records the
  // terminal settings before and after in files and then stays open.
  void start(const std::string& body, int cols = 80, int rows = 43,
             const std::string& shell_name = "sh") {
    std::ofstream script(dir() / "pane.sh");
    script << "cd '" << dir().string() << "'\nPROBE='" << COOLDAD_TERMINAL_PROBE << "'\nGAME='"
           << COOLDAD_BINARY << "'\n"
           << "stty -g > before\n"
           << body << "\nstatus=$?\nstty -g > after\necho $status > status\nexec sleep 600\n";
    script.close();
    tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " '" +
         shell_name + " " + (dir() / "pane.sh").string() + "' \\; pipe-pane -o 'cat >> " +
         (dir() / "bytes").string() + "'");
  }

  std::string log() { return file("log"); }
  bool logged(const std::string& line) { return log().find(line + "\n") != std::string::npos; }
  std::string status() {
    std::string text = file("status");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  bool finished() { return has("status") && !status().empty(); }
  // Waits for the pane to show `model`; returns the differences left if it never does.
  std::string shows(const Screen& model, int colors) {
    std::string left;
    eventually([&] {
      left = differences(cells(), model, colors);
      return left.empty();
    });
    return left;
  }
  int probe_pid() {
    const std::string text = log();
    const std::size_t at = text.find(" pid ");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 5));
  }
  // The terminal as the user had it: settings, main screen, cursor shown, keypad mode off.
  void expect_given_back() {
    EXPECT_EQ(file("before"), file("after"));
    EXPECT_FALSE(file("before").empty());
    EXPECT_EQ(display("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"),
              "0 1 0 0");
  }
};

struct TermCase {
  const char* term;
  int colors;
};
void PrintTo(const TermCase& c, std::ostream* out) {
  *out << c.term;
}

class PtyScenes : public PtyTest, public ::testing::WithParamInterface<TermCase> {};

TEST_P(PtyScenes, ShowsEachScreenAsTheModelSaysAndGivesTheTerminalBack) {
  const TermCase& param = GetParam();
  start(std::string("TERM=") + param.term + " \"$PROBE\" log");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  EXPECT_EQ(shows(probe::probe_scene(1), param.colors), "");
  EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "1 0");

  tmux("send-keys n");
  ASSERT_TRUE(eventually([&] { return logged("shown 2"); })) << log();
  EXPECT_EQ(shows(probe::probe_scene(2), param.colors), "");
  EXPECT_EQ(display("#{cursor_x} #{cursor_y} #{cursor_flag}"), "2 13 1");

  tmux("send-keys n");
  ASSERT_TRUE(eventually([&] { return logged("shown 3"); })) << log();
  EXPECT_EQ(shows(probe::probe_scene(3), param.colors), "");
  // Column 81, just after the last column was written, shows on column 80.
  EXPECT_EQ(display("#{cursor_x} #{cursor_y} #{cursor_flag}"), "79 41 1");

  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  expect_given_back();
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyScenes,
                         ::testing::Values(TermCase{"tmux-256color", 256}, TermCase{"screen", 8}),
                         [](const auto& info) { return std::to_string(info.param.colors); });

TEST_F(PtyTest, ConsoleScreensAndLineEditingReachTheTerminal) {
  SimPlatform::Options options;
  options.size = {kRows, kCols};
  SimPlatform sim(options);
  Console expected(sim);
  probe::console_scene(expected);

  start("TERM=tmux-256color \"$PROBE\" log --console");
  ASSERT_TRUE(eventually([&] { return logged("shown scene"); })) << log();
  EXPECT_EQ(shows(expected.screen(), 256), "");
  EXPECT_EQ(display("#{cursor_flag}"), "0");

  // Overwrite mode: "Bpb", back two, "o" over the "p".
  tmux("send-keys x");
  tmux("send-keys -l Bpb");
  tmux("send-keys Left Left o Enter");
  ASSERT_TRUE(eventually([&] { return logged("shown answer"); })) << log();
  EXPECT_TRUE(logged("answer Bob")) << log();
  sim.answer("Bob");
  expected.read_answer("Name");
  EXPECT_EQ(shows(expected.screen(), 256), "");

  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  expect_given_back();
}

TEST_F(PtyTest, DecodesEditingKeysBreakAndEnterInAllTheirForms) {
  start("TERM=screen \"$PROBE\" log");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Left", "left"},   {"Right", "right"}, {"Home", "home"},        {"End", "end"},
      {"IC", "insert"},   {"DC", "del"},      {"BSpace", "backspace"}, {"C-h", "backspace"},
      {"Enter", "enter"}, {"C-j", "enter"},   {"KPEnter", "enter"},    {"Escape", "escape"},
      {"C-c", "brk"},     {"a", "char a"},    {"'~'", "char ~"},       {"F1", "other"},
      {"Up", "other"},    {"Tab", "other"},
  };
  std::string keys;
  std::string expected;
  for (const auto& [key, name] : cases) {
    keys += " " + key;
    expected += "key " + name + "\n";
  }
  tmux("send-keys" + keys + " q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(log().substr(log().find("shown 1\n") + 8), expected + "key char q\nexit 0\n");
}

class PtySignals : public PtyTest, public ::testing::WithParamInterface<int> {};

TEST_P(PtySignals, EndTheGameByTheSameSignalWithTheTerminalGivenBack) {
  const int sig = GetParam();
  start("TERM=tmux-256color \"$PROBE\" log --sound", 80, 43);
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  ASSERT_GT(probe_pid(), 0);
  kill(probe_pid(), sig);
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_TRUE(logged("signal " + std::to_string(sig))) << log();
  EXPECT_EQ(status(), std::to_string(128 + sig));
  expect_given_back();
}

INSTANTIATE_TEST_SUITE_P(Exits, PtySignals, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_F(PtyTest, ShrinkingBelowTheModeShowsANoticeAndGrowingBackRedraws) {
  start("TERM=tmux-256color \"$PROBE\" log");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  tmux("send-keys p");
  ASSERT_TRUE(eventually([&] { return logged("pausing"); })) << log();

  tmux("resize-window -x 70 -y 30");
  EXPECT_TRUE(eventually([&] {
    const std::string screen = text();
    return screen.find("Please make this terminal at least 80x43") != std::string::npos &&
           screen.find("(it is 70x30 now)") != std::string::npos;
  })) << text();

  tmux("resize-window -x 90 -y 45");
  EXPECT_EQ(shows(probe::probe_scene(1), 256), "");
  // Beyond the model (shown at the top left) nothing but blanks in the terminal's own colours.
  const auto rows = parse_capture(cells());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = r < kRows ? kCols : 0; c < rows[r].size(); ++c) {
      EXPECT_TRUE(rows[r][c].ch == ' ' && rows[r][c].bg == -1)
          << "row " << r + 1 << " col " << c + 1;
    }
  }

  // The pause went on all along and a key still ends it.
  EXPECT_FALSE(logged("paused"));
  tmux("send-keys x");
  EXPECT_TRUE(eventually([&] { return logged("paused"); })) << log();
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
}

TEST_F(PtyTest, TooSmallAtStartAsksTheTerminalToGrowThenRefuses) {
  start("TERM=tmux-256color \"$PROBE\" log", 70, 30);
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "1");
  EXPECT_TRUE(logged("too small")) << log();
  EXPECT_NE(file("bytes").find("\033[8;43;80t"), std::string::npos);
  // It did not grow: there is no size of the game's to give back.
  EXPECT_EQ(file("bytes").find("\033[8;30;70t"), std::string::npos);
  expect_given_back();
}

// The bytes sent to the terminal from the first `from` on.
std::string after(const std::string& bytes, const std::string& from) {
  const std::size_t at = bytes.find(from);
  return at == std::string::npos ? std::string() : bytes.substr(at + from.size());
}

TEST_F(PtyTest, ASizeTheGameAskedForIsGivenBackAtTheExit) {
  start("TERM=tmux-256color \"$PROBE\" log", 70, 30);
  const std::string request = "\033[8;43;80t";
  ASSERT_TRUE(eventually([&] { return file("bytes").find(request) != std::string::npos; }));
  tmux("resize-window -x 80 -y 43");  // as a terminal that obeys
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  // Once the game's screen is left, the size before the request.
  const std::string left = after(after(file("bytes"), request), "\033[?1049l");
  EXPECT_NE(left.find("\033[8;30;70t"), std::string::npos) << left;
  expect_given_back();
}

// Konsole takes the request and reports the size asked for, but its window stays as it was.
TEST_F(PtyTest, KonsoleIsNotAskedToGrow) {
  start("KONSOLE_VERSION=230805 TERM=tmux-256color \"$PROBE\" log", 70, 30);
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "1");
  EXPECT_TRUE(logged("too small")) << log();
  EXPECT_FALSE(std::regex_search(file("bytes"), std::regex("\033\\[8;[0-9]+;[0-9]+t")));
}

TEST_F(PtyTest, APastedLineIsTakenAsTypedAndPasteModeIsLeftAtTheExit) {
  start("TERM=tmux-256color \"$PROBE\" log --console");
  ASSERT_TRUE(eventually([&] { return logged("shown scene"); })) << log();
  tmux("send-keys x");
  // tmux puts the markers around a paste only while the program has asked for them.
  // A character beyond ASCII shows as in plain text: a '?' for each of its bytes.
  std::ofstream(dir() / "paste") << "pasted \u00e9 line\nmore";
  tmux("load-buffer -b line '" + (dir() / "paste").string() + "' \\; paste-buffer -p -d -b line");
  ASSERT_TRUE(eventually([&] { return logged("shown answer"); })) << log();
  EXPECT_TRUE(logged("answer pasted \u00e9 line")) << log();
  EXPECT_TRUE(TmuxServer::shows("pasted ?? line")) << text();
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  const std::string bytes = file("bytes");
  EXPECT_NE(bytes.find("\033[?2004h"), std::string::npos);
  EXPECT_NE(after(bytes, "\033[?1049l").find("\033[?2004l"), std::string::npos);
  EXPECT_GT(bytes.rfind("\033[?2004l"), bytes.rfind("\033[?2004h"));
}

TEST_F(PtyTest, SuspendGivesTheTerminalBackAndResumeRedrawsTheScreen) {
  // A job-control shell: the probe runs in a foreground process group of its own.
  start(
      "set -m\nTERM=tmux-256color \"$PROBE\" log\necho $? > stopped\nstty -g > during\n"
      "while [ ! -e go ]; do sleep 0.05; done\nfg > /dev/null",
      80, 43, "bash");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  tmux("send-keys C-z");
  // The shell creates the file before stty has written into it.
  ASSERT_TRUE(eventually([&] {
    const std::string during = file("during");
    return !during.empty() && during.back() == '\n';
  })) << log();
  EXPECT_EQ(file("stopped"), "148\n");  // stopped by SIGTSTP
  EXPECT_EQ(file("before"), file("during"));
  EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1");

  std::ofstream(dir() / "go").close();
  EXPECT_EQ(shows(probe::probe_scene(1), 256), "");
  EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "1 0");
  tmux("send-keys n");
  EXPECT_TRUE(eventually([&] { return logged("shown 2"); })) << log();
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  expect_given_back();
}

// A launcher sends a stop and then a continue, back to back or a fraction of a millisecond
// later, while the game is still giving the terminal back: the continue wins, and the
// probe goes on to take the next key. The system itself leaves a window of a few
// microseconds, while the game raises the stop, in which a continue sent from outside is
// discarded (sending a stop drops pending continues), so a few losses are tolerated; a
// stop path that loses the continues coming while it runs loses a fifth of them or more.
TEST_F(PtyTest, ContinueRightAfterAStopNeverLeavesTheGameStopped) {
  start(std::string(kForegroundJob) + "=log TERM=tmux-256color '" +
        fs::read_symlink("/proc/self/exe").string() + "'");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  const pid_t probe = probe_pid();
  ASSERT_GT(probe, 0);
  const auto keys_taken = [&] {
    const std::string text = log();
    int count = 0;
    for (std::size_t at = text.find("key char x\n"); at != std::string::npos;
         at = text.find("key char x\n", at + 1)) {
      ++count;
    }
    return count;
  };
  const auto stopped = [&] {
    const std::string stat = read_file("/proc/" + std::to_string(probe) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
  };
  using Clock = std::chrono::steady_clock;
  constexpr std::array<int, 5> kGapsUs = {0, 100, 150, 200, 300};
  std::string lost;
  int losses = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const auto gap = std::chrono::microseconds(kGapsUs[attempt % kGapsUs.size()]);
    const auto sent = Clock::now();
    kill(probe, SIGTSTP);
    while (Clock::now() - sent < gap) {
    }
    kill(probe, SIGCONT);
    const auto apart =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
    tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return keys_taken() == attempt || stopped(); })) << log();
    if (keys_taken() == attempt) continue;
    // Left stopped: note it, and continue it as a user would with fg.
    ++losses;
    lost +=
        "attempt " + std::to_string(attempt) + ": signals " + std::to_string(apart) + " us apart\n";
    kill(probe, SIGCONT);
    ASSERT_TRUE(eventually([&] { return keys_taken() == attempt; })) << log();
  }
  std::printf("continues lost: %d of 100\n%s", losses, lost.c_str());
  EXPECT_LE(losses, 10) << lost;
  EXPECT_EQ(shows(probe::probe_scene(1), 256), "");
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
  expect_given_back();
}

// Sequences that ncurses does not decode under the TERM given, typed between the letters
// of an answer; the letters and the pasted text are all that arrive, and mouse reporting
// is never turned on.
class PtyStrayInput : public PtyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PtyStrayInput, EscapeSequencesInAReadLeaveTheAnswerAsTyped) {
  struct Stray {
    const char* name;
    const char* hex;  // for tmux send-keys -H
  };
  const std::vector<Stray> strays = {
      {"PageUp", "1b 5b 35 7e"},
      {"F6", "1b 5b 31 37 7e"},
      {"Ctrl+Left", "1b 5b 31 3b 35 44"},
      {"Shift+F1 (SS3)", "1b 4f 32 50"},
      {"X10 mouse report", "1b 5b 4d 20 21 21"},
      {"SGR mouse press", "1b 5b 3c 30 3b 31 30 3b 35 4d"},
      {"SGR mouse release", "1b 5b 3c 30 3b 31 30 3b 35 6d"},
      {"pasted text", "1b 5b 32 30 30 7e 70 61 73 74 65 1b 5b 32 30 31 7e"},
  };
  start(std::string("TERM=") + GetParam() + " \"$PROBE\" log --console");
  ASSERT_TRUE(eventually([&] { return logged("shown scene"); })) << log();
  EXPECT_EQ(display("#{mouse_any_flag}"), "0");
  // Esc alone still erases what was typed before it.
  tmux("send-keys x");
  tmux("send-keys -l zz");
  tmux("send-keys Escape");
  std::string want;
  for (std::size_t i = 0; i < strays.size(); ++i) {
    const std::string letter(1, static_cast<char>('a' + i));
    tmux("send-keys -l " + letter);
    tmux(std::string("send-keys -H ") + strays[i].hex);
    want += letter;
  }
  tmux("send-keys Enter");
  ASSERT_TRUE(eventually([&] { return logged("shown answer"); })) << log();
  const std::string text = log();
  const std::size_t at = text.find("answer ");
  const std::string answer = text.substr(at + 7, text.find('\n', at) - at - 7);
  std::string legend;
  for (std::size_t i = 0; i < strays.size(); ++i) {
    legend += std::string(1, static_cast<char>('a' + i)) + " then " + strays[i].name + "\n";
  }
  EXPECT_EQ(answer, "abcdefghpaste") << legend;
  EXPECT_EQ(display("#{mouse_any_flag}"), "0");
  tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return finished(); })) << log();
  EXPECT_EQ(status(), "0");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyStrayInput,
                         ::testing::Values("vt100", "xterm-256color", "tmux-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(PtyTest, TerminalWithoutCursorAddressingIsRefusedUntouched) {
  start("TERM=dumb \"$GAME\" 2> err");
  ASSERT_TRUE(eventually([&] { return finished(); }));
  EXPECT_EQ(status(), "1");
  EXPECT_EQ(file("err"),
            "cooldad: cannot drive this terminal (TERM=dumb): it has no cursor addressing and no "
            "screen clear; cooldad --plain plays on any terminal\n");
  EXPECT_EQ(file("bytes"), "");
  EXPECT_EQ(file("before"), file("after"));
}

TEST_F(PtyTest, ClosedTerminalEndsTheReadInsteadOfSpinning) {
  start("trap '' HUP\nTERM=tmux-256color \"$PROBE\" log");
  ASSERT_TRUE(eventually([&] { return logged("shown 1"); })) << log();
  close_terminal();
  EXPECT_TRUE(eventually([&] { return logged("exit 3"); })) << log();
  EXPECT_EQ(log().substr(log().find("shown 1\n") + 8), "key closed\nexit 3\n");
  // The pane's shell outlives its terminal here: its last files are written before the
  // scratch directory goes.
  EXPECT_TRUE(eventually([&] { return finished(); }));
}

TEST(TerminalRefusal, NotATerminalIsRefusedWithOneLine) {
  const std::string output = command_output(std::string("'") + COOLDAD_TERMINAL_PROBE +
                                            "' /dev/null < /dev/null 2>&1; echo $?");
  EXPECT_EQ(output,
            "cooldad: needs a terminal (at least 80x43) on standard input and output; neither is "
            "one; cooldad --plain plays without one\n1\n");
}

}  // namespace
}  // namespace cooldad
