// The game in a real pseudo-terminal (a tmux server of the test's own) with a sound server
// of the test's own (PulseAudio with a null sink) that stops answering (SIGSTOP): at start,
// and in the middle of a game. Neither the first frame, nor Break, nor the exit waits for it.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "sound_server_support.h"

namespace {

using cooldad::command_output;
using cooldad::read_file;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls until `done` holds or `limit` has passed; returns how long it took, or nothing.
std::optional<double> within(double limit, const std::function<bool()>& done) {
  const auto start = Clock::now();
  for (;;) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (done()) return seconds;
    if (seconds > limit) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class SoundServer : public testing::Test {
 protected:
  void SetUp() override {
    if (command_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    const std::string why = server_.start();
    if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    dir_ = server_.dir();
  }
  void TearDown() override {
    if (pane_) tmux("kill-server");
  }

  [[nodiscard]] std::string server() const { return server_.address(); }
  std::string tmux(const std::string& args) {
    return command_output("tmux -S '" + (dir_ / "sock").string() + "' -f /dev/null " + args +
                          " 2>&1");
  }
  // The game in an 80x43 pane; its pid, stderr and exit status go to files. Under the leak
  // checker, what a device thread left waiting on the stopped server holds at exit is not
  // a leak: the game leaves that thread behind on purpose.
  void start_game() {
    std::ofstream script(dir_ / "pane.sh");
    script << "cd '" << dir_.string() << "'\n"
           << "sh -c 'echo $$ > pid; exec env " << server_.env()
           << " TERM=tmux-256color ASAN_OPTIONS=detect_leaks=0 " << COOLDAD_BINARY
           << " 2> stderr'\necho $? > status.part && mv status.part status\nexec sleep 600\n";
    script.close();
    tmux("new-session -d -x 80 -y 43 'sh " + (dir_ / "pane.sh").string() + "'");
    pane_ = true;
  }
  bool shows(const std::string& text) {
    return tmux("capture-pane -p").find(text) != std::string::npos;
  }
  [[nodiscard]] bool finished() const { return fs::exists(dir_ / "status"); }
  std::string status() {
    std::string s = read_file(dir_ / "status");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  pid_t game() { return static_cast<pid_t>(std::stoi(read_file(dir_ / "pid"))); }
  std::string stderr_text() { return read_file(dir_ / "stderr"); }
  // The terminal as the shell had it: main screen, cursor shown.
  void expect_given_back() {
    std::string flags = tmux("display -p '#{alternate_on} #{cursor_flag}'");
    EXPECT_EQ(flags, "0 1\n");
  }
  // F1 (ignored by the line editor) ends the title's pauses early.
  bool hurry_until(const std::string& text) {
    return within(60,
                  [&] {
                    if (shows(text)) return true;
                    tmux("send-keys F1");
                    return false;
                  })
        .has_value();
  }
  void stop_server() const { server_.stop(); }
  void stopped_mid_game(bool signal);

  cooldad::PrivateSoundServer server_;
  fs::path dir_;
  bool pane_ = false;
};

const std::string kFirstLine = "GET READY MOTHERFUCKERS";
const std::string kQuestion = "    (D) neither cool nor dad";

TEST_F(SoundServer, StoppedAtStartHoldsUpNeitherTheFirstFrameNorBreakNorTheExit) {
  stop_server();
  start_game();
  const auto first_frame = within(10, [&] { return shows(kFirstLine); });
  ASSERT_TRUE(first_frame) << tmux("capture-pane -p");
  EXPECT_LT(*first_frame, 1.0);
  tmux("send-keys C-c");
  const auto broke =
      within(10, [&] { return shows("*Break*") && shows("Hit any key to return to system"); });
  ASSERT_TRUE(broke) << tmux("capture-pane -p");
  EXPECT_LT(*broke, 1.0);
  tmux("send-keys x");
  const auto ended = within(10, [&] { return finished(); });
  ASSERT_TRUE(ended);
  std::printf("first frame %.3f s, Break %.3f s, exit %.3f s after the key\n", *first_frame, *broke,
              *ended);
  EXPECT_LT(*ended, 1.0);
  EXPECT_EQ(status(), "130");
  EXPECT_EQ(stderr_text(),
            "cooldad: played without sound: the sound server at " + server() + " did not answer\n");
  expect_given_back();
}

// Stops the server while the device is open, then ends the game by SIGTERM in a read, or
// normally at the end screen.
void SoundServer::stopped_mid_game(bool signal) {
  start_game();
  ASSERT_TRUE(within(10, [&] { return shows(kFirstLine); }));
  if (signal) {
    ASSERT_TRUE(hurry_until(kQuestion));
  } else {
    ASSERT_TRUE(hurry_until(kQuestion));
    tmux("send-keys a Enter c Enter b Enter");  // to an ending and the end screen's tunes
    ASSERT_TRUE(within(60, [&] { return shows("redundant"); })) << tmux("capture-pane -p");
  }
  // The end screen's tunes, or the title's last tones, still sound: the device is open.
  stop_server();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (signal) {
    kill(game(), SIGTERM);
  } else {
    // The last line is read once the tunes are nearly over.
    ASSERT_TRUE(within(30, [&] { return shows("redundant.\n?"); })) << tmux("capture-pane -p");
    tmux("send-keys Enter");
  }
  const auto ended = within(10, [&] { return finished(); });
  ASSERT_TRUE(ended);
  std::printf("exit %.3f s after the %s\n", *ended, signal ? "signal" : "last Enter");
  EXPECT_LT(*ended, 1.0);
  EXPECT_EQ(status(), signal ? "143" : "0");
  expect_given_back();
}

TEST_F(SoundServer, StoppedMidGameHoldsUpNeitherASignalNorTheExit) {
  stopped_mid_game(true);
}

TEST_F(SoundServer, StoppedMidGameHoldsUpNeitherTheEndScreenNorTheExit) {
  stopped_mid_game(false);
}

}  // namespace
