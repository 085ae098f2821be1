// One route of answers to every ending of the story: the one table of routes for the tests
// and benchmarks. The endings, their count and their titles are the story graph's.
#pragma once

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "play_support.h"
#include "story/story.h"

namespace cooldad::routes {

struct Ending {
  const char* id;
  std::vector<std::string> answers;  // up to the ending; the end screen's line is added
  // The ending's title, from its record.
  [[nodiscard]] std::string title() const {
    const StoryNode* node = story_graph().find(id);
    return node != nullptr ? std::string(node->title) : std::string();
  }
};

// One answer list per ending, in the letters' case and with the answers that the stories'
// own tests play, so that each ends on a golden screen of theirs.
inline std::vector<Ending> endings() {
  const std::vector<std::string> to_bar = {"a", "a", "a"};
  const std::vector<std::string> to_friend_house = concat(to_bar, {"b"});
  const std::vector<std::string> to_chrono = concat(to_friend_house, {"b", "c", "b"});
  const std::vector<std::string> to_shroom = concat(to_friend_house, {"b", "a"});
  const std::vector<std::string> to_portal = concat(to_friend_house, {"c"});
  const std::vector<std::string> to_eighth_by_shroom = concat(to_shroom, {"c"});
  const std::vector<std::string> to_eighth_by_portal = concat(to_portal, {"8"});
  return {
      {"ending_no_one_mourns", {"b", "d"}},
      {"ending_cool_guy_deli", {"b", "b"}},
      {"ending_normal_day", {"c"}},
      {"ending_firestorm", {"D"}},
      {"ending_restaurant", {"a", "b"}},
      {"ending_homestead", {"a", "a", "d"}},
      {"ending_sports", {"a", "c", "a"}},
      {"ending_javascript", {"a", "C", "B"}},
      {"ending_bangers_sequel", {"a", "c", "d"}},
      {"ending_pub_grub", concat(to_bar, {"a"})},
      {"ending_gravy_robbers", concat(to_friend_house, {"a"})},
      {"ending_acid_on_ice", concat(to_friend_house, {"B", "b"})},
      {"ending_family_arms", concat(to_friend_house, {"b", "c", "a"})},
      {"ending_seattle", concat(to_chrono, {"a"})},
      {"ending_cultural_revolution", concat(to_friend_house, {"b", "c", "B", "b"})},
      {"ending_yorkshire", concat(to_friend_house, {"b", "C", "b", "c"})},
      {"ending_lahore", concat(to_chrono, {"D"})},
      {"ending_retro_tech", concat(to_bar, {"c", "b"})},
      {"ending_mortgage", concat(to_bar, {"C", "c"})},
      {"ending_unannounced", {"a", "a", "b", "a"}},
      {"ending_elbow", {"a", "a", "b", "B"}},
      {"ending_rejected", {"a", "a", "b", "c"}},
      {"ending_third_coolest", {"a", "a", "c", "a", "a"}},
      {"ending_chicken", {"a", "a", "c", "b", "B"}},
      {"ending_show", {"a", "a", "c", "", "C"}},
      {"ending_portal_nowhere", concat(to_portal, {"2"})},
      {"ending_multiverse_code", concat(to_portal, {"138"})},
      {"ending_big_mistake", concat(to_portal, {"42"})},
      {"ending_realm_of_gods", concat(to_shroom, {"a"})},
      {"ending_cursed_plumber", concat(to_shroom, {"b", "b"})},
      {"ending_villain_leaves", concat(to_shroom, {"b", "a", "b"})},
      {"ending_goomba_children", concat(to_portal, {"7", "a", "C"})},
      {"ending_secretary", concat(to_eighth_by_shroom, {"a", "a"})},
      {"ending_prison", concat(to_eighth_by_portal, {"a", "b", "a"})},
      {"ending_bus_station", concat(to_eighth_by_shroom, {"a", "c"})},
      {"ending_not_cool", concat(to_eighth_by_portal, {"a", "d"})},
      {"ending_crusade", concat(to_eighth_by_shroom, {"b"})},
      {"ending_new_jersey", concat(to_eighth_by_portal, {"c"})},
      {"ending_eighth_home", concat(to_eighth_by_shroom, {"d"})},
  };
}

// Why the table does not cover every ending of the story exactly once, naming the file to
// change; empty if it does.
inline std::string coverage_problem(const std::vector<Ending>& table) {
  const std::string file = " in tests/ending_routes.h";
  std::set<std::string> in_story;
  for (const StoryNode* node : story_graph().nodes()) {
    if (node->kind == Kind::ending) in_story.emplace(node->id);
  }
  std::set<std::string> in_table;
  for (const Ending& ending : table) {
    if (!in_table.insert(ending.id).second) return std::string("two routes to ") + ending.id + file;
    if (in_story.count(ending.id) == 0)
      return std::string("a route to ") + ending.id + ", which the story does not have," + file;
  }
  for (const std::string& id : in_story) {
    if (in_table.count(id) == 0) return "no route to " + id + file + ": add its answers there";
  }
  return {};
}

// The route to the ending `id`; throws if the table has none.
inline const Ending& route_to(std::string_view id) {
  static const std::vector<Ending> table = endings();
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Ending& e) { return e.id == id; });
  if (it == table.end()) {
    throw std::invalid_argument("no route to " + std::string(id) + " in tests/ending_routes.h");
  }
  return *it;
}

}  // namespace cooldad::routes
