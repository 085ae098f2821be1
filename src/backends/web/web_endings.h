// The page's collection of the endings found (endings.js), kept in the browser.
#pragma once

#include <string_view>

namespace cooldad {

// Shows the collection beside the screen; `total` is the story's count of endings.
void web_endings_setup(int total);
// Keeps the ending whose end screen the game has reached.
void web_ending_reached(std::string_view id, std::string_view title);
// The game is over: the count is brought up to date and a new ending announced.
void web_endings_after_game();

}  // namespace cooldad
