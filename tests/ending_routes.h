// One route of answers to every ending of the story, for the tests and benchmarks that
// play them all.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "play_support.h"
#include "story/story.h"

namespace cooldad::routes {

struct Ending {
  const char* id;
  const char* title;
  std::vector<std::string> answers;  // up to the ending; the end screen's line is added
};

// One answer list per ending.
inline std::vector<Ending> endings() {
  const std::vector<std::string> to_bar = {"a", "a", "a"};
  const std::vector<std::string> to_friend_house = concat(to_bar, {"b"});
  const std::vector<std::string> to_chrono = concat(to_friend_house, {"b", "c", "b"});
  const std::vector<std::string> to_shroom = concat(to_friend_house, {"b", "a"});
  const std::vector<std::string> to_portal = concat(to_friend_house, {"c"});
  const std::vector<std::string> to_eighth_by_shroom = concat(to_shroom, {"c"});
  const std::vector<std::string> to_eighth_by_portal = concat(to_portal, {"8"});
  return {
      {"ending_no_one_mourns", "Unhappy #1", {"b", "d"}},
      {"ending_cool_guy_deli", "neutral #1", {"b", "b"}},
      {"ending_normal_day", "unhappy #2", {"c"}},
      {"ending_firestorm", "unhappy #3", {"d"}},
      {"ending_restaurant", "unhappy #4", {"a", "b"}},
      {"ending_homestead", "ambiguous ending #1", {"a", "a", "d"}},
      {"ending_sports", "Ambiguous Ending #6", {"a", "c", "a"}},
      {"ending_javascript", "Unnecessarily Hostile ending #3", {"a", "c", "b"}},
      {"ending_bangers_sequel", "Ambiguous ending #5", {"a", "c", "d"}},
      {"ending_pub_grub", "unnecessarily hostile ending #1", concat(to_bar, {"a"})},
      {"ending_gravy_robbers", "Happy Ending #2", concat(to_friend_house, {"a"})},
      {"ending_acid_on_ice", "Unhappy ending #5", concat(to_friend_house, {"b", "b"})},
      {"ending_family_arms", "Bittersweet ending #1", concat(to_friend_house, {"b", "c", "a"})},
      {"ending_seattle", "Happying Ending #idgaf", concat(to_chrono, {"a"})},
      {"ending_cultural_revolution", "Ambiguous ending #8", concat(to_chrono, {"b"})},
      {"ending_yorkshire", "Sexy Ending #3", concat(to_chrono, {"c"})},
      {"ending_lahore", "Unnecessarily hostile ending #4", concat(to_chrono, {"d"})},
      {"ending_retro_tech", "Sexy Ending #2", concat(to_bar, {"c", "b"})},
      {"ending_mortgage", "Unhappy ending #11", concat(to_bar, {"c", "c"})},
      {"ending_unannounced", "Unhappy ending #10", {"a", "a", "b", "a"}},
      {"ending_elbow", "sexy ending #1", {"a", "a", "b", "b"}},
      {"ending_rejected", "Unhappy Ending #9", {"a", "a", "b", "c"}},
      {"ending_third_coolest", "Happy Ending #8", {"a", "a", "c", "a", "a"}},
      {"ending_chicken", "Happy Ending #7", {"a", "a", "c", "b", "b"}},
      {"ending_show", "Ambiguous ending #7", {"a", "a", "c", "c", "c"}},
      {"ending_portal_nowhere", "Unhappy Ending #idgaf", concat(to_portal, {"2"})},
      {"ending_multiverse_code", "God Ending #1", concat(to_portal, {"138"})},
      {"ending_big_mistake", "Unhappy ending #6", concat(to_portal, {"42"})},
      {"ending_realm_of_gods", "Ambiguous ending #2", concat(to_shroom, {"a"})},
      {"ending_cursed_plumber", "Unhappy Ending #8", concat(to_shroom, {"b", "b"})},
      {"ending_villain_leaves", "Happy ending #6", concat(to_shroom, {"b", "a", "b"})},
      {"ending_goomba_children", "Happy Ending #7", concat(to_portal, {"7", "a", "c"})},
      {"ending_secretary", "Happy Ending #5", concat(to_eighth_by_shroom, {"a", "a"})},
      {"ending_prison", "Unhappy ending #7", concat(to_eighth_by_portal, {"a", "b", "a"})},
      {"ending_bus_station", "Happy Ending #4", concat(to_eighth_by_shroom, {"a", "c"})},
      {"ending_not_cool", "Ambiguous ending #4", concat(to_eighth_by_portal, {"a", "d"})},
      {"ending_crusade", "Unnecessarily hostile #2", concat(to_eighth_by_shroom, {"b"})},
      {"ending_new_jersey", "Ambiguous ending #3", concat(to_eighth_by_portal, {"c"})},
      {"ending_eighth_home", "Happy Ending #3", concat(to_eighth_by_shroom, {"d"})},
  };
}

// Why the table does not cover every ending of the story exactly once; empty if it does.
inline std::string coverage_problem(const std::vector<Ending>& table) {
  std::set<std::string> in_story;
  for (const StoryNode* node : story_graph().nodes()) {
    if (node->kind == Kind::ending) in_story.emplace(node->id);
  }
  std::set<std::string> in_table;
  for (const Ending& ending : table) {
    if (!in_table.insert(ending.id).second) return std::string("played twice: ") + ending.id;
    if (in_story.count(ending.id) == 0) return std::string("no such ending: ") + ending.id;
  }
  for (const std::string& id : in_story) {
    if (in_table.count(id) == 0) return "not played: " + id;
  }
  return {};
}

}  // namespace cooldad::routes
