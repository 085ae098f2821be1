// The map of the explored story: the answers a game records, the map they make, and that
// the map never shows what those games did not.
#include "game/story_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_observer.h"
#include "game/game.h"
#include "play_support.h"

namespace cooldad {
namespace {

// Leads to the portal's question and stops there, so the next answer appended is the number typed
// at the portal.
const Answers kToPortal = {"a", "a", "a", "b", "c"};

// One game to play. The time of day matters to games that reach the timer, where it settles the
// destination: time_for(7) gives destination 7.
struct Game {
  Answers answers;  // the end screen's line is not among them
  int time_of_day = 0;
};

// Plays each game from the start and joins their recorded steps in playing order. Steps that games
// share, such as the first answers, appear once per game, so the map has to cope with duplicates.
std::vector<ExploredStep> explore(const std::vector<Game>& games) {
  std::vector<ExploredStep> steps;
  for (const Game& game : games) {
    // The empty answer is for the end screen's line. With it the game runs past its ending, which
    // is what gets the last answer recorded.
    const PlayResult r = play_answers(concat(game.answers, {""}), game.time_of_day);
    steps.insert(steps.end(), r.explored.begin(), r.explored.end());
  }
  return steps;
}

// Joins the steps in the form they have as records, so a failing comparison shows readable lines
// instead of structs.
std::string lines(const std::vector<ExploredStep>& steps) {
  std::string out;
  for (const ExploredStep& step : steps) out += explored_line(step);
  return out;
}

// What a game records: each answer with the next stop it led to, passages passed over,
// the portal's range and the timer's destination; nothing for an answer that had not led
// anywhere yet when the game ended.
TEST(ExploredSteps, EachAnswerWithWhereItLed) {
  struct Case {
    const char* name;
    Game game;
    const char* steps;
  };
  const std::vector<Case> cases = {
      {"letters, a re-prompt not recorded",
       {{"a", "x", "c", "b"}},
       "identity_question a family_question\nfamily_question c divorced_question\n"
       "divorced_question b ending_javascript\n"},
      {"a passage passed over",
       {{"a", "a", "a", "b", "a"}},
       "identity_question a family_question\nfamily_question a texts_question\n"
       "texts_question a bar_question\nbar_question b friend_house_question\n"
       "friend_house_question a ending_gravy_robbers\n"},
      {"any answer",
       {{"a", "a", "c", "Q", "b"}},
       "identity_question a family_question\nfamily_question a texts_question\n"
       "texts_question c outfit_question\noutfit_question * show_question\n"
       "show_question b ending_chicken\n"},
      {"the portal's range and the timer's destination",
       {concat(kToPortal, {"5"}), time_for(7)},
       "identity_question a family_question\nfamily_question a texts_question\n"
       "texts_question a bar_question\nbar_question b friend_house_question\n"
       "friend_house_question c portal_number\nportal_number 4-5 timer_jump\n"
       "timer_jump 7 ending_restaurant\n"},
      {"the portal's last range",
       {concat(kToPortal, {"1e9"})},
       "identity_question a family_question\nfamily_question a texts_question\n"
       "texts_question a bar_question\nbar_question b friend_house_question\n"
       "friend_house_question c portal_number\nportal_number other ending_big_mistake\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is played alone, so the text is the full record of one game. In the passage case,
    // b at the bar goes through confess_hunger, but the step names friend_house_question, the next
    // place that asks something.
    EXPECT_EQ(lines(explore({c.game})), c.steps);
  }
}

// Plays the same short game twice: once to the end to learn when the ending's text appears, then
// again with Break pressed shortly after that moment. This relies on both runs keeping the same
// clock times.
TEST(ExploredSteps, AnAnswerWhoseEndingWasCutShortLedNowhereYet) {
  // Break while the ending's text is on the screen, before its end screen.
  const PlayResult whole = play_answers({"c", ""});
  const Snapshot* ending = first_snapshot(whole, [](const Screen& s) {
    return screen_text(s).find("it is an ordinary morning") != std::string::npos;
  });
  // Has to stop the test on failure, as the snapshot's time is read below.
  ASSERT_NE(ending, nullptr);
  PlayOptions options;
  options.answers = {"c"};
  // Times are in nanoseconds: Break comes one second after the ending's text was first seen, and
  // another key one second after that.
  options.keys = {{ending->time + 1'000'000'000, Key{KeyKind::brk}},
                  {ending->time + 2'000'000'000, Key{}}};
  const PlayResult cut = play(options);
  // Shows that Break really ended the game. Without this check, an empty record could come from
  // some other early stop.
  ASSERT_EQ(cut.exit_status, kExitBreak);
  EXPECT_EQ(lines(cut.explored), "");
  // The uninterrupted game does record the step, so the empty record above is due to the cut and
  // not to the answer.
  EXPECT_EQ(lines(whole.explored), "identity_question c ending_normal_day\n");
}

std::string map_of(const std::vector<ExploredStep>& steps, std::size_t width = 1000) {
  // The 3 and 39 are fixed numbers for the closing line and have nothing to do with the steps: a
  // map of a single game also says 3 of 39. The count of questions with untried options does come
  // from the steps. The default width of 1000 is wide enough to keep each paragraph here on one
  // line.
  return map_text(story_map(steps, story_graph()), 3, 39, width);
}

// The map of recorded games, each paragraph on one line: a question reached twice, the
// portal with a range tried and others not, the timer's jump, an answer that takes anything.
TEST(StoryMap, ShowsEachQuestionSeenOnceAndWhereEachOptionLed) {
  struct Case {
    const char* name;
    std::vector<Game> games;
    const char* map;
  };
  // In the third case the timer's destination 2 is the question that (B) also leads to. It is
  // written out under the timer, which comes first from top to bottom, so (B) just points back to
  // it. The 8 questions with something untried are the first one, the family, texts, bar, friend's
  // house, portal and so-sure questions, and the show. The outfit question is not among them,
  // because its one recorded step, *, covers all four options.
  const std::vector<Case> cases = {
      {"nothing played",
       {},
       "Your map is empty. Play a game (cooldad, or cooldad --plain) and each question you\n"
       "see, the answers you try and where they lead are kept for it. Games with --fast\n"
       "are not recorded.\n"},
      {"one game",
       {{{"c"}}},
       R"MAP(please note there are dozens of endings so definitely worth a few replays
OK new phone who dis ?
  (A) a cool Dad: not tried yet
  (B) a cool non-dad: not tried yet
  (C) a non-cool dad
    THE unhappy #2 END (found)
  (D) neither cool nor dad: not tried yet

You have found 3 of 39 endings; 1 of your seen questions have options not tried yet.
)MAP"},
      {"shared questions, the portal, the timer, any answer",
       {{concat(kToPortal, {"4", "b"}), time_for(2)},
        {{"b", "d"}},
        {concat(kToPortal, {"138"})},
        {{"a", "a", "c", "Q", "b"}}},
       R"MAP(please note there are dozens of endings so definitely worth a few replays
OK new phone who dis ?
  (A) a cool Dad
    Fuck yeah it's cool dads time.
    Where dat wife at? Where dem kids at?
      (a) Sleepin while I'm creepin!
        it's 10:22pm. the wife and kids are asleep. while you're wondering what to do with yourself, your phone lights up with three texts. the first is from your fellow cool dad Gorvis: "watching hockey at the usual spot, come down here". the next one is from the furry werewolf Zivane, who says she's just at home watching tv. the last one is from Tannok: "going to a cool show tonight, you should really come". WHAT WILL YOU DO?
          (a) Meet Gorvis at the bar
            You meet Gorvis at the hipster hockey bar on Electric Avenue in Calgary. everyone's dressed real nice, but they still cheer for the home team with a passion. you wear your finest flannel, and as you walk in you realize that you are
            getting kind of hungry. What do you do?
              (a) Order some PUB GRUB: not tried yet
              (b) Reveal to Gorvis that im hungry even tho it might damage his opinion of me
                You arrive at Gorvis's house and it's impressive. the meditation room is bigger than you remember, the ficus plants are superb, and his collection of women's shoes in various sizes is neatly displayed. does he have a tissue box? HELL
                YES he has a tissue box. Gorvis looks at you with a tear in his eye and says `what'll it be?'
                  (a) Bangers + MASH: not tried yet
                  (b) lets make mushroom chocs and trip balls: not tried yet
                  (c) This pineapple pizza he's got in his fridge
                    the pineapple pizza is cooking when Gorvis looks out the window and says `dude, it's the apocalypse.'
                    `huh?' You look out the window and see that it is indeed the apocalypse.
                    `good thing i've got an interdimensional portal in my basement' says Gorvis. `wanna take a trip to another dimension?'
                    you both go down to the basement and there it is: the portal. it can take you to any dimension from 1 to 138. `you pick' says Gorvis.
                      4 or 5
                        whirrbuzzclick the timer begins whirring and buzzing and goozling and sends you to....
                          sent you to:
                            What makes you so sure that you're cool?
                              (A) I'm lying, I'm not actully cool: not tried yet
                              (B) I tell stories that always start w/ me smoking a cigarette
                                THE neutral #1 END (found)
                              (C) My body temperature is unusually low: not tried yet
                              (D) Skinny Jeans
                                THE Unhappy #1 END (found)
                      138
                        THE God Ending #1 END (found)
                      other numbers: not tried yet
              (c) Hit on these fine werewolf chicks celebrating a birthday over in the other booth, courageously ignoring my feelings of hunger: not tried yet
          (b) see if Zivane will invite you over: not tried yet
          (c) meet Tannok at `cool show'
            Ok you're going to electric avenue to meet tannok how are you dressing.
              (a) Scarves, Tank Top, Suit Jacket, Sunglasses
                great choice, you look extremely cool in your scarves, tank top, suit jacket and sunglasses. so you head down to a grungy little bar on Electric Avenue where a local punk band is playing its biggest hit of the summer, and Tannok
                is easy to spot: he's 7 feet tall, he's wearing a colonial English wig, he has 3 safety pins in his ears, he's hitting the man in front of him with a chicken and smoking a slim cigarette. what do you do?
                  (a) bum a virginia slim: not tried yet
                  (b) steal the chicken
                    THE Happy Ending #7 END (found)
                  (c) just enjoy the show: not tried yet
                  (d) ignore tannok and hit on some hot ass: not tried yet
              (b) Scarves, Tank Top, Suit Jacket, Sunglasses
                (see above: great choice, you look extremely cool...)
              (c) Scarves, Tank Top, Suit Jacket, Sunglasses
                (see above: great choice, you look extremely cool...)
              (d) Scarves, Tank Top, Suit Jacket, Sunglasses
                (see above: great choice, you look extremely cool...)
          (d) apply for a homestead exemptions: not tried yet
      (b) with me while we're out to dinner at this siik ass restaurant: not tried yet
      (C) oh no no no...i'm divorced...but in a cooool way: not tried yet
  (B) a cool non-dad
    (see above: What makes you so sure that...)
  (C) a non-cool dad: not tried yet
  (D) neither cool nor dad: not tried yet

You have found 3 of 39 endings; 8 of your seen questions have options not tried yet.
)MAP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_of(explore(c.games)), c.map);
  }
}

// In a narrow column: words wrap under their row, and "not tried yet" stays whole.
TEST(StoryMap, WrapsLongRowsUnderThemselves) {
  // At 40 columns, option (D) would need 41 with its remark, so "dad:" moves down together with
  // "not tried yet" instead of the remark being split from it. Continued option rows start under
  // the option's words, four columns past its letter. Two questions count as having untried
  // options: the first one and the family question.
  EXPECT_EQ(map_of(explore({{{"a", "b"}}}), 40), R"MAP(please note there are dozens of endings
so definitely worth a few replays
OK new phone who dis ?
  (A) a cool Dad
    Fuck yeah it's cool dads time.
    Where dat wife at? Where dem kids
    at?
      (a) Sleepin while I'm
          creepin!: not tried yet
      (b) with me while we're out to
          dinner at this siik ass
          restaurant
        THE unhappy #4 END (found)
      (C) oh no no no...i'm
          divorced...but in a cooool
          way: not tried yet
  (B) a cool non-dad: not tried yet
  (C) a non-cool dad: not tried yet
  (D) neither cool nor
      dad: not tried yet

You have found 3 of 39 endings; 2 of
your seen questions have options not
tried yet.
)MAP");
}

// Steps that the story does not resolve that way (a damaged or hand-made file, another
// version's) add nothing: neither the ending they name nor a question no game reached.
TEST(StoryMap, LeavesOutStepsTheStoryDoesNotResolve) {
  const std::vector<ExploredStep> real = explore({{{"c"}}});
  // The forged list keeps the real step, so the first question and ending_normal_day are both
  // reached. The added steps from those two must therefore be refused for what they say, not for
  // being out of reach.
  std::vector<ExploredStep> forged = real;
  // The faults differ. Answer a at the first question leads to family_question, not to the ending
  // named. The so_sure_question step is one the story does have, and is left out just because
  // nothing leads to it. A 9 typed at the portal would be recorded as other, and an ending takes
  // no answers.
  for (ExploredStep step : std::vector<ExploredStep>{
           {"identity_question", "a", "ending_javascript"},
           {"identity_question", "e", "ending_firestorm"},
           {"so_sure_question", "b", "ending_cool_guy_deli"},  // no step reaches it
           {"confess_hunger", "a", "friend_house_question"},   // a passage
           {"portal_number", "9", "ending_big_mistake"},
           {"timer_jump", "21", "identity_question"},
           {"ending_normal_day", "a", "identity_question"}}) {
    forged.push_back(step);
  }
  // Comparing whole maps also covers the closing count of questions, which would change if a
  // forged step had brought in another question.
  EXPECT_EQ(map_of(forged), map_of(real));
}

TEST(StoryMap, RecordLinesReadBackAndBadOnesAreSkipped) {
  // The text mixes what must be accepted (a carriage return before the line end, blanks round the
  // record, a last line without a line end) with what must be skipped: too few or too many fields,
  // and two lines that have three fields but are still refused.
  const ParsedExplored parsed = parse_explored(
      "# comment\n\nidentity_question c ending_normal_day\r\n"
      "portal_number 4-5 timer_jump\n"
      "  timer_jump 7 ending_restaurant  \n"
      "too few\n"
      "one two three four\n"
      "Capital a b\n"
      "bad\x01 a b\n"
      "outfit_question * show_question");
  EXPECT_EQ(lines(parsed.steps),
            "identity_question c ending_normal_day\nportal_number 4-5 timer_jump\n"
            "timer_jump 7 ending_restaurant\noutfit_question * show_question\n");
  EXPECT_EQ(parsed.skipped, (std::vector<int>{6, 7, 8, 9}));
}

// What the console wrote, as one text: each line end a line end, blanks made single.
class Transcript final : public ConsoleObserver {
 public:
  // A line may arrive in several pieces. They are gathered here and their blanks are made single
  // when the line ends, so blanks on either side of a join are merged too.
  void text(std::string_view text, int /*fg*/, int /*bg*/) override { open_ += text; }
  void line_end() override { end_line(); }
  // A clear closes the open line, so that words from before and after it cannot join into a phrase
  // that was never on the screen.
  void cleared(int /*fg*/, int /*bg*/) override { end_line(); }
  // Searches the ended lines; text still in open_ is not seen. The words looked for get the same
  // treatment of blanks as the transcript, or differences in spacing would hide a match.
  [[nodiscard]] bool shows(std::string_view words) const {
    return all_.find(single_blanks(words)) != std::string::npos;
  }
  // Drops blanks at the start, after another blank and after a line end, and takes back one that
  // stands before a line end. For example, "  a  b " followed by a line end and " c" gives "a b",
  // the line end and "c". A single blank at the very end of the input stays.
  static std::string single_blanks(std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
      if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    }
    return out;
  }

 private:
  void end_line() {
    all_ += single_blanks(open_) + '\n';
    open_.clear();
  }
  std::string open_;  // the line being written
  std::string all_;   // the lines ended, blanks made single
};

std::string without_suffix(std::string s, std::string_view suffix) {
  // The size is tested first because the subtraction in compare would wrap for a string shorter
  // than the suffix. Text without the suffix comes back unchanged, so callers need not ask
  // beforehand.
  if (s.size() >= suffix.size() &&
      s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
    s.resize(s.size() - suffix.size());
  }
  return s;
}

// The map's own words, which no game writes.
bool map_words(const std::string& text) {
  // Matched whole, so a row that merely contains such words is still looked up in the transcript.
  if (text == "sent you to:" || text == "any number" || text == "other numbers") return true;
  for (const PortalRange& range : kPortalRanges) {
    if (text == range.label) return true;
  }
  return false;
}

// Partial games at random (answers running out, Break at any moment, any time of day), a
// few at a time: the map of each few names only what one of them wrote.
TEST(StoryMap, NamesNothingThatNoGameShowed) {
  // Mixes letters the questions take, a capital, answers that get refused, an empty line and
  // portal numbers, so that games take many routes and meet re-prompts on the way.
  const std::vector<std::string> pool = {"a", "b", "c", "d", "B", "x",   "",  "2",
                                         "4", "5", "6", "7", "8", "138", "42"};
  // A fixed seed and plain remainders, with no library distribution whose results may differ
  // between platforms, give the same games on each run, so a reported trial can be repeated.
  std::mt19937 random(34);
  std::size_t rows_checked = 0;
  // Ends after the first trial that fails, as later ones would mostly add more output.
  for (int trial = 0; trial < 150 && !HasFailure(); ++trial) {
    Transcript transcript;
    std::vector<ExploredStep> steps;
    // Between 1 and 4 games share one transcript and one list of steps, because the map of several
    // games may show what any one of them wrote. The count is drawn once, in the loop's first
    // part; drawing it in the condition would change it on each pass.
    for (std::size_t game = 0, games = 1 + random() % 4; game < games; ++game) {
      PlayOptions options;
      options.observer = &transcript;
      options.machine.record_snapshots = false;
      options.machine.time_of_day = static_cast<int>(random() % 86400);
      // From 1 to 14 answers, with none set aside for the end screen, so some games run out of
      // input midway.
      for (std::size_t i = 0, n = 1 + random() % 14; i < n; ++i) {
        options.answers.push_back(pool[random() % pool.size()]);
      }
      if (random() % 2 == 0) {
        // Break falls 20 to 139 seconds into the game. The cast comes before the multiplication
        // because 139 seconds in nanoseconds is too large for 32 bits.
        const Nanos at = static_cast<Nanos>(20 + random() % 120) * 1'000'000'000;
        options.keys = {{at, Key{KeyKind::brk}}, {at + 1'000'000'000, Key{}}};
      }
      const PlayResult r = play(options);
      // Steps are kept from games that were broken off as well, since those are the ones where the
      // record could run ahead of what was shown.
      steps.insert(steps.end(), r.explored.begin(), r.explored.end());
    }
    // Uses the map's rows rather than map_text, so no wrapping or indentation gets between the
    // text and the transcript.
    for (const MapRow& row : story_map(steps, story_graph()).rows) {
      for (const std::string& text : row.text) {
        // The remark is the map's own addition. What remains, such as "(C) a non-cool dad", is an
        // option that must have been on the screen.
        std::string shown = without_suffix(text, ": not tried yet");
        if (row.kind == MapRow::Kind::ending) shown = without_suffix(shown, " (found)");
        if (row.kind == MapRow::Kind::see_above) {
          // "(see above: " is 12 characters long. With the closing bracket and then the dots
          // removed, "(see above: What makes you so sure that...)" leaves "What makes you so sure
          // that", the opening words of a text shown earlier. The bracket has to go first, as the
          // dots are not at the end until then.
          shown = without_suffix(without_suffix(shown.substr(12), ")"), "...");
        }
        if (map_words(shown)) continue;
        // Counted after the map's own words are skipped, so the total covers just the texts really
        // looked up.
        ++rows_checked;
        EXPECT_TRUE(transcript.shows(shown)) << "trial " << trial << ": " << text;
      }
    }
  }
  // The games went far enough to put much on the maps.
  EXPECT_GT(rows_checked, 1000U);
}

}  // namespace
}  // namespace cooldad
