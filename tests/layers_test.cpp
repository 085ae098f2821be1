// The direction of the layers under src/, read from the include lines: story and console
// below the game, the platform interface below the console, the backends above the interface
// and the console but beside the game, the entry points above all; and no folder that
// includes a folder which includes it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace cooldad {
namespace {

namespace fs = std::filesystem;

enum class Layer { interface, story, console, game, backend, entry, unknown };

const char* layer_name(Layer layer) {
  switch (layer) {
    case Layer::interface:
      return "the platform interface";
    case Layer::story:
      return "the story";
    case Layer::console:
      return "the console";
    case Layer::game:
      return "the game";
    case Layer::backend:
      return "a backend";
    case Layer::entry:
      return "an entry point";
    case Layer::unknown:
      break;
  }
  return "no layer";
}

// The folder of a path under src/ ("" for src/ itself).
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Every folder belongs to one layer.
Layer layer_of(const std::string& folder) {
  if (folder.empty()) return Layer::entry;
  if (folder == "platform") return Layer::interface;
  if (folder == "story") return Layer::story;
  if (folder == "console") return Layer::console;
  if (folder == "game") return Layer::game;
  if (folder.rfind("backends/", 0) == 0) return Layer::backend;
  return Layer::unknown;
}

bool may_include(Layer from, Layer to) {
  switch (from) {
    case Layer::interface:
      return to == Layer::interface;
    case Layer::story:
      return to == Layer::story;
    case Layer::console:
      return to == Layer::console || to == Layer::interface;
    case Layer::game:
      return to == Layer::game || to == Layer::console || to == Layer::story ||
             to == Layer::interface;
    case Layer::backend:
      return to == Layer::backend || to == Layer::console || to == Layer::interface;
    case Layer::entry:
      return to != Layer::unknown;
    case Layer::unknown:
      break;
  }
  return false;
}

using Sources = std::map<std::string, std::string>;  // path under src/ -> contents

// The quoted includes of a file, in order.
std::vector<std::string> quoted_includes(const std::string& text) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, include)) found.push_back(match[1]);
  }
  return found;
}

// One line per include against the direction, per unknown folder, per include that names no
// file under src/ (a generated header counts by its .in template), and per pair of folders
// that include each other, however indirectly.
std::vector<std::string> layer_violations(const Sources& sources) {
  std::vector<std::string> found;
  std::map<std::string, std::set<std::string>> folder_edges;
  for (const auto& [path, text] : sources) {
    const std::string from = folder_of(path);
    const Layer from_layer = layer_of(from);
    if (from_layer == Layer::unknown) {
      found.push_back(path + ": folder '" + from + "' has no layer");
      continue;
    }
    for (const std::string& target : quoted_includes(text)) {
      if (sources.count(target) == 0 && sources.count(target + ".in") == 0) {
        found.push_back(path + ": \"" + target + "\" is no file under src/");
        continue;
      }
      const std::string to = folder_of(target);
      const Layer to_layer = layer_of(to);
      if (!may_include(from_layer, to_layer)) {
        found.push_back(path + " (" + layer_name(from_layer) + ") includes " + target + " (" +
                        layer_name(to_layer) + ")");
      }
      if (to != from) folder_edges[from].insert(to);
    }
  }
  // Folders reachable from each folder; a folder that reaches one that reaches it back is in
  // a cycle.
  std::map<std::string, std::set<std::string>> reach;
  for (const auto& [folder, next] : folder_edges) {
    std::vector<std::string> unvisited(next.begin(), next.end());
    std::set<std::string>& seen = reach[folder];
    while (!unvisited.empty()) {
      const std::string at = unvisited.back();
      unvisited.pop_back();
      if (!seen.insert(at).second) continue;
      const auto more = folder_edges.find(at);
      if (more != folder_edges.end())
        unvisited.insert(unvisited.end(), more->second.begin(), more->second.end());
    }
  }
  for (const auto& [folder, seen] : reach) {
    for (const std::string& other : seen) {
      if (folder < other && reach[other].count(folder) != 0) {
        found.push_back("'" + folder + "' and '" + other + "' include each other");
      }
    }
  }
  return found;
}

Sources read_src() {
  Sources sources;
  const fs::path root = fs::path(COOLDAD_SOURCE_DIR) / "src";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    sources[fs::relative(entry.path(), root).generic_string()] = text.str();
  }
  return sources;
}

TEST(Layers, EveryIncludeUnderSrcFollowsTheDirection) {
  const Sources sources = read_src();
  ASSERT_GT(sources.count("platform/platform.h"), 0U) << "src/ was not read";
  ASSERT_GT(sources.count("main.cpp"), 0U);
  const std::vector<std::string> found = layer_violations(sources);
  std::string listed;
  for (const std::string& line : found) listed += line + "\n";
  EXPECT_TRUE(found.empty()) << listed;
}

// The simulated machine is for tests and tools: the game links none of it (and the names
// are there to be found: the game's own symbols are listed).
TEST(Layers, TheGameLinksNoneOfTheSimulatedMachine) {
  const std::string symbols = command_output(std::string("nm -C ") + COOLDAD_BINARY);
  ASSERT_NE(symbols.find("cooldad::run_program"), std::string::npos) << "nm listed nothing";
  for (const char* name : {"SimPlatform", "SimExhausted", "cooldad::play("}) {
    EXPECT_EQ(symbols.find(name), std::string::npos) << name;
  }
}

// The checker on small trees, each with one fault it must report (and the sound tree it
// must not). A fault may bring a cycle of folders with it, reported too.
TEST(Layers, TheCheckerReportsEachKindOfFault) {
  const Sources base = {
      {"platform/platform.h", "#include <cstdint>\n#include \"platform/screen.h\"\n"},
      {"platform/screen.h", ""},
      {"console/console.h", "#include \"platform/platform.h\"\n"},
      {"story/story.h", ""},
      {"game/run.h", "#include \"console/console.h\"\n#include \"story/story.h\"\n"},
      {"backends/posix/kit.h", "#include \"platform/platform.h\"\n"},
      {"backends/plain/plain.h",
       "#include \"console/console.h\"\n#include \"backends/posix/kit.h\"\n"},
      {"backends/web/web.h", "#include \"platform/platform.h\"\n"},
      {"version.h.in", ""},
      {"main.cpp",
       "#include \"game/run.h\"\n#include \"backends/plain/plain.h\"\n#include \"version.h\"\n"},
      {"web_main.cpp", "#include \"game/run.h\"\n#include \"backends/web/web.h\"\n"},
  };
  EXPECT_EQ(layer_violations(base), std::vector<std::string>{});

  struct Case {
    const char* fault;
    Sources changed;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"the interface includes the console",
       {{"platform/platform.h", "#include \"console/console.h\"\n"}},
       "platform/platform.h (the platform interface) includes console/console.h (the console)"},
      {"the console includes the game",
       {{"console/console.h", "#include \"game/run.h\"\n"}},
       "console/console.h (the console) includes game/run.h (the game)"},
      {"the story includes the console",
       {{"story/story.h", "  #  include \"console/console.h\"\n"}},
       "story/story.h (the story) includes console/console.h (the console)"},
      {"a backend includes the game",
       {{"backends/plain/plain.cpp", "#include \"game/run.h\"\n"}},
       "backends/plain/plain.cpp (a backend) includes game/run.h (the game)"},
      {"a backend includes the story",
       {{"backends/web/web.cpp", "#include \"story/story.h\"\n"}},
       "backends/web/web.cpp (a backend) includes story/story.h (the story)"},
      {"the game includes a backend",
       {{"game/run.cpp", "#include \"backends/web/web.h\"\n"}},
       "game/run.cpp (the game) includes backends/web/web.h (a backend)"},
      {"a backend includes an entry point",
       {{"backends/web/web.cpp", "#include \"endings_store.h\"\n"}, {"endings_store.h", ""}},
       "backends/web/web.cpp (a backend) includes endings_store.h (an entry point)"},
      {"the interface in a backend's place",
       {{"platform/web/web.h", ""}},
       "platform/web/web.h: folder 'platform/web' has no layer"},
      {"two backends include each other",
       {{"backends/posix/kit.cpp", "#include \"backends/plain/plain.h\"\n"}},
       "'backends/plain' and 'backends/posix' include each other"},
      {"a folder of no layer",
       {{"util/strings.h", ""}},
       "util/strings.h: folder 'util' has no layer"},
      {"an include of nothing",
       {{"game/run.cpp", "#include \"game/gone.h\"\n"}},
       "game/run.cpp: \"game/gone.h\" is no file under src/"},
  };
  for (const Case& c : cases) {
    Sources tree = base;
    for (const auto& [path, text] : c.changed) tree[path] = text;
    EXPECT_THAT(layer_violations(tree), ::testing::Contains(std::string(c.report))) << c.fault;
  }
}

}  // namespace
}  // namespace cooldad
