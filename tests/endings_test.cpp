// The endings collection: the file's entries, where it lives, adding to it under a lock,
// `cooldad --endings`, and real-time games that record what they reached (or say in one line
// why not) while ten of them end at once.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_game.h"
#include "ending_routes.h"
#include "endings_store.h"
#include "game/run.h"
#include "sim/sim_platform.h"
#include "play_support.h"
#include "process_support.h"

namespace cooldad {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A fresh folder under the test's temporary folder, open to every user (some games below run
// as an unprivileged user).
fs::path scratch_folder() {
  std::string path = ::testing::TempDir() + "cooldad_endings_XXXXXX";
  EXPECT_NE(mkdtemp(path.data()), nullptr);
  fs::permissions(path, fs::perms::all);
  return path;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ids_of(const std::vector<FoundEnding>& found) {
  std::vector<std::string> ids;
  for (const FoundEnding& f : found) ids.push_back(f.id);
  return ids;
}

const StoryNode& ending(std::string_view id) {
  const StoryNode* node = story_graph().find(id);
  EXPECT_NE(node, nullptr) << id;
  return *node;
}

FoundEnding found(std::string_view id, std::string date = "2026-12-26") {
  return {std::move(date), std::string(id), std::string(ending(id).title)};
}

TEST(EndingsFile, EntriesCommentsAndTheFirstLineThatIsNoEntry) {
  struct Case {
    std::string text;
    std::vector<std::string> ids;
    std::string problem;
  };
  const Case cases[] = {
      {"", {}, ""},
      {"# a comment\n\n2026-12-26 ending_sports Ambiguous Ending #6\n", {"ending_sports"}, ""},
      // Hand edits: blanks and tabs between the fields, a line end of CRLF, no last line end.
      {"2026-01-02\tending_elbow   sexy ending #1  \r\n2026-01-03 ending_show Ambiguous ending #7",
       {"ending_elbow", "ending_show"},
       ""},
      // The first line of an ending holds; another version's ending is kept too.
      {"2026-01-02 ending_elbow sexy ending #1\n2026-05-05 ending_new_one A Title\n"
       "2026-02-02 ending_elbow sexy ending #1\n",
       {"ending_elbow", "ending_new_one"},
       ""},
      {"2026-01-02 ending_elbow sexy ending #1\nhello there\n", {"ending_elbow"}, "line 2"},
      {"2026-13-02 ending_elbow sexy ending #1\n", {}, "line 1"},
      {"26-12-2026 ending_elbow sexy ending #1\n", {}, "line 1"},
      {"2026-12-26 ending_elbow\n", {}, "line 1"},
      {"2026-12-26 Ending-Elbow sexy ending #1\n", {}, "line 1"},
      {"\n\n2026-12-26 ending_elbow sexy\x01 ending\n", {}, "line 3"},
      {std::string("2026-12-26 ending_elbow sexy\0ending\n", 36), {}, "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedEndings parsed = parse_endings(c.text);
    EXPECT_EQ(ids_of(parsed.found), c.ids);
    if (c.problem.empty()) {
      EXPECT_EQ(parsed.problem, "");
    } else {
      EXPECT_EQ(parsed.problem, c.problem + " is not a date, an ending and its title");
    }
  }
  // What the file holds reads back as it was written.
  const FoundEnding one = found("ending_javascript", "2027-03-04");
  const ParsedEndings back = parse_endings(endings_line(one));
  ASSERT_EQ(back.found.size(), 1U);
  EXPECT_EQ(back.found[0].date, one.date);
  EXPECT_EQ(back.found[0].title, "Unnecessarily Hostile ending #3");
}

TEST(EndingsFile, ThePathFollowsXdgStateHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;
  };
  const Case cases[] = {
      {"/x/state", "/home/u", "/x/state/cooldad/endings"},
      {"/x/state", nullptr, "/x/state/cooldad/endings"},
      {nullptr, "/home/u", "/home/u/.local/state/cooldad/endings"},
      {"", "/home/u/", "/home/u/.local/state/cooldad/endings"},
      {"relative/state", "/home/u", "/home/u/.local/state/cooldad/endings"},
      {nullptr, "", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(endings_path(c.xdg, c.home), c.path);
  }
}

TEST(EndingsFile, AddingMakesTheFoldersAndMergesWithWhatIsOnDisk) {
  const fs::path file = scratch_folder() / "state/cooldad/endings";
  ASSERT_EQ(add_ending(file, found("ending_sports", "2026-12-01")), "");
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  ASSERT_EQ(add_ending(file, found("ending_javascript", "2026-12-02")), "");
  // Found again later: the first date stays and the file is not rewritten.
  const auto written = fs::last_write_time(file);
  ASSERT_EQ(add_ending(file, found("ending_sports", "2026-12-03")), "");
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(read_endings(file).found[0].date, "2026-12-01");

  // A person's edits and another version's endings stay; a mode they chose too.
  std::string text = read_file(file) + "# mine\n2026-12-04 ending_from_later A Later Ending";
  write_text(file, text);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(add_ending(file, found("ending_chicken", "2026-12-05")), "");
  EXPECT_EQ(read_file(file), text + "\n2026-12-05 ending_chicken Happy Ending #7\n");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(EndingsFile, AFileThatIsNoCollectionIsLeftAsItIs) {
  const std::string big(2 << 20, 'x');
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"2026-12-01 ending_sports Ambiguous Ending #6\nmy shopping list\n",
       "endings line 2 is not a date, an ending and its title; it is left as it is"},
      {big, "endings is too large to be a collection of endings; it is left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const fs::path file = scratch_folder() / "endings";
    write_text(file, c.text);
    const std::string problem = add_ending(file, found("ending_javascript"));
    EXPECT_EQ(problem, file.string() + c.problem.substr(std::string("endings").size()));
    EXPECT_EQ(read_file(file), c.text);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
  }
  const fs::path folder = scratch_folder() / "endings";
  fs::create_directory(folder);
  EXPECT_EQ(add_ending(folder, found("ending_javascript")), folder.string() + " is not a file");
}

TEST(EndingsReport, CountsTheStorysEndingsAndShowsOnlyThoseFound) {
  const std::vector<const StoryNode*> endings = story_endings(story_graph());
  ASSERT_EQ(endings.size(), 39U);
  EXPECT_EQ(endings_report({}, endings), "You have found 0 of 39 endings.\n");
  // The game's own titles, in the order found; two endings with one title are two endings;
  // an ending this version does not have is neither shown nor counted.
  const std::vector<FoundEnding> found_ones = {
      {"2026-12-01", "ending_chicken", "edited by hand"},
      {"2026-12-02", "ending_from_later", "A Later Ending"},
      {"2026-12-03", "ending_javascript", "Unnecessarily Hostile ending #3"},
      {"2026-12-04", "ending_goomba_children", "Happy Ending #7"},
  };
  EXPECT_EQ(endings_report(found_ones, endings),
            "You have found 3 of 39 endings.\n"
            "Happy Ending #7                  2026-12-01\n"
            "Unnecessarily Hostile ending #3  2026-12-03\n"
            "Happy Ending #7                  2026-12-04\n");
}

// The game tells its observer once, with the ending reached, as its end screen begins.
TEST(EndScreenObserver, IsToldOnceWithTheEndingReachedAsItsEndScreenBegins) {
  struct Case {
    const char* id;
    bool brk_in_its_pause;  // Break before the end screen: nothing to tell
  };
  for (const Case c : {Case{"ending_chicken", false}, Case{"ending_goomba_children", false},
                       Case{"ending_javascript", true}}) {
    SCOPED_TRACE(c.id);
    const auto routes = routes::endings();
    const auto route = std::find_if(routes.begin(), routes.end(), [&](const routes::Ending& e) {
      return e.id == std::string(c.id);
    });
    ASSERT_NE(route, routes.end());
    SimPlatform::Options options;
    options.grant_size_request = true;
    SimPlatform sim(options);
    for (const std::string& a : route->answers) sim.answer(a);
    sim.answer("");                 // the end screen's line, or the key after Break
    std::vector<std::string> told;  // nodes entered, and "told: " the ending told
    RunHooks hooks;
    hooks.on_node = [&](std::string_view id) {
      told.emplace_back(id);
      if (c.brk_in_its_pause && id == c.id) sim.key_at(sim.now() + 1'000'000, Key{KeyKind::brk});
    };
    hooks.on_end_screen = [&](const StoryNode& node) {
      told.push_back("told: " + std::string(node.id));
    };
    const int status = run_program(sim, hooks);
    ASSERT_GE(told.size(), 2U);
    if (c.brk_in_its_pause) {
      EXPECT_EQ(status, kExitBreak);
      EXPECT_EQ(told.back(), c.id);
    } else {
      EXPECT_EQ(status, kExitEnd);
      EXPECT_THAT(std::vector<std::string>(told.end() - 3, told.end()),
                  ElementsAre(c.id, "end_screen", "told: " + std::string(c.id)));
    }
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& t) { return t.rfind("told", 0) == 0; }),
              c.brk_in_its_pause ? 0 : 1);
  }
}

// ---- The game as a process, in real time.

std::string answers_text(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  return text;
}

const routes::Ending& route_to(std::string_view id) {
  static const std::vector<routes::Ending> table = routes::endings();
  return *std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.id == id; });
}

Outcome endings_listing(const std::vector<std::string>& env) {
  ChildGame listing({"--endings"}, env);
  return listing.finish();
}

TEST(EndingsInRealTime, APlainGameRecordsItsEndingOrSaysInOneLineWhyNot) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& base)> env;
    std::function<void(const fs::path& base)> prepare;
    bool unprivileged;
    std::string kept_in;    // where the ending must be found afterwards ("" if nowhere)
    std::string err_about;  // what the one line on standard error names ("" for none)
  };
  const auto nothing = [](const fs::path&) {};
  std::vector<int> held;  // locks held until the games are over
  const std::string corrupt = "2026-12-01 ending_sports Ambiguous Ending #6\nnot an entry\n";
  const Case cases[] = {
      {"XDG_STATE_HOME set, HOME unset",
       [](const fs::path& b) {
         return std::vector<std::string>{"XDG_STATE_HOME=" + (b / "s").string()};
       },
       nothing, false, "s/cooldad/endings", ""},
      {"HOME only",
       [](const fs::path& b) { return std::vector<std::string>{"HOME=" + b.string()}; }, nothing,
       false, ".local/state/cooldad/endings", ""},
      {"neither", [](const fs::path&) { return std::vector<std::string>{}; }, nothing, false, "",
       "neither XDG_STATE_HOME nor HOME is set"},
      {"a corrupt file",
       [](const fs::path& b) { return std::vector<std::string>{"XDG_STATE_HOME=" + b.string()}; },
       [&](const fs::path& b) {
         fs::create_directory(b / "cooldad");
         write_text(b / "cooldad/endings", corrupt);
       },
       false, "", "endings line 2 is not a date, an ending and its title; it is left as it is"},
      {"a read-only folder",
       [](const fs::path& b) { return std::vector<std::string>{"XDG_STATE_HOME=" + b.string()}; },
       [](const fs::path& b) {
         fs::create_directory(b / "cooldad");
         fs::permissions(b / "cooldad", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
       },
       true, "", "cooldad: Permission denied"},
      {"a folder locked by a game that hangs",
       [](const fs::path& b) { return std::vector<std::string>{"XDG_STATE_HOME=" + b.string()}; },
       [&](const fs::path& b) {
         fs::create_directory(b / "cooldad");
         held.push_back(open((b / "cooldad").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
         ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
       },
       false, "", "did not answer in time"},
  };
  // Every case plays the typical path at once; a pause-free route still takes a minute.
  const routes::Ending& route = route_to("ending_javascript");
  std::vector<fs::path> bases;
  std::vector<std::unique_ptr<ChildGame>> games;
  for (const Case& c : cases) {
    bases.push_back(scratch_folder());
    c.prepare(bases.back());
    games.push_back(std::make_unique<ChildGame>(std::vector<std::string>{"--plain", "--mute"},
                                                c.env(bases.back()), c.unprivileged));
    games.back()->type(answers_text(concat(route.answers, {""})));
  }
  std::string typical;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const Outcome o = games[i]->finish();
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("THE Unnecessarily Hostile ending #3 END\n"));
    // The transcript is the same whatever became of the ending.
    if (typical.empty()) typical = o.out;
    EXPECT_EQ(o.out, typical);
    if (c.err_about.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_THAT(o.err, ::testing::StartsWith("cooldad: the ending was not added"));
      EXPECT_THAT(o.err, HasSubstr(c.err_about));
    }
    if (!c.kept_in.empty()) {
      const EndingsOnDisk kept = read_endings(bases[i] / c.kept_in);
      EXPECT_EQ(kept.problem, "");
      ASSERT_EQ(kept.found.size(), 1U);
      EXPECT_EQ(kept.found[0].id, "ending_javascript");
      EXPECT_EQ(kept.found[0].date, local_date_today());
      const Outcome listed = endings_listing(c.env(bases[i]));
      EXPECT_EQ(listed.status, 0);
      EXPECT_EQ(listed.out, "You have found 1 of 39 endings.\nUnnecessarily Hostile ending #3  " +
                                local_date_today() + "\n");
    }
  }
  for (const int fd : held) close(fd);
  EXPECT_EQ(read_file(bases[3] / "cooldad/endings"), corrupt);
  EXPECT_FALSE(fs::exists(bases[4] / "cooldad/endings"));
}

TEST(EndingsInRealTime, TenGamesThatReachTheirEndScreensAtOnceAreAllRecorded) {
  // Ten endings whose texts hold no pause and which all pause 5 seconds before the end
  // screen: answered at the same moment, the ten games reach their end screens together.
  const std::vector<routes::Ending> table = routes::endings();
  std::vector<const routes::Ending*> chosen;
  for (const routes::Ending& e : table) {
    const StoryNode& node = ending(e.id);
    const bool plain_text = std::none_of(node.text.begin(), node.text.end(), [](const Step& s) {
      return s.op == Op::pause || s.op == Op::tone || s.op == Op::sweep;
    });
    if (plain_text && node.then.size() == 1 && node.then[0].op == Op::pause &&
        node.then[0].a == 5 && chosen.size() < 10)
      chosen.push_back(&e);
  }
  ASSERT_EQ(chosen.size(), 10U);
  const fs::path base = scratch_folder();
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + base.string()};
  std::vector<std::unique_ptr<ChildGame>> games;
  for (const routes::Ending* e : chosen) {
    games.push_back(
        std::make_unique<ChildGame>(std::vector<std::string>{"--plain", "--mute"}, env));
    std::vector<std::string> first(e->answers.begin(), e->answers.end() - 1);
    games.back()->type(answers_text(first));
  }
  // Every game waits for its last answer...
  ASSERT_TRUE(eventually(
      [&] {
        bool all = true;
        for (std::size_t i = 0; i < games.size(); ++i) {
          games[i]->read_some(0);
          all = all && games[i]->waits_for_answer(chosen[i]->answers.size());
        }
        return all;
      },
      120));
  // ...and gets it, and the end screen's line, at once.
  for (std::size_t i = 0; i < games.size(); ++i) games[i]->type(chosen[i]->answers.back() + "\n\n");
  std::vector<std::string> want;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const Outcome o = games[i]->finish();
    EXPECT_EQ(o.status, 0) << chosen[i]->id;
    EXPECT_EQ(o.err, "") << chosen[i]->id;
    want.emplace_back(chosen[i]->id);
  }
  const EndingsOnDisk kept = read_endings(base / "cooldad/endings");
  EXPECT_EQ(kept.problem, "");
  std::vector<std::string> ids = ids_of(kept.found);
  std::sort(ids.begin(), ids.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  EXPECT_THAT(endings_listing(env).out,
              ::testing::StartsWith("You have found 10 of 39 endings.\n"));
}

TEST(EndingsInRealTime, FastGamesRecordNothing) {
  const fs::path base = scratch_folder();
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + base.string(), "HOME=" + base.string()};
  ChildGame game({"--plain", "--fast"}, env);
  game.type(answers_text(concat(route_to("ending_javascript").answers, {""})));
  const Outcome o = game.finish();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr("THE Unnecessarily Hostile ending #3 END\n"));
  EXPECT_TRUE(fs::is_empty(base));
}

TEST(EndingsListing, ShowsTheCollectionAndExitsZeroWithoutOne) {
  const fs::path base = scratch_folder();
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + base.string()};
  Outcome o = endings_listing(env);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "You have found 0 of 39 endings.\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::is_empty(base));  // looking makes nothing

  fs::create_directory(base / "cooldad");
  write_text(base / "cooldad/endings",
             "2026-12-01 ending_sports Ambiguous Ending #6\nnot an entry\n"
             "2026-12-02 ending_elbow sexy ending #1\n");
  o = endings_listing(env);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "You have found 1 of 39 endings.\nAmbiguous Ending #6  2026-12-01\n");
  EXPECT_EQ(o.err, "cooldad: " + (base / "cooldad/endings").string() +
                       " line 2 is not a date, an ending and its title\n");
}

}  // namespace
}  // namespace cooldad
