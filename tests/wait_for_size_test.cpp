// Waiting for a terminal large enough: the choice made, the message and how it follows
// resizes, first on a scripted platform, then in a real pseudo-terminal with the game itself.
#include "game/wait_for_size.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "game/run.h"
#include "process_support.h"
#include "sim/play.h"
#include "sim/sim_platform.h"
#include "tmux_server.h"

namespace cooldad {
namespace {

constexpr TermSize kNeed{43, 80};
constexpr TermSize kMenuTerminal{24, 80};

// A terminal that takes scripted keys and resizes, one at a time, each time it is waited on.
// Asked to grow, it grows as far as `grows_to` allows, or `then_to` from the second request on
// (a window zoomed out meanwhile).
class ScriptedTerminal final : public Platform {
 public:
  using Event = std::variant<Key, TermSize>;
  ScriptedTerminal(TermSize size, TermSize grows_to, std::vector<Event> events,
                   std::optional<TermSize> then_to = std::nullopt)
      : size_(size),
        grows_to_(grows_to),
        then_to_(then_to.value_or(grows_to)),
        events_(events.begin(), events.end()) {}

  Nanos now() override { return 0; }
  void wait(std::optional<Nanos> /*deadline*/) override { ADD_FAILURE() << "wait() used"; }
  void wait_for_key_or_resize(TermSize seen, std::optional<Nanos> /*deadline*/) override {
    EXPECT_EQ(seen, size_) << "waited without the current size shown";
    ASSERT_FALSE(events_.empty()) << "waited again after the script ended";
    const Event event = events_.front();
    events_.pop_front();
    if (const Key* key = std::get_if<Key>(&event)) {
      keys_.push_back(*key);
    } else {
      size_ = std::get<TermSize>(event);
    }
  }
  std::optional<Key> next_key() override {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void present(const Screen& screen) override { shown.push_back(screen); }
  TermSize size() override { return size_; }
  bool request_size(TermSize want) override {
    const TermSize limit = requests_++ == 0 ? grows_to_ : then_to_;
    size_ = {std::max(size_.rows, std::min(want.rows, limit.rows)),
             std::max(size_.cols, std::min(want.cols, limit.cols))};
    return size_.rows >= want.rows && size_.cols >= want.cols;
  }
  int seconds_since_midnight() override { return 0; }
  void restore() override {}

  std::vector<Screen> shown;
  [[nodiscard]] bool script_used() const { return events_.empty(); }

 private:
  TermSize size_;
  TermSize grows_to_;
  TermSize then_to_;
  int requests_ = 0;
  std::deque<Event> events_;
  std::deque<Key> keys_;
};

constexpr TermSize kNoGrowth{};
constexpr TermSize kGrowsFully{kMaxRows, 200};

// The message as one line: the wrapping undone.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

TEST(WaitForSize, EndsWithTheChoiceMade) {
  using Event = ScriptedTerminal::Event;
  const Key other{KeyKind::other};
  const struct {
    const char* name;
    TermSize size;
    TermSize grows_to;
    std::vector<Event> events;
    SizeChoice want;
    std::size_t screens;  // messages presented
    std::optional<TermSize> then_to;
  } cases[] = {
      {"large enough already", {50, 100}, kNoGrowth, {}, SizeChoice::play, 0},
      {"grows when asked", kMenuTerminal, kGrowsFully, {}, SizeChoice::play, 0},
      {"P", kMenuTerminal, kNoGrowth, {Key::chr('P')}, SizeChoice::plain, 1},
      {"p", kMenuTerminal, kNoGrowth, {Key::chr('p')}, SizeChoice::plain, 1},
      {"q", kMenuTerminal, kNoGrowth, {Key::chr('q')}, SizeChoice::quit, 1},
      {"Q", kMenuTerminal, kNoGrowth, {Key::chr('Q')}, SizeChoice::quit, 1},
      {"Ctrl+C", kMenuTerminal, kNoGrowth, {Key{KeyKind::brk}}, SizeChoice::brk, 1},
      {"keyboard gone", kMenuTerminal, kNoGrowth, {Key{KeyKind::closed}}, SizeChoice::closed, 1},
      {"other keys ignored",
       kMenuTerminal,
       kNoGrowth,
       {Key::chr('x'), Key{KeyKind::enter}, other, Key{KeyKind::escape}, Key::chr('q')},
       SizeChoice::quit,
       1},
      {"made 80x43", kMenuTerminal, kNoGrowth, {TermSize{43, 80}}, SizeChoice::play, 1},
      {"one resize too small, then large",
       kMenuTerminal,
       kNoGrowth,
       {TermSize{30, 70}, TermSize{43, 79}, TermSize{60, 120}},
       SizeChoice::play,
       3},
      {"grows in one direction only, then P",
       kMenuTerminal,
       kNoGrowth,
       {TermSize{24, 200}, Key::chr('P')},
       SizeChoice::plain,
       2},
      {"grows part of the way when asked, then q",
       kMenuTerminal,
       {33, 80},
       {Key::chr('q')},
       SizeChoice::quit,
       1},
      {"zoomed out, Enter asks again",
       kMenuTerminal,
       {33, 80},
       {Key{KeyKind::enter}},
       SizeChoice::play,
       1,
       kNeed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal(c.size, c.grows_to, c.events, c.then_to);
    EXPECT_EQ(wait_for_size(terminal, kNeed), c.want);
    EXPECT_EQ(terminal.shown.size(), c.screens);
    EXPECT_TRUE(terminal.script_used());
  }
}

TEST(WaitForSize, ShowsTheSizesAndChoicesOnAClearedScreenAfterEveryResize) {
  ScriptedTerminal terminal(kMenuTerminal, kNoGrowth, {TermSize{30, 100}, Key::chr('q')});
  ASSERT_EQ(wait_for_size(terminal, kNeed), SizeChoice::quit);
  ASSERT_EQ(terminal.shown.size(), 2U);
  const struct {
    int rows;
    int cols;  // of the screen: no more than the game's 80
    const char* size;
  } shown[] = {{24, 80, "This one is 80x24."}, {30, 80, "This one is 100x30."}};
  for (std::size_t i = 0; i < terminal.shown.size(); ++i) {
    const Screen& screen = terminal.shown[i];
    const std::string text = screen_text(screen);
    SCOPED_TRACE(text);
    EXPECT_EQ(screen.mode, ScreenMode::start);
    EXPECT_EQ(screen.rows, shown[i].rows);
    EXPECT_EQ(screen.cols, shown[i].cols);
    EXPECT_FALSE(screen.cursor_visible);
    for (const char* part :
         {"cooldad needs a terminal of at least 80x43.", shown[i].size, "Make the window larger",
          "Press P to play in plain text", "Press q to quit."}) {
      EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // Everything else blank, in the terminal's usual light grey on black.
    for (int r = 1; r <= screen.rows; ++r) {
      for (int c = 1; c <= screen.cols; ++c) {
        EXPECT_EQ(screen.at(r, c).fg, 7);
        EXPECT_EQ(screen.at(r, c).bg, 0);
      }
    }
  }
}

TEST(WaitForSize, MessageSaysTheRealSizeInTheColumnsShown) {
  const struct {
    TermSize size;
    const char* says;
  } cases[] = {
      {{30, 100}, "This one is 100x30."}, {{50, 70}, "This one is 70x50."},
      {{34, 150}, "This one is 150x34."}, {{28, 88}, "This one is 88x28."},
      {{24, 80}, "This one is 80x24."},   {{24, 44}, "This one is 44x24."},
      {{24, 30}, "This one is 30x24."},   {{24, 12}, "This one is 12x24."},
      {{24, 1}, "This one is 1x24."},
  };
  for (const auto& c : cases) {
    for (const bool at_limit : {false, true}) {
      SCOPED_TRACE(std::string(c.says) + (at_limit ? " at the limit" : ""));
      const std::vector<std::string> lines = wait_for_size_message(c.size, kNeed, at_limit);
      const auto shown = static_cast<std::size_t>(std::min(c.size.cols, kCols));
      for (const std::string& line : lines) EXPECT_LE(line.size(), shown) << line;
      // Nothing lost in the wrapping but blanks.
      std::string text = joined(lines);
      std::erase(text, ' ');
      std::string says = c.says;
      std::erase(says, ' ');
      EXPECT_NE(text.find(says), std::string::npos) << text;
      EXPECT_NE(text.find("zoomout"), std::string::npos) << text;
      EXPECT_NE(text.find("Pressqtoquit."), std::string::npos) << text;
    }
  }
}

TEST(WaitForSize, AWindowGrownAsFarAsTheScreenAllowsIsToBeZoomedOut) {
  const std::string at_limit = "The window cannot grow any further on this screen: zoom out";
  // Asked to grow, it reached 80x33; then the player zoomed out a little.
  ScriptedTerminal grown(kMenuTerminal, {33, 80}, {TermSize{37, 92}, Key::chr('q')});
  ASSERT_EQ(wait_for_size(grown, kNeed), SizeChoice::quit);
  ASSERT_EQ(grown.shown.size(), 2U);
  const std::string first = screen_text(grown.shown[0]);
  EXPECT_NE(first.find("This one is 80x33."), std::string::npos) << first;
  std::string text = first;
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find(at_limit), std::string::npos) << first;
  // A size it was not held at: larger may still be possible.
  text = screen_text(grown.shown[1]);
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_EQ(text.find(at_limit), std::string::npos) << text;
  EXPECT_NE(text.find("Make the window larger"), std::string::npos) << text;

  // One that never grew has not said where its limit is.
  ScriptedTerminal refused(kMenuTerminal, kNoGrowth, {Key::chr('q')});
  ASSERT_EQ(wait_for_size(refused, kNeed), SizeChoice::quit);
  text = screen_text(refused.shown.at(0));
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_EQ(text.find(at_limit), std::string::npos) << text;
}

// The title sequence on the simulated machine, the terminal large enough throughout or not.
struct GuardedRun {
  std::vector<Snapshot> screens;
  std::vector<SoundStep> sound;
  std::vector<Nanos> sound_stops;
  bool restored = false;
  std::optional<SizeChoice> choice;  // made on the message
};

GuardedRun run_title(const std::vector<std::pair<Nanos, TermSize>>& resizes,
                     const std::vector<std::pair<Nanos, Key>>& keys = {}) {
  SimPlatform sim(SimPlatform::Options{.size = kNeed});
  for (const auto& [at, size] : resizes) sim.resize_at(at, size);
  for (const auto& [at, key] : keys) sim.key_at(at, key);
  SizeGuard guard(sim, sim, kNeed);
  GuardedRun run;
  try {
    run_program(guard, guard);
    ADD_FAILURE() << "the run ended without input";
  } catch (const SimExhausted&) {
    // At the first question: no answers scripted.
  } catch (const SizeChoiceMade& made) {
    run.choice = made.choice;
  }
  run.screens = sim.snapshots();
  run.sound = sim.sound_log();
  run.sound_stops = sim.sound_stops();
  run.restored = sim.restored();
  return run;
}

TEST(SizeGuard, TheGameStandsStillWhileTheTerminalIsTooSmall) {
  const GuardedRun whole = run_title({});
  ASSERT_FALSE(whole.screens.empty());
  // Shrunk in the middle of a tone of the title, for a minute.
  const auto tone = std::find_if(whole.sound.begin(), whole.sound.end(), [](const SoundStep& s) {
    return s.freq != 0 && s.end - s.start > 1'000'000;
  });
  ASSERT_NE(tone, whole.sound.end());
  const Nanos from = (tone->start + tone->end) / 2;
  const Nanos held = 60'000'000'000;
  const GuardedRun run = run_title({{from, {33, 80}}, {from + held, kNeed}});
  ASSERT_FALSE(run.choice);

  // Until then the same; then only the message; then the game on from where it stood.
  std::vector<Snapshot> want;
  for (const Snapshot& s : whole.screens) {
    if (s.time < from) want.push_back(s);
  }
  ASSERT_FALSE(want.empty());
  std::size_t i = want.size();
  ASSERT_GT(run.screens.size(), i);
  const Snapshot& message = run.screens[i];
  EXPECT_EQ(message.time, from);
  EXPECT_EQ(message.screen.mode, ScreenMode::start);
  EXPECT_NE(screen_text(message.screen).find("This one is 80x33."), std::string::npos)
      << screen_text(message.screen);
  want.push_back({from + held, want.back().screen});
  for (const Snapshot& s : whole.screens) {
    if (s.time >= from) want.push_back({s.time + held, s.screen});
  }
  ASSERT_EQ(run.screens.size(), want.size() + 1);
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::size_t at = k < i ? k : k + 1;
    SCOPED_TRACE(k);
    EXPECT_EQ(run.screens[at].time, want[k].time);
    EXPECT_TRUE(run.screens[at].screen == want[k].screen) << screen_text(run.screens[at].screen);
  }

  // The sound stopped at once, and what was left of it sounds after the wait.
  ASSERT_FALSE(run.sound_stops.empty());
  EXPECT_EQ(run.sound_stops.front(), from);
  std::vector<SoundStep> rest;
  for (SoundStep step : whole.sound) {
    if (step.end <= from) continue;
    step.start = std::max(step.start, from) + held;
    step.end += held;
    rest.push_back(step);
  }
  std::vector<SoundStep> after;
  for (const SoundStep& step : run.sound) {
    if (step.start >= from + held) after.push_back(step);
  }
  EXPECT_EQ(after, rest);
}

TEST(SizeGuard, AChoiceOnTheMessageEndsTheRunWithIt) {
  const Nanos from = 2'000'000'123;
  const struct {
    Key key;
    SizeChoice want;
  } cases[] = {
      {Key::chr('P'), SizeChoice::plain},
      {Key::chr('q'), SizeChoice::quit},
      {Key{KeyKind::brk}, SizeChoice::brk},
      {Key{KeyKind::closed}, SizeChoice::closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.want));
    const GuardedRun run = run_title({{from, {24, 80}}}, {{from + 5'000'000'000, c.key}});
    ASSERT_TRUE(run.choice);
    EXPECT_EQ(*run.choice, c.want);
    EXPECT_TRUE(run.restored);
    // The game's screen never came back.
    for (const Snapshot& s : run.screens) {
      if (s.time >= from) {
        EXPECT_NE(s.screen.mode, ScreenMode::text43) << s.time;
      }
    }
  }
  // Ended from outside while the message shows (a signal; here the end of the script): the
  // terminal is given back, the message not waited on again.
  const GuardedRun ended = run_title({{from, {24, 80}}});
  EXPECT_FALSE(ended.choice);
  EXPECT_TRUE(ended.restored);
}

// ---------------------------------------------------------------------------------------
// The game in a tmux pane of the test's own: `sh -c` starts it with the option and records
// its standard error and exit status in the pane's scratch directory. The shell outlives the
// terminal's hangup to record them, and ends when the terminal is gone.
class GamePane : public TmuxServer {
 public:
  GamePane(int cols, int rows) : TmuxServer("cooldad-wait") {
    if (dir().empty()) return;
    std::ofstream(dir() / "pane.sh") << "trap '' HUP\n"
                                     << "TERM=tmux-256color SDL_AUDIODRIVER=dummy '"
                                     << COOLDAD_BINARY << "' --wait-for-size 2>stderr\n"
                                     << "echo $? >status\n"
                                     << "read x\n";
    tmux("new-session -d -c '" + dir().string() + "' -x " + std::to_string(cols) + " -y " +
         std::to_string(rows) + " 'sh pane.sh' \\; pipe-pane -o 'cat >> " +
         (dir() / "bytes").string() + "'");
  }

  [[nodiscard]] bool ended() const { return has("status"); }
  [[nodiscard]] std::string status() const { return file("status"); }
  [[nodiscard]] std::string stderr_text() const { return file("stderr"); }
  [[nodiscard]] std::string flags() const { return display("#{alternate_on} #{cursor_flag}"); }
  // Everything sent to the terminal so far.
  [[nodiscard]] std::string bytes() const { return file("bytes"); }
};

const std::string kMessage = "cooldad needs a terminal of at least 80x43.";
const std::string kTitleFirstLine = "GET READY MOTHERFUCKERS";

TEST(WaitForSizePty, MenuSizedTerminalShowsTheChoicesAndFollowsThem) {
  GamePane resized(80, 24);
  GamePane plain(80, 24);
  GamePane quit(80, 24);
  for (const GamePane* pane : {&resized, &plain, &quit}) {
    ASSERT_TRUE(eventually([&] { return pane->shows(kMessage); })) << pane->text();
    EXPECT_TRUE(pane->shows("This one is 80x24.")) << pane->text();
  }

  // Made larger in two steps: the message follows, then the title starts by itself.
  resized.tmux("resize-window -x 70 -y 30");
  EXPECT_TRUE(eventually([&] { return resized.shows("This one is 70x30."); })) << resized.text();
  resized.tmux("resize-window -x 80 -y 43");
  EXPECT_TRUE(eventually([&] { return resized.shows(kTitleFirstLine); })) << resized.text();
  EXPECT_FALSE(resized.shows(kMessage)) << resized.text();

  // P: the title as plain lines in this terminal, its screen left.
  plain.tmux("send-keys P");
  EXPECT_TRUE(eventually([&] { return plain.shows(kTitleFirstLine); })) << plain.text();
  EXPECT_FALSE(plain.shows(kMessage)) << plain.text();
  EXPECT_EQ(plain.flags(), "0 1");

  // q: exit 0, the terminal back as it was, nothing on standard error.
  quit.tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return quit.ended(); })) << quit.text();
  EXPECT_EQ(quit.status(), "0\n");
  EXPECT_EQ(quit.stderr_text(), "");
  EXPECT_EQ(quit.flags(), "0 1");

  // Too small again during the game: the message instead of the game, until it is quit.
  resized.tmux("resize-window -x 80 -y 30");
  EXPECT_TRUE(eventually([&] { return resized.shows("This one is 80x30."); })) << resized.text();
  resized.tmux("resize-window -x 80 -y 43");
  EXPECT_TRUE(eventually([&] { return resized.shows(kTitleFirstLine); })) << resized.text();

  // A game that started after the wait has no size problem to report when it ends.
  resized.tmux("kill-session");
  ASSERT_TRUE(eventually([&] { return resized.ended(); }));
  EXPECT_EQ(resized.stderr_text().find("needs a terminal"), std::string::npos)
      << resized.stderr_text();
}

// A window manager that shrinks the window to the screen just after the terminal obeyed the
// request (as measured: 43 rows, then 33 some 20 ms later): the message shows, not the game.
TEST(WaitForSizePty, ASizeThatDoesNotHoldIsNotTrusted) {
  GamePane pane(80, 24);
  const std::string request = "\033[8;43;80t";
  ASSERT_TRUE(eventually([&] { return pane.bytes().find(request) != std::string::npos; }));
  // Straight on the pane's terminal: tmux would space out two resizes by a quarter second.
  const int tty = open(pane.display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  const auto resize = [tty](unsigned short rows) {
    const winsize size{rows, 80, 0, 0};
    EXPECT_EQ(ioctl(tty, TIOCSWINSZ, &size), 0);
  };
  const auto grown = std::chrono::steady_clock::now();
  resize(43);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  resize(33);
  const auto gap = std::chrono::steady_clock::now() - grown;
  close(tty);
  pane.tmux("resize-window -x 80 -y 33");  // tmux's pane the same size, for its captures
  ASSERT_TRUE(eventually([&] { return pane.shows("This one is 80x33."); })) << pane.text();
  EXPECT_TRUE(pane.shows("The window cannot grow any further")) << pane.text();
  EXPECT_TRUE(pane.shows("Press P to play")) << pane.text();
  // Unless this machine took far longer than the window manager does to shrink the window,
  // the title never began.
  if (gap < std::chrono::milliseconds(150)) {
    EXPECT_EQ(pane.bytes().find(kTitleFirstLine), std::string::npos);
  }
  pane.tmux("send-keys q");
  ASSERT_TRUE(eventually([&] { return pane.ended(); })) << pane.text();
  EXPECT_EQ(pane.status(), "0\n");
  // It grew at the game's request: the size it had is asked for again.
  EXPECT_NE(pane.bytes().rfind("\033[8;24;80t"), std::string::npos);
}

}  // namespace
}  // namespace cooldad
