// What users do to a record file of the state folder, met by the endings store: hand edits,
// line ends of another system, links, a game killed while it wrote, things that are no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "child_game.h"
#include "endings_store.h"
#include "process_support.h"
#include "store_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

namespace fs = std::filesystem;

// Lists the entries directly inside `folder`, dot files included, without descending. Comparing
// the result as a set makes the iteration order irrelevant and lets a leftover file fail the test
// as surely as a missing one.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The entry already in the file before the game adds its own.
const std::string kSports = "2026-12-01 ending_sports Ambiguous Ending #6";
const std::string kJavascript = "2026-12-26 ending_javascript Unnecessarily Hostile ending #3";

// The same ending as kJavascript: date, id and title joined by single spaces must spell that line,
// so change the two together.
FoundEnding javascript() {
  return {"2026-12-26", "ending_javascript", "Unnecessarily Hostile ending #3"};
}

// Each case prepares a folder, adds one ending, compares the failure message whole and then looks
// at what is left on disk.
TEST(RecordFile, WhatUsersDoToTheEndingsFile) {
  struct Case {
    const char* what;
    // Sets up the state folder `dir`; the file the game adds to is dir/endings.
    std::function<void(const fs::path& dir)> prepare;
    // Appended to the path as it stands, so it brings its own separator, as in ": Too many" or "
    // is not a file".
    std::string problem;  // after the path of the file named; "" when the ending is added
    // Checks the folder afterwards.
    std::function<void(const fs::path& dir)> check;
  };
  const Case cases[] = {
      {"a line that is no entry, then one cut short: kept, and recording goes on",
       [](const fs::path& d) { write_text(d / "endings", kSports + "\nmy list\n2026-12-0"); }, "",
       [](const fs::path& d) {
         // The cut line had no line end, so one is written before the new entry; otherwise the two
         // would run together as one line.
         EXPECT_EQ(read_file(d / "endings"),
                   kSports + "\nmy list\n2026-12-0\n" + kJavascript + "\n");
         EXPECT_EQ(read_endings(d / "endings").skipped, (std::vector<int>{2, 3}));
       }},
      {"CRLF line ends: the new line gets one too",
       [](const fs::path& d) { write_text(d / "endings", "# mine\r\n" + kSports + "\r\n"); }, "",
       [](const fs::path& d) {
         EXPECT_EQ(read_file(d / "endings"),
                   "# mine\r\n" + kSports + "\r\n" + kJavascript + "\r\n");
       }},
      {"CRLF line ends, the last line without one",
       [](const fs::path& d) { write_text(d / "endings", "# mine\r\n" + kSports); }, "",
       [](const fs::path& d) {
         // Two line ends are added here, one to finish the last old line and one after the new
         // entry, both CRLF like the first line's.
         EXPECT_EQ(read_file(d / "endings"),
                   "# mine\r\n" + kSports + "\r\n" + kJavascript + "\r\n");
       }},
      {"a relative link to a link: both stay links and the last target is updated",
       [](const fs::path& d) {
         // The chain is endings, dotfiles/link, dotfiles/endings.txt. The second link's target is
         // relative to dotfiles, the folder holding that link, not to the state folder.
         fs::create_directory(d / "dotfiles");
         write_text(d / "dotfiles/endings.txt", kSports + "\n");
         fs::create_symlink("endings.txt", d / "dotfiles/link");
         fs::create_symlink("dotfiles/link", d / "endings");
       },
       "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "endings"));
         EXPECT_TRUE(fs::is_symlink(d / "dotfiles/link"));
         EXPECT_EQ(read_file(d / "dotfiles/endings.txt"), kSports + "\n" + kJavascript + "\n");
         // No temporary file may stay behind in the target's folder either.
         EXPECT_EQ(names_in(d / "dotfiles"), (std::set<std::string>{"endings.txt", "link"}));
       }},
      {"a link whose target is not there yet: the target is made",
       [](const fs::path& d) {
         // Only the file is missing; its folder exists.
         fs::create_directory(d / "sync");
         fs::create_symlink(d / "sync/endings", d / "endings");
       },
       "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "endings"));
         EXPECT_EQ(read_endings(d / "sync/endings").found.size(), 1U);
       }},
      {"a link that loops",
       [](const fs::path& d) {
         // The two links name each other, so following them never reaches a file.
         fs::create_symlink("other", d / "endings");
         fs::create_symlink("endings", d / "other");
       },
       ": Too many levels of symbolic links", nullptr},
      {"temporary files of a game killed while it wrote are removed, nothing else",
       [](const fs::path& d) {
         // The two files removed have six letters or digits after ".endings-", and being empty
         // makes no difference. The others each miss on one point: "notes" has five characters,
         // ".endings.bak" has no dash, and "dir000" fits but is a folder.
         write_text(d / ".endings-a1B2c3", kSports.substr(0, 20));
         write_text(d / ".endings-Zz9900", "");
         write_text(d / ".endings-notes", "mine");
         write_text(d / ".endings.bak", "mine");
         fs::create_directory(d / ".endings-dir000");
       },
       "",
       [](const fs::path& d) {
         EXPECT_EQ(names_in(d), (std::set<std::string>{".endings-notes", ".endings.bak",
                                                       ".endings-dir000", "endings"}));
       }},
      {"a FIFO is not opened",
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "endings").c_str(), 0600), 0); },
       " is not a file", [](const fs::path& d) { EXPECT_TRUE(fs::is_fifo(d / "endings")); }},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "endings"); }, " is not a file",
       nullptr},
      {"a file too large to be a collection",
       [](const fs::path& d) { write_text(d / "endings", std::string(2 << 20, 'x')); },
       " is larger than 1 MiB; it is left as it is",
       [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "endings"), 2U << 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases make `endings` a file, a link, a FIFO or a folder, so they can't share one.
    const fs::path dir = scratch_folder();
    c.prepare(dir);
    const std::string problem = failure_of([&] { add_ending(dir / "endings", javascript()); });
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem, (dir / "endings").string() + c.problem);
    }
    // Runs before the second add below, so it sees the result of a single one.
    if (c.check) c.check(dir);
    // A second game with the same ending finds it there and writes nothing.
    if (c.problem.empty()) {
      EXPECT_NO_THROW(add_ending(dir / "endings", javascript()));
    }
  }
}

TEST(RecordFile, TheListingMeetsWhatIsNoFileAtOnceAndSaysWhy) {
  const fs::path base = scratch_folder();
  fs::create_directory(base / "cooldad");
  // Opening a FIFO for reading normally blocks until a writer comes, so a listing that simply
  // opened it would hang here.
  ASSERT_EQ(mkfifo((base / "cooldad/endings").c_str(), 0600), 0);
  EXPECT_EQ(failure_of([&] { read_endings(base / "cooldad/endings"); }),
            (base / "cooldad/endings").string() + " is not a file");
  // The child finds the FIFO through XDG_STATE_HOME, in the cooldad folder below it.
  ChildGame listing({"--endings"}, std::vector<std::string>{"XDG_STATE_HOME=" + base.string()});
  const Outcome o = listing.finish();
  EXPECT_EQ(o.status, 1);
  // The count is still printed despite exit status 1, and its total comes from the story graph, so
  // new endings don't break the test.
  EXPECT_EQ(o.out, "You have found 0 of " + std::to_string(story_graph().endings().size()) +
                       " endings.\n");
  EXPECT_EQ(o.err, "cooldad: " + (base / "cooldad/endings").string() + " is not a file\n");
}

}  // namespace
}  // namespace cooldad
