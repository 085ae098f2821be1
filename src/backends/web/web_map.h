// The page's map of the games played in this browser (map.js), kept in the browser.
#pragma once

#include <string>
#include <string_view>

namespace cooldad {

// Builds the map's place beside the endings found.
void web_map_setup();
// The records kept, as lines "from answer to".
std::string web_map_records();
// Keeps one record, a line "from answer to" without its line end.
void web_map_explored(std::string_view line);
// Shows the map the game made of the records (map_json's text).
void web_map_show(std::string_view json);
// How many of the story's endings the page's collection holds.
int web_endings_found();

}  // namespace cooldad
