// The 6th dimension (one ending) and the 7th: the mushroom kingdom, two questions, three endings.
#include "story/story.h"

namespace cooldad {

// Supplies a part of the story that play enters from elsewhere and doesn't leave again except
// through an ending: the choices here name nodes of this same table. Both
// shroom_dimension_question and the portal lead to ending_realm_of_gods and
// seventh_dimension_question, so those two ids are the ones other units rely on. From the 7th
// dimension a player answers at most two questions: b goes straight to ending_cursed_plumber,
// while a leads to mushroom_kingdom_question, where a, b and c each reach an ending.
const std::vector<StoryNode>& sixth_seventh() {
  // Long paragraphs are cut into pieces, each with its own exact length, and a sentence may run on
  // from one piece to the next. Moving a word across a cut changes two numbers: the last piece of
  // ending_cursed_plumber is 65 characters plus 23, hence 88. Choosing narrative_text or
  // narrative_line matters as well, since just the second ends the row. In
  // seventh_dimension_question the closing line() ends the row before the options are shown. The
  // colours set by ending_realm_of_gods sit in its opening, so they are in force before its first
  // paragraph is written.
  static const std::vector<StoryNode> nodes{
      {.id = "ending_realm_of_gods",
       .kind = Kind::ending,
       // Background 9 shows as blue: cyan on blue from here to the end screen.
       .opening = {empty_lines(2), colors(3, 9)},
       .text = {narrative_line(234,
                               "You have entered the Realm of the Gods. Sadly it turns out to be "
                               "nothing but a browser with an encyclopedia-style entry for "
                               "absolutely everything in the multiverse, and if you ever want to "
                               "change anything at all you have to run around"),
                narrative_line(234,
                               "and edit the entry and hope that the other gods either agree or "
                               "ignore it. Luckily a lot of gods squabble among themselves over "
                               "tiny details, like whether some guy's hair should be wavy or curly "
                               "and whether a certain trading card game"),
                narrative_line(192,
                               "should have a 6th colour. So yes, you are omnipotent in one sense "
                               "and not at all in another. It's a stressful and frustrating "
                               "existence, honestly, but it's not totally without its own "
                               "rewards.")},
       .then = {pause(10)},
       .title = "Ambiguous ending #2"},

      // Pieces 1 to 3 have no line end, yet each next piece is too long for the rest of the
      // row and starts on a fresh one.
      {.id = "seventh_dimension_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_text(232,
                               "On the way through the portal to the 7th dimension the passage "
                               "starts to twist and narrow, and it keeps twisting and narrowing "
                               "until it looks just like a simple green pipe. When you come out of "
                               "the pipe, you find yourself coming out"),
                narrative_text(232,
                               "of the front door of a castle, which you can't get back into. The "
                               "landscape is pretty sparse, the sky is sky blue with a few "
                               "pleasant clouds, and there are strange white trees and lone brown "
                               "fences that fence off absolutely nothing."),
                narrative_text(235,
                               "You look over at Gorvis. His outfit has changed to green overalls, "
                               "a white shirt and a green hat, he is a lot skinnier than he was "
                               "and he's got a goofy moustache. The two of you just stare at one "
                               "another for a while. Just then a bullet"),
                narrative_line(233,
                               "whizzes right past your ear from a cannon somewhere in the "
                               "distance, and a dim flying turtle creature flaps in close but is "
                               "easily dodged, because it is not very bright. Gorvis looks all "
                               "around and says: i think we're in the mushroom"),
                line("kingdom... we're the MAREIO brothers. Do you:")},
       .options = {"   (a) correct him, it's prounced `mario' not mareio.",
                   "   (b) decide not to correct him."},
       .choices = {{'a', "mushroom_kingdom_question"}, {'b', "ending_cursed_plumber"}},
       .reprompt = Reprompt::short_message},

      // Reached from both questions, always with the same text.
      {.id = "ending_cursed_plumber",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(237,
                               "You decide not to correct Gorvis. As the two plumber brothers you "
                               "vow to rescue the Princess from King Koopa, and you actually "
                               "succeed, since you are already at world 7-1 and you both have "
                               "multiple lives to spare. It's a great night, and"),
                narrative_line(236,
                               "after the celebration for the rescue you fall asleep, dream your "
                               "way through the second game and realize that you are doomed to go "
                               "through every one of Mario's adventures. In terror you jump into a "
                               "pit, only to respawn every time that a"),
                narrative_line(88,
                               "player starts the game. You are cursed to be Mario over and over "
                               "again until infinity...")},
       .then = {pause(7)},
       .title = "Unhappy Ending #8"},

      {.id = "mushroom_kingdom_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(144,
                               "Gorvis, as the other brother, relents and admits you're right: "
                               "it's pronounced Mario and you're in the mushroom kingdom. You "
                               "weigh your options.")},
       .options = {"   (a) Accept your destiny as Mario and fight king Koopa",
                   "   (b) Ally with Koopa...why not?",
                   "   (c) Maybe just hang out and eat mushrooms like...forever."},
       .choices = {{'a', "ending_cursed_plumber"},
                   {'b', "ending_villain_leaves"},
                   {'c', "ending_goomba_children"}},
       .reprompt = Reprompt::short_message},

      {.id = "ending_villain_leaves",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(240,
                               "With the combined forces of Cool Dad Mario, Gorvis as his brother "
                               "and King Koopa, the Mushroom Kingdom is all yours. Soon Koopa "
                               "grows bored and more and more curious about earth, he keeps "
                               "asking you all about it, and one day he just leaves."),
                narrative_text(239,
                               "On his desk lies a simple little note to the Mario brothers: the "
                               "last few years have been very special to him, but his true "
                               "destiny is not to be an evil villain, it is to be a country "
                               "singer. He is moving to Nashville and changing his name"),
                // Ends the row of the note, so no empty row stands before the next piece.
                line(""),
                narrative_line(124,
                               "and becoming the country star of this generation. Don't try to "
                               "stop him. You and Gorvis share a knowing laugh. Credits roll.")},
       .then = {pause(6)},
       .title = "Happy ending #6"},

      {.id = "ending_goomba_children",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(230,
                               "In the mushroom kingdom, with an unlimited supply of mushrooms "
                               "right there, there is really no reason to fight King Koopa, who "
                               "isn't exactly after you anyway. In time you and Gorvis get "
                               "married in a small private ceremony and have"),
                line("47 beautiful goomba children. Now you're an even cooler dad.")},
       .then = {pause(6)},
       .title = "Happy Ending #7"},
  };
  // The reference stays valid for the whole run, which the graph needs because it stores node
  // addresses and not copies. ending_cursed_plumber is one record with two parents, so an edit to
  // its text shows up on both routes. A new node added to this table also needs a choice or target
  // that names it somewhere in the story, or check() reports it as unreachable.
  return nodes;
}

}  // namespace cooldad
