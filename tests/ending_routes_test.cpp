// The route table against the story and the golden screens: a route to every ending, each
// reaching its ending and ending on a screen that a golden copy under tests/golden/ shows.
#include "ending_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "golden_screen.h"
#include "process_support.h"
#include "sim/play.h"

namespace cooldad {
namespace {

TEST(RouteTable, EachEndingIsReachedByItsRouteOnAGoldenScreen) {
  const std::vector<routes::Ending> table = routes::endings();
  ASSERT_EQ(routes::coverage_problem(table), "");
  std::set<std::string> golden;
  const std::filesystem::path folder = std::filesystem::path(COOLDAD_SOURCE_DIR) / "tests/golden";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) golden.insert(read_file(entry.path()));
  }
  for (const routes::Ending& ending : table) {
    SCOPED_TRACE(ending.id);
    PlayOptions options;
    options.answers = concat(ending.answers, {""});
    options.machine.record_snapshots = false;
    const PlayResult result = play(options);
    EXPECT_EQ(result.exit_status, kExitEnd);
    EXPECT_EQ(result.ending_title, ending.title())
        << "the route in tests/ending_routes.h does not lead to " << ending.id;
    // A new ending's screen: COOLDAD_UPDATE_GOLDEN=1 writes it as tests/golden/endings/<id>.txt.
    if (golden.count(screen_text(result.last_screen) + "\n") == 0) {
      expect_golden_screen(result.last_screen, "endings/" + std::string(ending.id));
    }
  }
}

}  // namespace
}  // namespace cooldad
