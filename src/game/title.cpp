/*
 * Plays a fixed opening on the console and the speaker, strictly in order, going back to one
 * cursor position to write each new topics line over the last.
 */
#include "game/game.h"

namespace cooldad {

// The opening announcement: timed lines, tones and a topics line that corrects itself.
void Game::title_sequence() {
  Console& c = console_;
  c.write_line("GET READY MOTHERFUCKERS");
  sound_.sweep(37, 110);
  c.write_line("");
  c.write_line("ITS QUORVAN 2017");
  c.pause(2);
  c.write_line("en hallo aan al mijn belgische fans!");
  c.pause(2);
  c.move_cursor(6, 3);
  c.write_line("TOPICS: Goosing Up / Your Mom / On IRC");
  c.pause(2);
  sound_.tone(60, 20);
  c.write_line("...wait");
  c.pause(2);
  c.move_cursor(6, 3);
  // The topics lines grow from 38 to 40 to 44 characters, so each covers the one before without
  // padding.
  c.write_line("TOPICS: Zombie / Werewolves / ...boobies");
  // Blanks out "...wait", which stood below the topics line; the 16 blanks further down do the
  // same to " damnit".
  c.write_line(std::string(21, ' '));
  c.pause(2);
  sound_.tone(100, 10);
  c.write_line(" damnit");
  c.pause(2);
  c.move_cursor(6, 3);
  c.write_line("TOPICS: Cool Dads / Cooking / The Apocalypse");
  c.write_line("Onderwerpen: hippe vaders, het koken, de apocalyps");
  c.write_line(std::string(16, ' '));
  c.pause(2);
  c.write_line(" SUCCESS");
  c.pause(2);
  c.write_line("");
  c.write_line(" by...Tomsk Vellaburn");
  sound_.tone(100, 2);
  c.write_line("                      (fb: Ardo Pensky)");
  sound_.tone(100, 2);
  c.write_line(" Please insert Disk 2 into Drive b:");
  c.pause(2);
  c.pause(2);
  c.pause(2);
  sound_.tone(300, 3);
  sound_.tone(257, 3);
  c.pause(2);
}

}  // namespace cooldad
