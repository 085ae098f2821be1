// The console's output as a stream of lines: wraps, clears, cursor jumps, reads and colours.
#include "console/line_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "ending_routes.h"
#include "game/game.h"
#include "game/run.h"
#include "play_support.h"
#include "sim/sim_platform.h"

namespace cooldad {
namespace {

using ::testing::ElementsAre;

// Keeps every line delivered and every prompt shown.
struct Recorder final : LineSink {
  std::vector<Line> lines;
  std::vector<std::string> prompts;
  std::vector<std::pair<std::string, std::size_t>> edits;
  void line(const Line& l) override { lines.push_back(l); }
  void waiting(const Line& open) override { prompts.push_back(open.text()); }
  void editing(std::string_view typed, std::size_t cursor) override {
    edits.emplace_back(typed, cursor);
  }
  [[nodiscard]] std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Line& l : lines) out.push_back(l.text());
    return out;
  }
};

// The simulated machine with a line stream to follow its console.
class StreamSim final : public SimPlatform {
 public:
  explicit StreamSim(Options options) : SimPlatform(options) {}
  Recorder out;
  LineStream stream{out};
};

class LineStreamTest : public ::testing::Test {
 protected:
  StreamSim sim{SimPlatform::Options{.size = {43, 80}, .start_mode = ScreenMode::text43}};
  Console con{sim, &sim.stream};
};

TEST_F(LineStreamTest, AWrapStaysOnOneLineAndATextMovedToTheNextRowStartsANewOne) {
  con.write_line(std::string(100, 'a'));  // runs on over two rows
  con.write_text("who learn");
  con.write_line(std::string(75, 'b'));  // does not fit the rest of the row: starts on the next
  con.write_line(std::string(80, 'c'));  // ends in column 80: no empty row, no empty line
  con.write_text(std::string(80, 'd'));  // fills the row; the cursor waits past column 80
  con.write_text("e");                   // so this one starts the next row
  con.write_text("f");                   // and this one follows it there
  con.write_line("");
  EXPECT_THAT(sim.out.texts(), ElementsAre(std::string(100, 'a'), "who learn", std::string(75, 'b'),
                                           std::string(80, 'c'), std::string(80, 'd'), "ef"));
}

// Blanks written over characters erase them: the screen shows that, the stream says nothing
// unless the line has more to say.
TEST_F(LineStreamTest, BlanksThatOnlyEraseMakeNoLine) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // lines written first, from row 1
    std::function<void(Console&)> write;
    std::vector<std::string> lines;  // what the stream gives for `write`
  };
  const std::vector<Case> cases = {
      {"over a word", {"...wait"}, [](Console& c) { c.write_line(std::string(21, ' ')); }, {}},
      {"over empty cells",
       {},
       [](Console& c) { c.write_line(std::string(5, ' ')); },
       {std::string(5, ' ')}},
      {"followed by text on the row",
       {"wait"},
       [](Console& c) {
         c.write_text("    ");
         c.write_line("go");
       },
       {"    go"}},
      {"after text on the row",
       {"wait"},
       [](Console& c) {
         c.write_text("ok");
         c.write_line("  ");
       },
       {"ok  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSim s{SimPlatform::Options{.size = {43, 80}, .start_mode = ScreenMode::text43}};
    Console console{s, &s.stream};
    for (const std::string& l : c.before) console.write_line(l);
    console.move_cursor(1, 1);
    c.write(console);
    s.stream.finish();
    std::vector<std::string> texts = s.out.texts();
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(c.before.size()));
    EXPECT_THAT(texts, ::testing::ElementsAreArray(c.lines));
  }
}

TEST_F(LineStreamTest, AClearIsOneBlankLineExceptAtTheStartOrAfterAnotherClear) {
  con.clear_screen();  // nothing written yet: nothing to set apart
  con.write_text("open");
  con.clear_screen();  // ends the open line, then one blank
  con.clear_screen();
  con.write_line("");
  con.clear_screen();  // an empty line written is no clear: a blank follows it
  ASSERT_THAT(sim.out.texts(), ElementsAre("open", "", "", ""));
  EXPECT_FALSE(sim.out.lines[0].cleared);
  EXPECT_TRUE(sim.out.lines[1].cleared);
  EXPECT_FALSE(sim.out.lines[2].cleared);
  EXPECT_TRUE(sim.out.lines[3].cleared);
}

TEST_F(LineStreamTest, ACursorJumpStartsANewLineAndAMoveToTheCursorDoesNot) {
  con.write_text("one");
  con.move_cursor(1, 4);  // where the cursor stands
  con.write_text(" two");
  con.move_cursor(6, 3);
  con.write_line("three");
  con.move_cursor(2, 1);  // at the start of a line already: no empty line
  con.write_line("four");
  EXPECT_THAT(sim.out.texts(), ElementsAre("one two", "three", "four"));
}

TEST_F(LineStreamTest, EachRunKeepsItsColours) {
  con.set_colors(0, 1);
  con.write_text("THE ");
  con.set_colors(14, 9);  // a background of 9 shows as 1
  con.write_text("title");
  con.set_colors(0, 1);
  con.write_line(" END");
  con.set_colors(7, 3);
  con.clear_screen();
  ASSERT_EQ(sim.out.lines.size(), 2U);
  EXPECT_THAT(sim.out.lines[0].runs,
              ElementsAre(TextRun{"THE ", 0, 1}, TextRun{"title", 14, 1}, TextRun{" END", 0, 1}));
  EXPECT_TRUE(sim.out.lines[1].cleared);
  EXPECT_EQ(sim.out.lines[1].fg, 7);
  EXPECT_EQ(sim.out.lines[1].bg, 3);
}

TEST_F(LineStreamTest, AReadShowsItsPromptThenEndsWithTheAnswer) {
  sim.answer("a,b");                  // refused: a line end, "Redo from start", the prompt again
  sim.answer(std::string(300, 'x'));  // cut to 255 as the editor cuts it
  sim.answer("1e40");
  sim.answer("  7 ");
  EXPECT_EQ(con.read_answer("name"), std::string(255, 'x'));
  EXPECT_EQ(con.read_number(""), 7.0F);
  EXPECT_THAT(sim.out.prompts, ElementsAre("name? ", "name? ", "? ", "? "));
  EXPECT_THAT(sim.out.texts(),
              ElementsAre("name? a,b", "", "Redo from start", "name? " + std::string(255, 'x'),
                          "? 1e40", "Overflow", "", "Redo from start", "?   7 "));
  const Line& answered = sim.out.lines[0];
  EXPECT_TRUE(answered.read);
  EXPECT_THAT(answered.runs, ElementsAre(TextRun{"name? ", 7, 0}, TextRun{"a,b", 7, 0, true}));
  EXPECT_FALSE(sim.out.lines[2].read);
}

TEST_F(LineStreamTest, EveryKeyAtAReadReportsTheLineAndItsCursor) {
  using Edit = std::pair<std::string, std::size_t>;
  for (const Key& key :
       {Key::chr('a'), Key::chr('b'), Key{KeyKind::left}, Key{KeyKind::insert}, Key::chr('x'),
        Key{KeyKind::home}, Key{KeyKind::del}, Key{KeyKind::end}, Key{KeyKind::backspace},
        Key{KeyKind::escape}, Key::chr('c'), Key{KeyKind::enter}}) {
    sim.key_at(0, key);
  }
  EXPECT_EQ(con.read_answer("name"), "c");
  EXPECT_THAT(sim.out.edits, ElementsAre(Edit{"a", 1}, Edit{"ab", 2}, Edit{"ab", 1}, Edit{"ab", 1},
                                         Edit{"axb", 2}, Edit{"axb", 0}, Edit{"xb", 0},
                                         Edit{"xb", 2}, Edit{"x", 1}, Edit{"", 0}, Edit{"c", 1}));
  EXPECT_THAT(sim.out.texts(), ElementsAre("name? c"));  // Enter reports no edit
}

TEST_F(LineStreamTest, AnEmptyAnswerStillEndsAReadLine) {
  sim.answer("");
  EXPECT_EQ(con.read_answer(""), "");
  ASSERT_EQ(sim.out.lines.size(), 1U);
  EXPECT_EQ(sim.out.lines[0].text(), "? ");
  EXPECT_TRUE(sim.out.lines[0].read);
}

TEST_F(LineStreamTest, FinishEndsOnlyAnOpenLine) {
  con.write_text("? ");
  sim.stream.finish();
  sim.stream.finish();
  EXPECT_THAT(sim.out.texts(), ElementsAre("? "));
}

// The words of a caption: what the steps make, which way, how fast, how long.
TEST(LineStreamCaption, WordsFromTheShapeOfTheSound) {
  using Kind = SoundShape::Kind;
  struct Case {
    SoundShape shape;
    const char* words;
  };
  const Case cases[] = {
      {{Kind::sweep, 40, 2000, 0, 111'069}, "[Sound: a tone rises slowly for 111 seconds]"},
      {{Kind::sweep, 200, 400, 0, 11'385}, "[Sound: a tone rises slowly for 11 seconds]"},
      {{Kind::sweep, 37, 110, 0, 4'192}, "[Sound: a tone rises for 4 seconds]"},
      {{Kind::sweep, 2000, 100, 0, 2'000}, "[Sound: a tone falls quickly for 2 seconds]"},
      {{Kind::tone, 60, 0, 0, 1'133}, "[Sound: a low tone, 1 second]"},
      {{Kind::tone, 440, 0, 0, 10'000}, "[Sound: a tone, 10 seconds]"},
      {{Kind::tone, 1000, 0, 0, 1'600}, "[Sound: a high tone, 2 seconds]"},
      {{Kind::tunes, 0, 0, 1, 4'200}, "[Sound: a tune plays for 4 seconds]"},
      {{Kind::tunes, 0, 0, 3, 12'300}, "[Sound: three tunes play for 12 seconds]"},
      {{Kind::tunes, 0, 0, 12, 40'000}, "[Sound: 12 tunes play for 40 seconds]"},
      // A second or less goes without a word.
      {{Kind::tone, 60, 0, 0, 1'000}, ""},
      {{Kind::sweep, 37, 40, 0, 226}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(caption(c.shape), c.words);
}

// A caption is a line of its own: at once, or after the line being written, never inside it.
TEST_F(LineStreamTest, ACaptionFollowsTheLineBeingWritten) {
  const SoundShape long_tone{SoundShape::Kind::tone, 60, 0, 0, 3'000};
  con.write_text("whirr");
  sim.stream.sound_began(long_tone);  // the row goes on: the caption waits for its end
  con.write_line("buzz");
  sim.stream.sound_began(long_tone);
  sim.stream.sound_began({SoundShape::Kind::tone, 60, 0, 0, 500});  // too short to tell
  sim.answer("a");
  con.write_text("go");
  sim.stream.sound_began(long_tone);
  EXPECT_EQ(con.read_answer(""), "a");  // sounds on during the read: told after its line
  EXPECT_THAT(sim.out.texts(), ElementsAre("whirrbuzz", "[Sound: a low tone, 3 seconds]",
                                           "[Sound: a low tone, 3 seconds]", "go? a",
                                           "[Sound: a low tone, 3 seconds]"));
  EXPECT_THAT(sim.out.prompts, ElementsAre("go? "));
  EXPECT_FALSE(sim.out.lines[0].caption);
  EXPECT_TRUE(sim.out.lines[1].caption);

  Recorder quiet;
  LineStream off(quiet, false);
  off.sound_began(long_tone);
  off.text("x", 7, 0);
  off.line_end();
  EXPECT_THAT(quiet.texts(), ElementsAre("x"));
}

TEST(LineStreamPrintable, ControlBytesAndBytesAbove126BecomeQuestionMarks) {
  EXPECT_EQ(printable(std::string("a\0b\x1b[2J\x7f\xc3\xa9~ ", 12)), "a?b?[2J???~ ");
}

// The whole game through the stream: the title's corrected topics line as successive lines
// with the captions of its long sounds, and a colour change that holds for the end screen.
TEST(LineStreamGame, TheTitleAndAnEndingInColour) {
  SimPlatform::Options o;
  o.grant_size_request = true;
  o.record_snapshots = false;
  StreamSim sim(o);
  for (const char* a : {"a", "c", "a", ""}) sim.answer(a);  // ending_sports: grey on cyan
  ASSERT_EQ(run_program(sim, sim, RunHooks{.observer = &sim.stream}), kExitEnd);
  const std::vector<std::string> texts = sim.out.texts();
  ASSERT_GE(texts.size(), 15U);
  EXPECT_THAT(std::vector<std::string>(texts.begin(), texts.begin() + 15),
              ElementsAre("GET READY MOTHERFUCKERS", "[Sound: a tone rises for 4 seconds]", "",
                          "ITS QUORVAN 2017", "en hallo aan al mijn belgische fans!",
                          "TOPICS: Goosing Up / Your Mom / On IRC", "[Sound: a low tone, 1 second]",
                          "...wait", "TOPICS: Zombie / Werewolves / ...boobies", " damnit",
                          "TOPICS: Cool Dads / Cooking / The Apocalypse",
                          "Onderwerpen: hippe vaders, het koken, de apocalyps", " SUCCESS", "",
                          " by...Tomsk Vellaburn"));
  const auto end = std::find(texts.begin(), texts.end(), end_line_of("ending_sports"));
  ASSERT_NE(end, texts.end());
  const Line& title = sim.out.lines[static_cast<std::size_t>(end - texts.begin())];
  for (const TextRun& run : title.runs) {
    EXPECT_EQ(run.fg, 7) << run.text;
    EXPECT_EQ(run.bg, 3) << run.text;
  }
  EXPECT_EQ(texts.back(), "? ");
  EXPECT_TRUE(sim.out.lines.back().read);
}

// Follows the game's writes beside a line stream: where one segment with no line end is
// followed by another, and the screen does not show the last word of the one run into the
// first word of the other on a row, the stream must not run them together either.
class JoinWatch final : public ConsoleObserver {
 public:
  explicit JoinWatch(LineStream& stream) : stream_(stream) {}
  const Console* console = nullptr;
  std::vector<std::string> faults;
  int pairs_apart = 0;  // pairs the screen shows on two rows

  void text(std::string_view text, int fg, int bg) override {
    stream_.text(text, fg, bg);
    see(text);
  }
  void erased(std::string_view blanks, int fg, int bg) override {
    stream_.erased(blanks, fg, bg);
    see(blanks);
  }
  void moved_to_next_row() override { stream_.moved_to_next_row(); }
  void line_end() override {
    stream_.line_end();
    last_.clear();
  }
  void cleared(int fg, int bg) override {
    stream_.cleared(fg, bg);
    last_.clear();
  }
  void cursor_moved(int row, int col) override {
    stream_.cursor_moved(row, col);
    last_.clear();
  }
  void colors(int fg, int bg) override { stream_.colors(fg, bg); }
  void read_started(std::string_view cue) override {
    stream_.read_started(cue);
    last_.clear();
  }
  void read_edited(std::string_view line, std::size_t cursor) override {
    stream_.read_edited(line, cursor);
  }
  void read_ended(std::string_view line) override { stream_.read_ended(line); }

 private:
  void see(std::string_view text) {
    if (text.empty()) return;
    if (!last_.empty() && last_.back() != ' ' && text.front() != ' ') {
      const std::string joined =
          last_.substr(last_.find_last_of(' ') + 1) + std::string(text.substr(0, text.find(' ')));
      bool on_a_row = false;
      for (int row = 1; row <= console->screen().rows; ++row) {
        on_a_row = on_a_row || row_text(console->screen(), row).find(joined) != std::string::npos;
      }
      if (!on_a_row) {
        ++pairs_apart;
        if (stream_.open_line().text().find(joined) != std::string::npos) faults.push_back(joined);
      }
    }
    last_ = std::string(text);
  }

  LineStream& stream_;
  std::string last_;  // the segment just written, while no line end has followed it
};

class JoinSim final : public SimPlatform {
 public:
  explicit JoinSim(Options options) : SimPlatform(options) {}
  Recorder out;
  LineStream stream{out};
  JoinWatch watch{stream};
};

TEST(LineStreamGame, NoSegmentRunsIntoTheNextOnAnyRouteWhereTheScreenShowsThemApart) {
  const std::vector<routes::Ending> table = routes::endings();
  ASSERT_EQ(routes::coverage_problem(table), "");
  int pairs_apart = 0;
  for (const routes::Ending& ending : table) {
    SCOPED_TRACE(ending.id);
    JoinSim sim(SimPlatform::Options{.grant_size_request = true, .record_snapshots = false});
    for (const std::string& a : concat(ending.answers, {""})) sim.answer(a);
    Console console(sim, &sim.watch);
    sim.watch.console = &console;
    Sound sound(console, sim);
    const RunHooks hooks;
    Game game(console, sound, story_graph(), hooks);
    console.set_colors(0, 1);
    console.clear_screen();
    console.set_text_mode();
    game.title_sequence();
    game.run_story();
    EXPECT_EQ(game.ending_title(), ending.title());
    EXPECT_THAT(sim.watch.faults, ::testing::IsEmpty());
    pairs_apart += sim.watch.pairs_apart;
  }
  EXPECT_GT(pairs_apart, 0);  // the routes do move segments to the next row
}

}  // namespace
}  // namespace cooldad
