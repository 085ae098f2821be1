// Waiting for a terminal large enough: the choice made, the message and how it follows
// resizes, first on a scripted platform, then in a real pseudo-terminal with the game itself.
#include "game/wait_for_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "sim/play.h"
#include "process_support.h"
#include "tmux_server.h"

namespace cooldad {
namespace {

constexpr TermSize kNeed{43, 80};
constexpr TermSize kMenuTerminal{24, 80};

// A terminal that takes scripted keys and resizes, one at a time, each time it is waited on.
class ScriptedTerminal final : public Platform {
 public:
  using Event = std::variant<Key, TermSize>;
  ScriptedTerminal(TermSize size, bool grows_when_asked, std::vector<Event> events)
      : size_(size), grows_(grows_when_asked), events_(events.begin(), events.end()) {}

  Nanos now() override { return 0; }
  void wait(std::optional<Nanos> /*deadline*/) override { ADD_FAILURE() << "wait() used"; }
  void wait_for_key_or_resize(TermSize seen) override {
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
    if (grows_) size_ = {std::max(size_.rows, want.rows), std::max(size_.cols, want.cols)};
    return size_.rows >= want.rows && size_.cols >= want.cols;
  }
  int seconds_since_midnight() override { return 0; }
  void sound(const SoundStep& /*step*/) override {}
  void sound_stop() override {}
  void restore() override {}

  std::vector<Screen> shown;
  [[nodiscard]] bool script_used() const { return events_.empty(); }

 private:
  TermSize size_;
  bool grows_;
  std::deque<Event> events_;
  std::deque<Key> keys_;
};

TEST(WaitForSize, EndsWithTheChoiceMade) {
  using Event = ScriptedTerminal::Event;
  const Key other{KeyKind::other};
  const struct {
    const char* name;
    TermSize size;
    bool grows;
    std::vector<Event> events;
    SizeChoice want;
    std::size_t screens;  // messages presented
  } cases[] = {
      {"large enough already", {50, 100}, false, {}, SizeChoice::play, 0},
      {"grows when asked", kMenuTerminal, true, {}, SizeChoice::play, 0},
      {"P", kMenuTerminal, false, {Key::chr('P')}, SizeChoice::plain, 1},
      {"p", kMenuTerminal, false, {Key::chr('p')}, SizeChoice::plain, 1},
      {"q", kMenuTerminal, false, {Key::chr('q')}, SizeChoice::quit, 1},
      {"Q", kMenuTerminal, false, {Key::chr('Q')}, SizeChoice::quit, 1},
      {"Ctrl+C", kMenuTerminal, false, {Key{KeyKind::brk}}, SizeChoice::brk, 1},
      {"keyboard gone", kMenuTerminal, false, {Key{KeyKind::closed}}, SizeChoice::closed, 1},
      {"other keys ignored",
       kMenuTerminal,
       false,
       {Key::chr('x'), Key{KeyKind::enter}, other, Key{KeyKind::escape}, Key::chr('q')},
       SizeChoice::quit,
       1},
      {"made 80x43", kMenuTerminal, false, {TermSize{43, 80}}, SizeChoice::play, 1},
      {"one resize too small, then large",
       kMenuTerminal,
       false,
       {TermSize{30, 70}, TermSize{43, 79}, TermSize{60, 120}},
       SizeChoice::play,
       3},
      {"grows in one direction only, then P",
       kMenuTerminal,
       false,
       {TermSize{24, 200}, Key::chr('P')},
       SizeChoice::plain,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal(c.size, c.grows, c.events);
    EXPECT_EQ(wait_for_size(terminal, kNeed), c.want);
    EXPECT_EQ(terminal.shown.size(), c.screens);
    EXPECT_TRUE(terminal.script_used());
  }
}

TEST(WaitForSize, ShowsTheSizesAndChoicesOnAClearedScreenAfterEveryResize) {
  ScriptedTerminal terminal(kMenuTerminal, false, {TermSize{30, 60}, Key::chr('q')});
  ASSERT_EQ(wait_for_size(terminal, kNeed), SizeChoice::quit);
  ASSERT_EQ(terminal.shown.size(), 2U);
  const struct {
    int rows;
    int cols;
    const char* size;
  } shown[] = {{24, 80, "This one is 80x24."}, {30, 60, "This one is 60x30."}};
  for (std::size_t i = 0; i < terminal.shown.size(); ++i) {
    const Screen& screen = terminal.shown[i];
    const std::string text = screen_text(screen);
    SCOPED_TRACE(text);
    EXPECT_EQ(screen.mode, ScreenMode::start);
    EXPECT_EQ(screen.rows, shown[i].rows);
    EXPECT_EQ(screen.cols, shown[i].cols);
    EXPECT_FALSE(screen.cursor_visible);
    for (const char* part :
         {"cooldad needs a terminal of at least 80x43.", shown[i].size, "the game starts by itself",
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

TEST(WaitForSize, MessageFitsNarrowTerminals) {
  for (const int cols : {80, 44, 30, 12, 1}) {
    SCOPED_TRACE(cols);
    const std::vector<std::string> lines = wait_for_size_message({24, cols}, kNeed);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << line;
      joined += line;
    }
    // Nothing lost in the wrapping but blanks.
    std::erase(joined, ' ');
    EXPECT_NE(joined.find("Thisoneis" + std::to_string(cols) + "x24."), std::string::npos)
        << joined;
    EXPECT_NE(joined.find("Pressqtoquit."), std::string::npos) << joined;
  }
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
         std::to_string(rows) + " 'sh pane.sh'");
  }

  [[nodiscard]] bool ended() const { return has("status"); }
  [[nodiscard]] std::string status() const { return file("status"); }
  [[nodiscard]] std::string stderr_text() const { return file("stderr"); }
  [[nodiscard]] std::string flags() const { return display("#{alternate_on} #{cursor_flag}"); }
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

  // A game that started after the wait has no size problem to report when it ends.
  resized.tmux("kill-session");
  ASSERT_TRUE(eventually([&] { return resized.ended(); }));
  EXPECT_EQ(resized.stderr_text().find("needs a terminal"), std::string::npos)
      << resized.stderr_text();
}

}  // namespace
}  // namespace cooldad
