// The program run on the simulated machine: title sequence, failure path and Break.
#include <gtest/gtest.h>

#include "console/console.h"
#include "game/game.h"
#include "play_support.h"

namespace cooldad {
namespace {

// 2048 counts of a 1,193,180 Hz clock last about 1.716 ms. The sound checks give tone lengths in
// blocks of 33 such periods, so a length of 20 is 660 periods, about 1.13 s.
constexpr double kPeriodNs = 2048.0 * 1e9 / 1193180.0;

// The match is on the whole trimmed row, and the leading blank counts. The line stays up for a
// while, so callers pick its first snapshot for when it appears and its last for the finished
// title.
bool disk_line(const Screen& s) {
  return row_trimmed(s, 13) == " Please insert Disk 2 into Drive b:";
}
bool replay_note(const Screen& s) {
  return row_trimmed(s, 1) ==
         " please note there are dozens of endings so definitely worth a few replays";
}

// Up to the first question's read, where the answers run out.
PlayResult title_run(PlayOptions o = {}) {
  return play(o);
}

TEST(TitleTest, FinalScreenCellByCell) {
  const PlayResult r = title_run();
  ASSERT_TRUE(r.still_asking);
  const Snapshot* end = last_snapshot(r, disk_line);
  ASSERT_NE(end, nullptr);
  const Screen& s = end->screen;
  struct Row {
    int row;
    int from;  // first written column
    const char* text;
  };
  // Blanks in a text are written cells too. Row 8 would look empty as text, and only its colours
  // show the 16 blanks. Row 6 starts at column 3, so its first two cells must still be untouched.
  const Row rows[] = {
      {1, 1, "GET READY MOTHERFUCKERS"},
      {3, 1, "ITS QUORVAN 2017"},
      {4, 1, "en hallo aan al mijn belgische fans!"},
      {6, 3, "TOPICS: Cool Dads / Cooking / The Apocalypse"},
      {7, 1, "Onderwerpen: hippe vaders, het koken, de apocalyps"},
      {8, 1, "                "},
      {9, 1, " SUCCESS"},
      {11, 1, " by...Tomsk Vellaburn"},
      {12, 1, "                      (fb: Ardo Pensky)"},
      {13, 1, " Please insert Disk 2 into Drive b:"},
  };
  for (int row = 1; row <= 42; ++row) {
    const Row* written = nullptr;
    for (const Row& w : rows) {
      // Rows missing from the table, such as 2 or 14, leave this null; the length is then 0 and
      // the entire row is expected blank in 7 on 0.
      if (w.row == row) written = &w;
    }
    for (int col = 1; col <= 80; ++col) {
      const Cell& cell = s.at(row, col);
      const int len = written ? static_cast<int>(std::string_view(written->text).size()) : 0;
      const bool inside = written && col >= written->from && col < written->from + len;
      if (inside) {
        // Columns count from 1 and the text from 0: on row 6, column 3 less `from` 3 gives index
        // 0, the 'T'.
        EXPECT_EQ(cell, (Cell{written->text[col - written->from], 0, 1})) << row << "," << col;
      } else {
        EXPECT_EQ(cell, (Cell{' ', 7, 0})) << row << "," << col;
      }
    }
  }
  // Row 43 holds no text but is blue across its full width, so the loop above stops at 42.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.at(43, col), (Cell{' ', 0, 1})) << col;
  EXPECT_EQ(s.cursor_row, 14);
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_FALSE(s.cursor_visible);
  // The first question's screen clear turns the whole screen blue.
  const Snapshot* question = first_snapshot(r, replay_note);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->screen.at(30, 40), (Cell{' ', 0, 1}));
  EXPECT_NEAR(static_cast<double>(question->time) / 1e9, 27.8, 0.05);
}

TEST(TitleTest, TopicsLineCorrectsItself) {
  const PlayResult r = title_run();
  struct Stage {
    const char* row6;
    const char* row7;
    const char* row8;
  };
  const Stage stages[] = {
      {"  TOPICS: Goosing Up / Your Mom / On IRC", "...wait", ""},
      {"  TOPICS: Zombie / Werewolves / ...boobies", "", ""},
      {"  TOPICS: Zombie / Werewolves / ...boobies", "", " damnit"},
      {"  TOPICS: Cool Dads / Cooking / The Apocalypse",
       "Onderwerpen: hippe vaders, het koken, de apocalyps", ""},
  };
  // Moves on only when the awaited stage is found, so the stages must come in this order, each in
  // a later snapshot than the one before. Screens in between that match nothing are passed over.
  std::size_t next = 0;
  for (const Snapshot& snap : r.screens) {
    if (next == std::size(stages)) break;
    const Stage& st = stages[next];
    if (row_trimmed(snap.screen, 6) == st.row6 && row_trimmed(snap.screen, 7) == st.row7 &&
        row_trimmed(snap.screen, 8) == st.row8) {
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(stages)) << "stages seen in order";
  const Snapshot* bar = first_snapshot(
      r, [](const Screen& s) { return row_trimmed(s, 6).find("Zombie") != std::string::npos; });
  ASSERT_NE(bar, nullptr);
  // Blanks written over old text keep the blue background, which trimmed text cannot show. The new
  // row 6 text has 40 characters from column 3, hence blue up to column 42.
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(bar->screen.at(7, col).bg, col <= 21 ? 1 : 0) << col;  // 21 blanks over "...wait"
    EXPECT_EQ(bar->screen.at(6, col).bg, col >= 3 && col <= 42 ? 1 : 0) << col;
  }
}

TEST(TitleTest, SoundsOfTheTitle) {
  const PlayResult r = title_run();
  std::vector<SoundStep> s = r.sound;
  // 74 sweep tones and the six listed below. Later sounds are allowed, but fewer would put the
  // indexes up to 79 out of range.
  ASSERT_GE(s.size(), 74U + 6U);
  // The sweep climbs 1 Hz a step from 37 to 110 Hz without gaps.
  for (int i = 0; i < 74; ++i) {
    EXPECT_EQ(s[i].freq, 37 + i);
    if (i > 0) {
      EXPECT_EQ(s[i].start, s[i - 1].end);
    }
  }
  // Frequency in Hz, then length in blocks of 33 periods. These follow the sweep, so entry 0 is
  // step 74 and entry 5 is step 79.
  const std::vector<std::pair<int, std::int64_t>> rest = {{60, 20}, {100, 10}, {100, 2},
                                                          {100, 2}, {300, 3},  {257, 3}};
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const SoundStep& step = s[74 + i];
    EXPECT_EQ(step.freq, rest[i].first);
    // The 2 ns of slack allow for start and end being whole nanoseconds while the period is a
    // fraction.
    EXPECT_NEAR(static_cast<double>(step.end - step.start), rest[i].second * 33 * kPeriodNs, 2);
  }
  EXPECT_EQ(s[77].start, s[76].end);  // the two short tones one after the other
  EXPECT_EQ(s[79].start, s[78].end);  // 257 Hz right after 300 Hz

  // "ITS QUORVAN 2017" is up while the last two sweep tones are still to sound.
  const Snapshot* its =
      first_snapshot(r, [](const Screen& sc) { return row_trimmed(sc, 3) == "ITS QUORVAN 2017"; });
  ASSERT_NE(its, nullptr);
  // Steps 72 and 73 end the sweep, so the line has to appear during step 71, the 108 Hz tone.
  EXPECT_LT(its->time, s[72].start);
  EXPECT_GE(its->time, s[71].start);
  // "...wait" is shown as the 60-Hz tone starts, not after it.
  const Snapshot* wait =
      first_snapshot(r, [](const Screen& sc) { return row_trimmed(sc, 7) == "...wait"; });
  ASSERT_NE(wait, nullptr);
  EXPECT_LE(wait->time, s[74].start);
  // The text may lead the tone by one period at most, with 1 ns for rounding.
  EXPECT_LE(static_cast<double>(s[74].start - wait->time), kPeriodNs + 1);
}

TEST(TitleTest, AlreadyIn80x43TheTitleRunsOnBlue) {
  PlayOptions o;
  o.machine.size = {43, 80};
  o.machine.start_mode = ScreenMode::text43;
  const PlayResult r = title_run(o);
  const Snapshot* end = last_snapshot(r, disk_line);
  ASSERT_NE(end, nullptr);
  // A cell the title never writes: blue here, whereas a start in the other mode leaves it 7 on 0.
  EXPECT_EQ(end->screen.at(2, 1), (Cell{' ', 0, 1}));
  EXPECT_EQ(end->screen.at(42, 80), (Cell{' ', 0, 1}));
  EXPECT_EQ(end->screen.at(1, 1), (Cell{'G', 0, 1}));
}

TEST(TitleTest, KeyInOneOfTheThreeDiskPausesEndsOnlyThatPause) {
  const PlayResult plain = title_run();
  const Snapshot* disk = first_snapshot(plain, disk_line);
  ASSERT_NE(disk, nullptr);
  const Snapshot* question = first_snapshot(plain, replay_note);
  PlayOptions o;
  // Pressed one second into the first disk pause, and not a character that could turn up in the
  // answer.
  o.keys = {{disk->time + 1'000'000'000, Key{KeyKind::other}}};
  const PlayResult r = title_run(o);
  const Snapshot* q = first_snapshot(r, replay_note);
  ASSERT_NE(q, nullptr);
  // One pause loses what was left of it after that second. Had the key cut the other two short as
  // well, the question would come earlier still.
  EXPECT_EQ(q->time, question->time - (ticks_to_nanos(pause_ticks(2)) - 1'000'000'000));
}

TEST(TitleTest, LetterTypedToCutAPauseShowsAfterTheFirstPrompt) {
  PlayOptions o;
  // Five seconds is well before the first question at about 27.8 s, so the key ends a pause and
  // still waits in the input for the read.
  o.keys = {{5'000'000'000, Key::chr('x')}};
  const PlayResult r = title_run(o);
  ASSERT_TRUE(r.still_asking);
  const int row = r.last_screen.cursor_row;
  EXPECT_EQ(row_trimmed(r.last_screen, row), "? x");
  // "? x" fills columns 1 to 3, leaving the cursor just after the typed letter.
  EXPECT_EQ(r.last_screen.cursor_col, 4);
}

TEST(TitleTest, EnterTypedToCutAPauseIsAnEmptyFirstAnswer) {
  PlayOptions o;
  o.keys = {{5'000'000'000, Key{KeyKind::enter}}};
  const PlayResult r = title_run(o);
  const int row = r.last_screen.cursor_row;
  // The empty answer leaves its prompt on the row above, and the cursor's row already holds the
  // repeated one.
  EXPECT_EQ(row_trimmed(r.last_screen, row - 1), "?");
  EXPECT_EQ(row_text(r.last_screen, row).substr(0, 70), kRepromptLong + "? ");
}

TEST(RunTest, TooSmallTerminalFailsBeforeTheTitle) {
  PlayOptions o;
  o.machine.size = {24, 80};
  o.machine.grant_size_request = false;
  o.keys = {{0, Key::chr('q')}};  // typed earlier: discarded
  o.answers = {""};               // the one key
  const PlayResult r = play(o);
  EXPECT_EQ(r.exit_status, kExitFailure);
  // Shows that the early 'q' did not count as the key: had it been taken, the scripted answer
  // would be left over.
  EXPECT_EQ(r.answers_used, 1U);
  EXPECT_EQ(r.last_screen.mode, ScreenMode::start);
  EXPECT_EQ(r.last_screen.rows, 24);
  EXPECT_EQ(row_trimmed(r.last_screen, 1), "Illegal function call in set_text_mode");
  EXPECT_EQ(row_trimmed(r.last_screen, 2), "Hit any key to return to system");
  // Looks through every snapshot, since a title shown briefly and then cleared would not be on the
  // last screen.
  for (const Snapshot& s : r.screens) {
    EXPECT_EQ(screen_text(s.screen).find("GET READY"), std::string::npos);
  }
  EXPECT_TRUE(r.sound.empty());
}

TEST(RunTest, FailureWaitsForOneMoreKey) {
  PlayOptions o;
  o.machine.size = {24, 80};
  o.machine.grant_size_request = false;
  o.keys = {{0, Key::chr('q')}};
  const PlayResult r = play(o);
  // With the same early key but no scripted answer, the program is left waiting at the prompt.
  EXPECT_TRUE(r.still_asking);
}

TEST(RunTest, BreakDuringTheTitleOrARead) {
  // 3 s falls in the title; 60 s is past the first question, so that Break arrives during a read.
  for (Nanos at : {Nanos{3'000'000'000}, Nanos{60'000'000'000}}) {
    PlayOptions o;
    o.keys = {{at, Key{KeyKind::brk}}, {at + 1'000'000'000, Key::chr('k')}};  // and the one key
    const PlayResult r = play(o);
    EXPECT_EQ(r.exit_status, kExitBreak) << at;
    // The rows are counted back from the cursor, because the message lands at a different height
    // depending on when Break came.
    const int row = r.last_screen.cursor_row;
    EXPECT_EQ(row_trimmed(r.last_screen, row - 1), "Hit any key to return to system") << at;
    EXPECT_NE(row_trimmed(r.last_screen, row - 2).find("*Break*"), std::string::npos) << at;
  }
}

}  // namespace
}  // namespace cooldad
