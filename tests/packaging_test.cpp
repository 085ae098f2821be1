// The packaging files agree with the program: the man page lists the options that
// `cooldad --help` prints, it and the README describe every option of the table, and every
// file that names a version names the one it prints, and every one that counts the endings
// gives the story's count.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "options.h"
#include "process_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

using Names = std::set<std::string>;

Names long_options(const std::string& text) {
  Names found;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The options that head an entry of the page's OPTIONS section (".B --name" or ".BI --name").
Names man_page_options(const std::string& page) {
  std::istringstream lines(page);
  std::string line;
  std::string heads;
  bool in_options = false;
  bool entry_head = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (entry_head && line.rfind(".B", 0) == 0) {
      for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
        line.erase(at, 1);
      }
      heads += line.substr(0, line.find(' ', line.find("--"))) + "\n";
    }
    entry_head = line == ".TP";
  }
  return long_options(heads);
}

// A file of the source tree, by its path from the top.
std::string source_file(const std::string& name) {
  return read_file(std::string(COOLDAD_SOURCE_DIR) + "/" + name);
}

TEST(Packaging, ManPageListsTheOptionsThatHelpPrints) {
  const Names page = man_page_options(source_file("packaging/cooldad.6"));
  const Names help = long_options(command_output(std::string(COOLDAD_BINARY) + " --help"));
  ASSERT_FALSE(page.empty()) << "no options found in the man page's OPTIONS section";
  EXPECT_EQ(page, help);
}

// Every option of the table is described in the README and has an entry in the man page.
TEST(Packaging, ReadmeAndManPageDescribeEveryOption) {
  const std::string readme = source_file("README.md");
  const Names page = man_page_options(source_file("packaging/cooldad.6"));
  for (const OptionSpec& spec : option_table()) {
    const std::string name = std::string("--") + spec.name;
    EXPECT_NE(readme.find("`" + name), std::string::npos)
        << "README.md does not describe " << name << " under Options";
    EXPECT_EQ(page.count(name), 1U)
        << "packaging/cooldad.6 has no entry for " << name << " in its OPTIONS section";
  }
}

TEST(Packaging, FilesNameTheVersionTheProgramPrints) {
  const std::string printed = command_output(std::string(COOLDAD_BINARY) + " --version");
  const std::string prefix = "cooldad ";
  ASSERT_EQ(printed.rfind(prefix, 0), 0U) << printed;
  const std::string version = printed.substr(prefix.size(), printed.find('\n') - prefix.size());
  // The first line with the marker (the page's title, the newest changelog entry and the
  // newest release) names the version.
  const struct {
    const char* file;
    const char* marker;
    std::string says;
  } cases[] = {
      {"packaging/cooldad.6", ".TH ", "\"cooldad " + version + "\""},
      {"debian/changelog", "cooldad (", "cooldad (" + version + ")"},
      {"packaging/org.cooldad.cooldad.metainfo.xml", "<release ",
       "<release version=\"" + version + "\""},
  };
  for (const auto& c : cases) {
    const std::string text = source_file(c.file);
    const std::size_t at = text.find(c.marker);
    ASSERT_NE(at, std::string::npos) << c.file << " has no " << c.marker;
    const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
    const std::string line = text.substr(start, text.find('\n', at) - start);
    EXPECT_NE(line.find(c.says), std::string::npos) << c.file << ": " << line;
  }
}

TEST(Packaging, FilesCountTheStorysEndings) {
  const std::size_t endings = story_graph().endings().size();
  // "one of 39 named endings", "how many of the 39 endings", "how many of the\n39 you have".
  const std::regex count(R"(\b([0-9]+)(\s+named)?\s+(endings|you have found))");
  for (const char* file : {"README.md", "packaging/cooldad.6",
                           "packaging/org.cooldad.cooldad.metainfo.xml", "debian/control"}) {
    const std::string text = source_file(file);
    int counts = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), count);
         it != std::sregex_iterator(); ++it, ++counts) {
      EXPECT_EQ((*it)[1].str(), std::to_string(endings))
          << file << " says \"" << it->str() << "\": the story has " << endings
          << " endings; change it there";
    }
    EXPECT_GT(counts, 0) << file << " no longer counts the endings";
  }
}

}  // namespace
}  // namespace cooldad
