// The endings collection: the file's entries, where it lives, adding to it under a lock while
// many games add at once, the recorder a game tells its ending (and what it says when the
// ending cannot be kept), `cooldad --endings`, and a real game that records its ending.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "child_game.h"
#include "ending_routes.h"
#include "endings_store.h"
#include "game/run.h"
#include "game/story_map.h"
#include "map_store.h"
#include "play_support.h"
#include "process_support.h"
#include "sim/sim_platform.h"
#include "store_support.h"

namespace cooldad {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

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

// The first line of the listing: `n` of the story's endings found.
std::string found_of_all(int n) {
  return "You have found " + std::to_string(n) + " of " +
         std::to_string(story_graph().endings().size()) + " endings.\n";
}

FoundEnding found(std::string_view id, std::string date = "2026-12-26") {
  return {std::move(date), std::string(id), std::string(ending(id).title)};
}

TEST(EndingsFile, EntriesCommentsAndTheLinesThatAreNoEntry) {
  struct Case {
    std::string text;
    std::vector<std::string> ids;
    std::vector<int> skipped;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"# a comment\n\n2026-12-26 ending_sports Ambiguous Ending #6\n", {"ending_sports"}, {}},
      // Hand edits: blanks and tabs between the fields, a line end of CRLF, no last line end.
      {"2026-01-02\tending_elbow   sexy ending #1  \r\n2026-01-03 ending_show Ambiguous ending #7",
       {"ending_elbow", "ending_show"},
       {}},
      // The first line of an ending holds; another version's ending is kept too.
      {"2026-01-02 ending_elbow sexy ending #1\n2026-05-05 ending_new_one A Title\n"
       "2026-02-02 ending_elbow sexy ending #1\n",
       {"ending_elbow", "ending_new_one"},
       {}},
      // A line that is no entry is skipped, and the entries after it still count.
      {"2026-01-02 ending_elbow sexy ending #1\nhello there\n2026-01-03 ending_show x\n",
       {"ending_elbow", "ending_show"},
       {2}},
      {"2026-13-02 ending_elbow sexy ending #1\n26-12-2026 ending_show x\n", {}, {1, 2}},
      {"2026-12-26 ending_elbow\n2026-12-26 Ending-Elbow sexy ending #1\n", {}, {1, 2}},
      {"\n\n2026-12-26 ending_elbow sexy\x01 ending\n", {}, {3}},
      {std::string("2026-12-26 ending_elbow sexy\0ending\n", 36), {}, {1}},
      // A last line cut short by a crash or a full disk.
      {"2026-01-02 ending_elbow sexy ending #1\n2026-12-0", {"ending_elbow"}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Endings parsed = parse_endings(c.text);
    EXPECT_EQ(ids_of(parsed.found), c.ids);
    EXPECT_EQ(parsed.skipped, c.skipped);
  }
  EXPECT_EQ(said(skipped_lines_note("f", {7})),
            "f line 7 is not a date, an ending and its title; skipped");
  EXPECT_EQ(said(skipped_lines_note("f", {2, 9})),
            "f lines 2 and 9 are not a date, an ending and its title; skipped");
  EXPECT_EQ(said(skipped_lines_note("f", {2, 3, 4, 5, 6, 7, 9})),
            "f lines 2, 3, 4, 5, 6 and 2 more are not a date, an ending and its title; skipped");
  // What the file holds reads back as it was written.
  const FoundEnding one = found("ending_javascript", "2027-03-04");
  const Endings back = parse_endings(endings_line(one));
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
  ASSERT_NO_THROW(add_ending(file, found("ending_sports", "2026-12-01")));
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  ASSERT_NO_THROW(add_ending(file, found("ending_javascript", "2026-12-02")));
  // Found again later: the first date stays and the file is not rewritten.
  const auto written = fs::last_write_time(file);
  ASSERT_NO_THROW(add_ending(file, found("ending_sports", "2026-12-03")));
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(read_endings(file).found[0].date, "2026-12-01");

  // A person's edits and another version's endings stay; a mode they chose too.
  std::string text = read_file(file) + "# mine\n2026-12-04 ending_from_later A Later Ending";
  write_text(file, text);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_NO_THROW(add_ending(file, found("ending_chicken", "2026-12-05")));
  EXPECT_EQ(read_file(file), text + "\n2026-12-05 ending_chicken Happy Ending #7\n");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(EndingsReport, CountsTheStorysEndingsAndShowsOnlyThoseFound) {
  const std::vector<const StoryNode*> endings = story_graph().endings();
  EXPECT_EQ(endings_report({}, endings), found_of_all(0));
  // The game's own titles, in the order found; two endings with one title are two endings;
  // an ending this version does not have is neither shown nor counted.
  const std::vector<FoundEnding> found_ones = {
      {"2026-12-01", "ending_chicken", "edited by hand"},
      {"2026-12-02", "ending_from_later", "A Later Ending"},
      {"2026-12-03", "ending_javascript", "Unnecessarily Hostile ending #3"},
      {"2026-12-04", "ending_goomba_children", "Happy Ending #7"},
  };
  EXPECT_EQ(endings_report(found_ones, endings),
            found_of_all(3) +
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
    const routes::Ending* route = &routes::route_to(c.id);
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
    const int status = run_program(sim, sim, hooks);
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

// ---- The recorder a game uses.

// Bounds that only guard against a hang.
constexpr std::chrono::seconds kNoHang(60);

// A game on the simulated machine that plays the route to `id`, its end screen told to
// `recorder` as the game tells it; what the recorder says at the end.
std::string play_and_record(EndingsRecorder& recorder, std::string_view id) {
  SimPlatform::Options options;
  options.grant_size_request = true;
  SimPlatform sim(options);
  for (const std::string& a : routes::route_to(id).answers) sim.answer(a);
  sim.answer("");
  RunHooks hooks;
  hooks.on_end_screen = [&](const StoryNode& node) { recorder.record(node); };
  EXPECT_EQ(run_program(sim, sim, hooks), kExitEnd);
  return said(recorder.finish(kNoHang));
}

const std::string kNotAdded = "the ending was not added to the collection: ";

TEST(EndingsRecorder, KeepsTheEndingEachGameReachesInTheOrderFound) {
  const fs::path file = scratch_folder() / "state/cooldad/endings";
  for (const char* id : {"ending_javascript", "ending_chicken", "ending_javascript"}) {
    SCOPED_TRACE(id);
    EndingsRecorder recorder(file);
    EXPECT_EQ(play_and_record(recorder, id), "");
  }
  // One run records one ending: later calls are ignored.
  EndingsRecorder recorder(file);
  recorder.record(ending("ending_sports"));
  recorder.record(ending("ending_elbow"));
  EXPECT_EQ(said(recorder.finish(kNoHang)), "");

  const Endings kept = read_endings(file);
  EXPECT_EQ(ids_of(kept.found),
            (std::vector<std::string>{"ending_javascript", "ending_chicken", "ending_sports"}));
  for (const FoundEnding& f : kept.found) EXPECT_EQ(f.date, local_date_today());
  // A recorder told nothing says nothing.
  EXPECT_EQ(said(EndingsRecorder(file).finish(kNoHang)), "");
}

// The stores a game writes, each through its recorder: what the file is named, one record
// made as a game makes it, and how the line about a failure begins.
struct Store {
  const char* file;
  std::string record_line;  // a record the store writes, as its file holds it
  std::function<std::string(const fs::path& file)> record;  // the recorder's line
  std::string failed;
};

std::vector<Store> stores() {
  return {
      {"endings", "2026-12-01 ending_sports Ambiguous Ending #6\n",
       [](const fs::path& file) {
         EndingsRecorder recorder(file);
         recorder.record(ending("ending_javascript"));
         return said(recorder.finish(kNoHang));
       },
       kNotAdded},
      {"map", "identity_question c ending_normal_day\n",
       [](const fs::path& file) {
         MapRecorder recorder(file);
         recorder.record({"identity_question", "d", "ending_firestorm"});
         recorder.save();
         return said(recorder.finish(kNoHang));
       },
       "the map was not updated: "},
  };
}

TEST(StoreRecorders, SayInOneLineWhyNothingWasKeptAndLeaveTheFileAsItWas) {
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> prepare;  // the folder the file is in
    bool unprivileged;
    bool file_before;
    std::function<std::string(const fs::path& file)> problem;
  };
  const Case cases[] = {
      {"a read-only folder", [&](const fs::path& d) { fs::permissions(d, read_only); }, true, false,
       [](const fs::path& f) { return f.parent_path().string() + ": Permission denied"; }},
      {"a read-only file", nullptr, true, true,
       [](const fs::path& f) { return f.string() + " is read-only"; }},
  };
  for (const Store& store : stores()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(store.file) + ": " + c.what);
      const fs::path folder = scratch_folder() / "cooldad";
      fs::create_directory(folder);
      fs::permissions(folder, fs::perms::all);
      const fs::path file = folder / store.file;
      if (c.file_before) {
        write_text(file, store.record_line);
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
      if (c.prepare) c.prepare(folder);
      ChildWork recording([&] { return store.record(file); }, c.unprivileged);
      EXPECT_EQ(recording.result(), store.failed + c.problem(file));
      EXPECT_EQ(fs::exists(file), c.file_before);
      if (c.file_before) {
        EXPECT_EQ(read_file(file), store.record_line);
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                c.file_before ? 1 : 0);
    }
    EXPECT_EQ(store.record(""), store.failed + "neither XDG_STATE_HOME nor HOME is set");
  }
}

TEST(EndingsRecorder, WaitsForALockedFolderAndSaysSoWhenItsTimeRunsOut) {
  const fs::path folder = scratch_folder() / "cooldad";
  fs::create_directory(folder);
  const fs::path file = folder / "endings";
  const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EndingsRecorder recorder(file);
  recorder.record(ending("ending_javascript"));
  // The lock is held throughout: the wait can only run out.
  EXPECT_EQ(said(recorder.finish(std::chrono::milliseconds(100))),
            kNotAdded + file.string() + " did not answer in time");
  EXPECT_FALSE(fs::exists(file));
  close(held);
  EXPECT_EQ(said(recorder.finish(kNoHang)), "");
  EXPECT_EQ(ids_of(read_endings(file).found), std::vector<std::string>{"ending_javascript"});
}

TEST(EndingsFile, ManyGamesAddingAtOnceAreAllKeptBesideWhatWasThere) {
  const fs::path file = scratch_folder() / "cooldad/endings";
  ASSERT_NO_THROW(add_ending(file, found("ending_sports")));
  std::vector<std::string> want = {"ending_sports"};
  StartGate gate;
  std::vector<std::unique_ptr<ChildWork>> writers;
  for (const StoryNode* node : story_graph().endings()) {
    if (node->id == "ending_sports") continue;
    want.emplace_back(node->id);
    writers.push_back(std::make_unique<ChildWork>(
        [&, id = node->id] { return failure_of([&] { add_ending(file, found(id)); }); }, false,
        &gate));
  }
  gate.open();
  for (const auto& w : writers) EXPECT_EQ(w->result(), "");
  const Endings kept = read_endings(file);
  std::vector<std::string> ids = ids_of(kept.found);
  EXPECT_EQ(ids.front(), "ending_sports");
  std::sort(ids.begin(), ids.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Every route's answers, added by as many games at once: each step is kept once, after the
// lines that were there, which stay as they are even where they are no step.
TEST(MapFile, ManyGamesAddingAtOnceKeepEachStepOnceAndTheLinesBefore) {
  const fs::path file = scratch_folder() / "cooldad/map";
  fs::create_directories(file.parent_path());
  const std::string before = "# mine\nidentity_question c ending_normal_day\nthis is no step\n";
  write_text(file, before);
  std::vector<std::vector<ExploredStep>> games;
  std::set<std::string> want = {"identity_question c ending_normal_day\n"};
  for (const routes::Ending& route : routes::endings()) {
    games.push_back(play_answers(concat(route.answers, {""})).explored);
    for (const ExploredStep& step : games.back()) want.insert(explored_line(step));
  }
  StartGate gate;
  std::vector<std::unique_ptr<ChildWork>> writers;
  for (const auto& steps : games) {
    writers.push_back(std::make_unique<ChildWork>(
        [&] { return failure_of([&] { add_explored(file, steps); }); }, false, &gate));
  }
  gate.open();
  for (const auto& w : writers) EXPECT_EQ(w->result(), "");
  const std::string text = read_file(file);
  EXPECT_EQ(text.substr(0, before.size()), before);
  const ParsedExplored kept = read_map(file);
  EXPECT_EQ(kept.skipped, std::vector<int>{3});
  std::multiset<std::string> lines;
  for (const ExploredStep& step : kept.steps) lines.insert(explored_line(step));
  for (const std::string& line : want) EXPECT_EQ(lines.count(line), 1U) << line;
  EXPECT_EQ(lines.size(), want.size());
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// ---- The game as a process.

std::string answers_text(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  return text;
}

Outcome endings_listing(const std::vector<std::string>& env) {
  ChildGame listing({"--endings"}, env);
  return listing.finish();
}

// Real time, hurried as a player can: a key ends a pause, and one the line editor drops (^F)
// changes no answer; Enter during the end screen's tunes ends the game. The collection is
// kept in memory (tmpfs) where there is one: a disk busy with other builds' writes may take
// longer to flush than the second the game waits for it at exit. A third game, as nobody,
// finds its collection's folder read-only: the same transcript and status, and one line.
TEST(EndingsInRealTime, AGameRecordsTheEndingItReachedWhereTheEnvironmentSays) {
  const fs::path base =
      fs::is_directory("/dev/shm") ? scratch_folder("/dev/shm/") : scratch_folder();
  const std::vector<std::string> envs[] = {{"XDG_STATE_HOME=" + (base / "state").string()},
                                           {"HOME=" + (base / "home").string()},
                                           {"XDG_STATE_HOME=" + (base / "read-only").string()}};
  fs::create_directories(base / "read-only/cooldad");
  fs::permissions(base / "read-only/cooldad", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string end_line = end_line_of("ending_no_one_mourns") + "\n";
  std::vector<std::unique_ptr<ChildGame>> games;
  for (const std::vector<std::string>& env : envs) {
    games.push_back(std::make_unique<ChildGame>(std::vector<std::string>{"--plain", "--mute"}, env,
                                                &env == &envs[2]));
    games.back()->type(answers_text(routes::route_to("ending_no_one_mourns").answers));
  }
  std::vector<bool> at_end_screen(games.size(), false);
  ASSERT_TRUE(eventually(
      [&] {
        for (std::size_t i = 0; i < games.size(); ++i) {
          if (at_end_screen[i]) continue;
          games[i]->type("\x06");
          games[i]->read_some(0);
          const std::string& out = games[i]->transcript();
          if (out.find(end_line) != std::string::npos && out.size() >= 2 &&
              out.compare(out.size() - 2, 2, "? ") == 0) {
            games[i]->type("\n");
            at_end_screen[i] = true;
          }
        }
        return std::find(at_end_screen.begin(), at_end_screen.end(), false) == at_end_screen.end();
      },
      120));
  const std::string listed = found_of_all(1) + "Unhappy #1  " + local_date_today() + "\n";
  std::string transcript;
  for (std::size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(envs[i][0]);
    const Outcome o = games[i]->finish();
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr(end_line));
    if (transcript.empty()) transcript = o.out;
    EXPECT_EQ(o.out, transcript);
    if (i == 2) {  // a line for each store
      const std::string why = (base / "read-only/cooldad").string() + ": Permission denied\n";
      EXPECT_EQ(o.err, "cooldad: " + kNotAdded + why + "cooldad: the map was not updated: " + why);
      continue;
    }
    EXPECT_EQ(o.err, "");
    const Outcome listing = endings_listing(envs[i]);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, listed);
  }
  EXPECT_TRUE(fs::exists(base / "state/cooldad/endings"));
  EXPECT_TRUE(fs::exists(base / "home/.local/state/cooldad/endings"));
  EXPECT_TRUE(fs::is_empty(base / "read-only/cooldad"));
  fs::remove_all(base);
}

// A game ended by Break or by a signal at its third question keeps the two answers that had
// led somewhere, and --map shows them; games under --fast keep nothing (below).
TEST(MapOfAGame, ABreakOrASignalKeepsWhatTheGameHadReached) {
  const int signals[] = {SIGINT, SIGTERM};
  std::vector<fs::path> bases;
  std::vector<std::unique_ptr<ChildGame>> games;
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    bases.push_back(fs::is_directory("/dev/shm") ? scratch_folder("/dev/shm/") : scratch_folder());
    games.push_back(std::make_unique<ChildGame>(
        std::vector<std::string>{"--plain", "--mute"},
        std::vector<std::string>{"XDG_STATE_HOME=" + bases.back().string()}));
    games.back()->type("a\nc\n");
  }
  const auto at_third = [](const ChildGame& g) {
    const std::string& out = g.transcript();
    return out.find("HELL YEAH DIVORCED!") != std::string::npos && out.size() >= 2 &&
           out.compare(out.size() - 2, 2, "? ") == 0;
  };
  ASSERT_TRUE(eventually(
      [&] {
        bool all = true;
        for (const auto& g : games) {
          if (at_third(*g)) continue;
          g->type("\x06");  // ends a pause, changes no answer
          g->read_some(0);
          all = all && at_third(*g);
        }
        return all;
      },
      120));
  for (std::size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(signals[i]);
    games[i]->signal(signals[i]);
    const Outcome o = games[i]->finish();
    EXPECT_EQ(o.err, "");
    if (signals[i] == SIGINT) {
      EXPECT_EQ(o.status, kExitBreak);
    } else {
      EXPECT_EQ(o.signal, signals[i]);
    }
    const std::string file = read_file(bases[i] / "cooldad/map");
    EXPECT_EQ(file.substr(file.find("\nidentity") + 1),
              "identity_question a family_question\nfamily_question c divorced_question\n");
    ChildGame listing({"--map"}, std::vector<std::string>{"XDG_STATE_HOME=" + bases[i].string()});
    const Outcome map = listing.finish();
    EXPECT_EQ(map.status, 0);
    EXPECT_THAT(map.out, HasSubstr("      (C) oh no no no...i'm divorced...but in a cooool way\n"
                                   "        HELL YEAH DIVORCED! no wife"));
    EXPECT_THAT(map.out, HasSubstr("You have found 0 of 39 endings; 3 of your seen questions"));
    fs::remove_all(bases[i]);
  }
}

TEST(EndingsOfAGame, UnderFastNothingIsRecorded) {
  const fs::path base = scratch_folder();
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + base.string(), "HOME=" + base.string()};
  ChildGame game({"--plain", "--fast"}, env);
  game.type(answers_text(concat(routes::route_to("ending_javascript").answers, {""})));
  const Outcome o = game.finish();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr(end_line_of("ending_javascript") + "\n"));
  EXPECT_TRUE(fs::is_empty(base));
}

TEST(EndingsListing, ShowsTheCollectionAndExitsZeroWithoutOne) {
  const fs::path base = scratch_folder();
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + base.string()};
  Outcome o = endings_listing(env);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, found_of_all(0));
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::is_empty(base));  // looking makes nothing

  fs::create_directory(base / "cooldad");
  write_text(base / "cooldad/endings",
             "2026-12-01 ending_sports Ambiguous Ending #6\nnot an entry\n"
             "2026-12-02 ending_elbow sexy ending #1\n");
  o = endings_listing(env);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, found_of_all(2) +
                       "Ambiguous Ending #6  2026-12-01\n"
                       "sexy ending #1       2026-12-02\n");
  EXPECT_EQ(o.err, "cooldad: " + (base / "cooldad/endings").string() +
                       " line 2 is not a date, an ending and its title; skipped\n");
}

}  // namespace
}  // namespace cooldad
