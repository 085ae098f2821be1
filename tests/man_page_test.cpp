// The man page and `cooldad --help` describe the same options.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "process_support.h"

namespace cooldad {
namespace {

using Options = std::set<std::string>;

Options long_options(const std::string& text) {
  Options found;
  // A lowercase letter must follow the two dashes, so a bare "--" is no match, and "--fast=x"
  // gives "--fast".
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The options that head an entry of the page's OPTIONS section (".B --name" or ".BI --name").
Options man_page_options(const std::string& page) {
  std::istringstream lines(page);
  std::string line;
  std::string heads;
  bool in_options = false;
  bool entry_head = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (entry_head && line.rfind(".B", 0) == 0) {
      // Roff writes a dash as "\-": dropping each backslash turns "\-\-no\-captions" into
      // "--no-captions". The search resumes at the same index, which now holds the dash.
      for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
        line.erase(at, 1);
      }
      // Cut at the first space after the name, so an option mentioned later on the line does not
      // count.
      heads += line.substr(0, line.find(' ', line.find("--"))) + "\n";
    }
    // Set after the check above, so only the line right after .TP can be a head.
    entry_head = line == ".TP";
  }
  return long_options(heads);
}

TEST(ManPage, ListsTheOptionsThatHelpPrints) {
  const Options page =
      man_page_options(read_file(std::string(COOLDAD_SOURCE_DIR) + "/packaging/cooldad.6"));
  const Options help = long_options(command_output(std::string(COOLDAD_BINARY) + " --help"));
  // Two empty sets would compare equal and pass.
  ASSERT_FALSE(page.empty()) << "no options found in the man page's OPTIONS section";
  EXPECT_EQ(page, help);
}

}  // namespace
}  // namespace cooldad
