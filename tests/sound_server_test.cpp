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
#include "tmux_server.h"

namespace {

using cooldad::command_output;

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

class SoundServer : public testing::Test, public cooldad::TmuxServer {
 protected:
  SoundServer() : TmuxServer("cooldad-sound") {}
  void SetUp() override {
    if (command_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir().empty());
    const std::string why = server_.start();
    if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
  }
  // The game goes before its sound server.
  void TearDown() override { close_terminal(); }

  [[nodiscard]] std::string server() const { return server_.address(); }
  // The game in an 80x43 pane; its pid, stderr and exit status go to files. Under the leak
  // checker, what a device thread left waiting on the stopped server holds at exit is not
  // a leak: the game leaves that thread behind on purpose.
  void start_game() {
    std::ofstream script(dir() / "pane.sh");
    script << "cd '" << dir().string() << "'\n"
           << "sh -c 'echo $$ > pid; exec env " << server_.env()
           << " TERM=tmux-256color ASAN_OPTIONS=detect_leaks=0 " << COOLDAD_BINARY
           << " 2> stderr'\necho $? > status.part && mv status.part status\nexec sleep 600\n";
    script.close();
    tmux("new-session -d -x 80 -y 43 'sh " + (dir() / "pane.sh").string() + "'");
  }
  [[nodiscard]] bool finished() const { return has("status"); }
  [[nodiscard]] std::string status() const {
    std::string s = file("status");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  [[nodiscard]] pid_t game() const { return static_cast<pid_t>(std::stoi(file("pid"))); }
  [[nodiscard]] std::string stderr_text() const { return file("stderr"); }
  // The terminal as the shell had it: main screen, cursor shown.
  void expect_given_back() const { EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1"); }
  // F1 (ignored by the line editor) ends the title's pauses early.
  [[nodiscard]] bool hurry_until(const std::string& text) const {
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
};

const std::string kFirstLine = "GET READY MOTHERFUCKERS";
const std::string kQuestion = "    (D) neither cool nor dad";

TEST_F(SoundServer, StoppedAtStartHoldsUpNeitherTheFirstFrameNorBreakNorTheExit) {
  stop_server();
  start_game();
  const auto first_frame = within(10, [&] { return shows(kFirstLine); });
  ASSERT_TRUE(first_frame) << text();
  EXPECT_LT(*first_frame, 1.0);
  tmux("send-keys C-c");
  const auto broke =
      within(10, [&] { return shows("*Break*") && shows("Hit any key to return to system"); });
  ASSERT_TRUE(broke) << text();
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
    ASSERT_TRUE(within(60, [&] { return shows("redundant"); })) << text();
  }
  // The end screen's tunes, or the title's last tones, still sound: the device is open.
  stop_server();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (signal) {
    kill(game(), SIGTERM);
  } else {
    // The last line is read once the tunes are nearly over.
    ASSERT_TRUE(within(30, [&] { return shows("redundant.\n?"); })) << text();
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
