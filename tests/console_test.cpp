// The screen model, the line editor and pauses, on the simulated machine.
#include "console/console.h"

#include <gtest/gtest.h>

#include "sim/play.h"
#include "sim/sim_platform.h"

namespace cooldad {
namespace {

// Starts the machine already in the 43-row mode, so the fixture's tests can write at once without
// calling set_text_mode first.
SimPlatform::Options in_text43() {
  SimPlatform::Options o;
  o.size = {43, 80};
  o.start_mode = ScreenMode::text43;
  return o;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Must stay declared before con: members are built in declaration order, and con is constructed
  // from sim.
  SimPlatform sim{in_text43()};
  Console con{sim};
  std::string row(int r) { return row_text(con.screen(), r); }
  std::string row_trim(int r) { return row_trimmed(con.screen(), r); }
};

TEST_F(ConsoleTest, WriteTextStartsOnFreshRowWhenItDoesNotFit) {
  struct Case {
    int start_col;
    std::size_t length;
    int want_row;  // row of the first character
    int want_col;
  };
  const Case cases[] = {
      {1, 80, 1, 1},    // a whole row fits from column 1
      {1, 100, 1, 1},   // longer than a row: runs on from column 1
      {71, 10, 1, 71},  // exactly the room left
      {71, 11, 2, 1},   // one more than the room left
      {81, 1, 2, 1},    // after column 80 was written
  };
  for (const Case& c : cases) {
    con.clear_screen();
    // Column 81 is not a place to move to; it stands for the state after 80 characters have filled
    // row 1, so the case writes them instead.
    if (c.start_col == 81) {
      con.write_text(std::string(80, 'x'));
    } else {
      con.move_cursor(1, c.start_col);
    }
    con.write_text(std::string(c.length, 'a'));
    EXPECT_EQ(con.screen().at(c.want_row, c.want_col).ch, 'a') << c.start_col << "+" << c.length;
    // The cell to the left must not hold an 'a', which proves the text began at want_col and not
    // earlier. Column 1 has no such cell.
    if (c.want_col > 1) {
      EXPECT_NE(con.screen().at(c.want_row, c.want_col - 1).ch, 'a');
    }
  }
}

// A full row leaves the line end still due, and it takes the cursor to row 2 only, not row 3. The
// 81 characters that follow fill row 2 and put one on row 3, so their line end stops at row 4.
TEST_F(ConsoleTest, LineEndAfterColumn80MakesNoEmptyRow) {
  con.write_line(std::string(80, 'x'));
  EXPECT_EQ(con.screen().cursor_row, 2);
  EXPECT_EQ(con.screen().cursor_col, 1);
  con.write_line(std::string(81, 'y'));
  EXPECT_EQ(con.screen().at(3, 1).ch, 'y');
  EXPECT_EQ(con.screen().cursor_row, 4);
}

TEST_F(ConsoleTest, ScrollingMovesRowsOneTo42AndKeepsRow43) {
  con.set_colors(14, 4);
  con.move_cursor(43, 1);
  con.write_text("bottom");
  con.move_cursor(1, 1);
  for (int i = 1; i <= 45; ++i) con.write_line("line " + std::to_string(i));
  EXPECT_EQ(row_trim(43), "bottom");
  EXPECT_EQ(row_trim(42), "");
  EXPECT_EQ(row_trim(41), "line 45");
  EXPECT_EQ(row_trim(1), "line 5");
  EXPECT_EQ(con.screen().cursor_row, 42);
  EXPECT_EQ(con.screen().at(42, 1).bg, 4);  // refilled in the current background
}

// Background 10 is stored as 10 - 8 = 2, while foreground 8 is kept as it is. A foreground of 16
// is out of range and throws.
TEST_F(ConsoleTest, BackgroundAbove7ShowsEightLess) {
  con.set_colors(8, 10);
  con.write_text("x");
  EXPECT_EQ(con.screen().at(1, 1).fg, 8);
  EXPECT_EQ(con.screen().at(1, 1).bg, 2);
  EXPECT_THROW(con.set_colors(16, 0), IllegalFunctionCall);
}

TEST(ConsoleModeTest, TextModeBlanksGreyOnBlackExceptRow43) {
  SimPlatform sim(SimPlatform::Options{.size = {43, 80}});
  Console con(sim);
  // Colours unlike grey on black are set first, so the cells show which rows the mode change
  // blanked and which kept 0 on 1.
  con.set_colors(0, 1);
  con.clear_screen();
  con.set_text_mode();
  EXPECT_EQ(con.screen().rows, 43);
  EXPECT_EQ(con.screen().at(1, 1), (Cell{' ', 7, 0}));
  EXPECT_EQ(con.screen().at(42, 80), (Cell{' ', 7, 0}));
  EXPECT_EQ(con.screen().at(43, 1), (Cell{' ', 0, 1}));
}

// Makes the same calls as the test above with only the start mode different: cell (1, 1) keeps 0
// on 1 because nothing is blanked.
TEST(ConsoleModeTest, AlreadyIn80x43TheModeChangeDoesNothing) {
  SimPlatform sim(SimPlatform::Options{.size = {43, 80}, .start_mode = ScreenMode::text43});
  Console con(sim);
  con.set_colors(0, 1);
  con.clear_screen();
  con.set_text_mode();
  EXPECT_EQ(con.screen().at(1, 1), (Cell{' ', 0, 1}));
}

TEST(ConsoleModeTest, TooSmallTerminalIsAnIllegalFunctionCall) {
  SimPlatform sim(SimPlatform::Options{.size = {24, 80}});
  Console con(sim);
  try {
    con.set_text_mode();
    FAIL() << "no failure";
  } catch (const IllegalFunctionCall& f) {
    EXPECT_EQ(f.where, "set_text_mode");
  }
}

// Types `keys` (a string where some letters stand for editing keys) into a read.
std::vector<Key> keys_of(std::string_view spec) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    // A backslash takes the next letter as a key name, so "abc\\b" becomes a, b, c, Backspace. A
    // backslash at the very end has no letter after it and is typed as itself.
    if (spec[i] == '\\' && i + 1 < spec.size()) {
      const char k = spec[++i];
      const KeyKind kind = k == 'b'   ? KeyKind::backspace
                           : k == 'd' ? KeyKind::del
                           : k == 'i' ? KeyKind::insert
                           : k == 'l' ? KeyKind::left
                           : k == 'r' ? KeyKind::right
                           : k == 'h' ? KeyKind::home
                           : k == 'e' ? KeyKind::end
                           : k == 'x' ? KeyKind::escape
                                      : KeyKind::other;
      keys.push_back(Key{kind});
    } else {
      keys.push_back(Key::chr(spec[i]));
    }
  }
  // Enter closes every sequence; without it the read would have no end of line to return on.
  keys.push_back(Key{KeyKind::enter});
  return keys;
}

// After "abc" two Lefts put the cursor on the b, so X replaces it, or goes in before it once Ins
// is pressed. All cases share one console, and "aZc" after the Ins case shows that each read
// starts in overwrite mode again.
TEST_F(ConsoleTest, LineEditorKeys) {
  struct Case {
    const char* keys;
    const char* line;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"abc\\b", "ab"},
      {"abc\\l\\lX", "aXc"},      // overwrite mode
      {"abc\\l\\l\\iX", "aXbc"},  // Ins toggles insert
      {"abc\\h\\d", "bc"},
      {"abc\\h\\rZ", "aZc"},
      {"abc\\h\\ez", "abcz"},
      {"abc\\xdef", "def"},  // Esc erases the line
      {"\\b\\d\\lq", "q"},   // editing an empty line does nothing
      {"ab\\i\\iZ", "abZ"},
  };
  for (const Case& c : cases) {
    for (const Key& k : keys_of(c.keys)) sim.key_at(sim.now(), k);
    EXPECT_EQ(con.read_answer(""), c.line) << c.keys;
  }
}

// The first 255 of 300 characters stay and the rest are dropped. The b typed at the start in
// insert mode is refused too; the second check would catch a b that pushed the last character out,
// which the size alone would not.
TEST_F(ConsoleTest, LineHoldsAtMost255Characters) {
  for (const Key& k : keys_of(std::string(300, 'a') + "\\h\\ib")) sim.key_at(0, k);
  const std::string got = con.read_answer("");
  EXPECT_EQ(got.size(), 255U);
  EXPECT_EQ(got, std::string(255, 'a'));
}

// Blanks outside quotes are dropped and those inside kept, and a missing closing quote is
// accepted. A comma outside quotes, or text after the closing quote, gives no value, which means
// the question is asked again.
TEST_F(ConsoleTest, AnswerBlanksQuotesAndCommas) {
  struct Case {
    const char* typed;
    const char* answer;
    bool redo;
  };
  const Case cases[] = {
      {"  b  ", "b", false},     {"\"c\"", "c", false},
      {"\" c \"", " c ", false}, {"  \"a, b\"  ", "a, b", false},
      {"\"open", "open", false}, {"", "", false},
      {"   ", "", false},        {"Mixed Case", "Mixed Case", false},
      {"a,b", "", true},         {"\"a\"b", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_answer(c.typed).has_value(), !c.redo) << c.typed;
    if (!c.redo) {
      EXPECT_EQ(*parse_answer(c.typed), c.answer) << c.typed;
    }
  }
}

TEST_F(ConsoleTest, CommaGivesRedoFromStartAfterOneEmptyRowThenPromptsAgain) {
  sim.type_at(0, "a,b");
  sim.type_at(0, "ok");
  EXPECT_EQ(con.read_answer("say"), "ok");
  EXPECT_EQ(row_trim(1), "say? a,b");
  EXPECT_EQ(row_trim(2), "");
  EXPECT_EQ(row_trim(3), "Redo from start");
  EXPECT_EQ(row_trim(4), "say? ok");
  EXPECT_EQ(con.screen().cursor_row, 5);
}

// Blanks are ignored even between digits, and empty input counts as 0. Hex, inf and nan are
// refused, though the C library's strtof would take them. Values beyond float's range, about
// 3.4e38, give no value either, but set the overflow flag to tell them from malformed text.
TEST_F(ConsoleTest, ReadNumberForms) {
  struct Case {
    const char* typed;
    bool ok;
    float value;
    bool overflow;
  };
  const Case cases[] = {
      {"3", true, 3.0F, false},          {" - 2.5 ", true, -2.5F, false},
      {"+.5", true, 0.5F, false},        {"1e2", true, 100.0F, false},
      {"1E-2", true, 0.01F, false},      {"138.000001", true, 138.0F, false},
      {"3.00000001", true, 3.0F, false}, {"", true, 0.0F, false},
      {"1 3 8", true, 138.0F, false},    {"5.", true, 5.0F, false},
      {"three", false, 0, false},        {".", false, 0, false},
      {"1e", false, 0, false},           {"1,2", false, 0, false},
      {"--1", false, 0, false},          {"0x10", false, 0, false},
      {"inf", false, 0, false},          {"nan", false, 0, false},
      {"1e40", false, 0, true},          {"-1e39", false, 0, true},
  };
  for (const Case& c : cases) {
    bool overflow = false;
    const auto got = parse_number(c.typed, overflow);
    EXPECT_EQ(got.has_value(), c.ok) << c.typed;
    EXPECT_EQ(overflow, c.overflow) << c.typed;
    if (got) {
      EXPECT_EQ(*got, c.value) << c.typed;
    }
  }
}

TEST_F(ConsoleTest, ReadNumberRefusesUntilANumberComes) {
  sim.type_at(0, "1e40");
  sim.type_at(0, "three");
  sim.type_at(0, "4.5");
  EXPECT_EQ(con.read_number(""), 4.5F);
  // An overflow adds its own row directly under the answer; after that both refusals look alike,
  // with an empty row, the redo message and a new prompt. An empty prompt text still shows "? ".
  const char* want[] = {"? 1e40", "Overflow",        "",     "Redo from start", "? three",
                        "",       "Redo from start", "? 4.5"};
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(row_trim(r), want[r - 1]) << r;
}

TEST_F(ConsoleTest, PauseLengthsInTicks) {
  for (int n = 1; n <= 10; ++n) {
    const Nanos start = sim.now();
    con.pause(n);
    // This is 18.2 ticks per unit, rounded to the nearest whole tick in integers: n = 3 gives 54 +
    // 11 / 10 = 55, and n = 2 gives 36 + 9 / 10 = 36. Multiplying before dividing by 182 keeps n =
    // 10 at exactly ten seconds.
    const std::int64_t ticks = 18LL * n + (n * 2 + 5) / 10;
    EXPECT_EQ(sim.now() - start, ticks * 10'000'000'000LL / 182) << n;
  }
  EXPECT_EQ(pause_ticks(2), 36);
  EXPECT_EQ(pause_ticks(3), 55);
  EXPECT_EQ(pause_ticks(10), 182);
}

// The key cuts the ten-unit pause short at one second but stays queued. The second pause therefore
// runs its full 36 ticks with q and Enter still waiting, and the read then gets both.
TEST_F(ConsoleTest, KeyEndsPauseAndIsReadNext) {
  sim.key_at(1'000'000'000, Key::chr('q'));
  sim.key_at(1'000'000'000, Key{KeyKind::enter});
  con.pause(10);
  EXPECT_EQ(sim.now(), 1'000'000'000);
  // A key already typed does not end the next pause.
  con.pause(2);
  EXPECT_EQ(sim.now(), 1'000'000'000 + ticks_to_nanos(36));
  EXPECT_EQ(con.read_answer(""), "q");
}

// The Enter that ended the pause is not swallowed: it is first in the queue, so the read returns
// an empty line before reaching "later".
TEST_F(ConsoleTest, EnterDuringPauseGivesEmptyAnswer) {
  sim.key_at(5, Key{KeyKind::enter});
  con.pause(3);
  sim.answer("later");
  EXPECT_EQ(con.read_answer(""), "");
}

// Break throws out of either wait without needing Enter. What was typed before it stays on the
// screen, as the cursor column shows.
TEST_F(ConsoleTest, BreakDuringPauseOrReadIsBreak) {
  sim.key_at(100, Key{KeyKind::brk});
  EXPECT_THROW(con.pause(5), BreakPressed);
  sim.type_at(sim.now(), "ab", false);
  sim.key_at(sim.now(), Key{KeyKind::brk});
  EXPECT_THROW(con.read_answer(""), BreakPressed);
  EXPECT_EQ(con.screen().cursor_col, 5);  // after "? ab"
}

// The prompt's 2 columns and 78 characters fill row 42, and the other 22 wrap, which scrolls once.
// Enter scrolls again, so the two parts end on rows 40 and 41 with the cursor back on row 42.
TEST_F(ConsoleTest, LongLineWrapsAndScrollsAtTheBottom) {
  con.move_cursor(42, 1);
  sim.type_at(0, std::string(100, 'w'));
  EXPECT_EQ(con.read_answer(""), std::string(100, 'w'));
  EXPECT_EQ(row_trim(40), "? " + std::string(78, 'w'));
  EXPECT_EQ(row_trim(41), std::string(22, 'w'));
  EXPECT_EQ(con.screen().cursor_row, 42);
}

}  // namespace
}  // namespace cooldad
