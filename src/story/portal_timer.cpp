// Between Gorvis's house and the dimensions: the shroom question, the portal with its
// three endings, and the timer that sends the player somewhere at random.
#include "story/story.h"

namespace cooldad {

// Supplies the nodes that fan out to the rest of the story. The portal and the timer are special
// nodes: they carry no choices, and their outgoing edges are the targets list, which transfers()
// returns whole. timer_jump names nodes of other units, among them identity_question, so play can
// return to the very start and any walk over the graph has to cope with loops.
const std::vector<StoryNode>& portal_timer() {
  // Position carries the meaning in targets, so entries must not be sorted or dropped. For the
  // portal, 5 belongs to the second slot, timer_jump, while 50 fits no listed number and belongs
  // to the last, ending_big_mistake. For the timer, destination 12 is friend_house_question, at
  // index 11. check() demands exactly 7 and 20 entries but can't notice two that were swapped. In
  // timer_jump the text() pieces have no line end, so whirr, buzz and click share a row with the
  // sentence after them, a second's pause following each of the first two.
  static const std::vector<StoryNode> nodes = {
      {.id = "shroom_dimension_question",
       .kind = Kind::question,
       .opening = {empty_lines(2), colors(8, 10)},
       .text = {narrative_line(
                    233,
                    "the apocalypse strikes, but the mushrooms struck first and the colours "
                    "are overwhelming. you suddenly realize that the apocalypse is only one "
                    "of 4 dimensions, and dimensions are an illusion anyway. you could go to "
                    "the 6th, 7th or 8th"),
                line("dimensions are totally fine. Where will you travel? ")},
       .options = {"  (a) 6th Dimension", "  (b) 7th Dimension", "  (C) 8th Dimension"},
       .choices = {{'a', "ending_realm_of_gods"},
                   {'b', "seventh_dimension_question"},
                   {'c', "eighth_dimension_question"}},
       .reprompt = Reprompt::short_message},

      {.id = "portal_number",
       .kind = Kind::special,
       .opening = {empty_lines(1)},
       .text =
           {narrative_line(101,
                           "the pineapple pizza is cooking when Gorvis looks out the window and "
                           "says `dude, it's the apocalypse.'"),
            line("  `huh?' You look out the window and see that it is indeed the apocalypse."),
            narrative_line(118,
                           "`good thing i've got an interdimensional portal in my basement' says "
                           "Gorvis. `wanna take a trip to another dimension?'"),
            narrative_line(133,
                           "you both go down to the basement and there it is: the portal. it can "
                           "take you to any dimension from 1 to 138. `you pick' says Gorvis.")},
       .mode = AnswerMode::number,
       .special = Special::portal,
       // <=3, 4 or 5, 6, 7, 8, 138, anything else
       .targets = {"ending_portal_nowhere", "timer_jump", "ending_realm_of_gods",
                   "seventh_dimension_question", "eighth_dimension_question",
                   "ending_multiverse_code", "ending_big_mistake"}},

      {.id = "ending_portal_nowhere",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           200,
           "why would anyone who jumps into an interdimensional portal to escape the "
           "apocalypse pick one of the first 3 dimensions? seriously? the portal "
           "takes you absolutely nowhere and the apocalypse cooks you.")},
       .then = {pause(5)},
       .title = "Unhappy Ending #idgaf"},

      {.id = "ending_multiverse_code",
       .kind = Kind::ending,
       .opening = {colors(10, 12), empty_lines(2)},
       .text = {narrative_line(
                    238,
                    "you jump into the 138th dimension and find yourself standing in front "
                    "of an 80x50 terminal screen. lines of code run endlessly in every "
                    "direction. it is the code of the multiverse, and it is full of GOTO "
                    "statements, as if whoever wrote it"),
                narrative_line(
                    232,
                    "before you was unskilled or in a really big hurry. every single choice "
                    "lies open before you. you can code any future you want, for yourself or "
                    "for anybody else in the multiverse. THE POWER IS YOURS NOW, PROGRAMMER. "
                    "GOD. PROTAGONIST.")},
       .then = {pause(10)},
       .title = "God Ending #1"},

      {.id = "ending_big_mistake",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {line("you have made a big mistake...."), empty_lines(2), pause(5),
                narrative_line(
                    234,
                    "your sober self was not made for travel between the higher dimensions. "
                    "the multiverse is not for mere mortals like you. it's too late to turn "
                    "back now, and your whole being explodes, unable to take in the full "
                    "glory of the multiverse.")},
       .then = {sweep(40, 2000)},
       .title = "Unhappy ending #6"},

      {.id = "timer_jump",
       .kind = Kind::special,
       .opening = {empty_lines(1)},
       .text = {text("whirr"), pause(1), text("buzz"), pause(1), text("click"),
                line(" the timer begins whirring and buzzing and goozling and sends you to....")},
       .then = {sweep(200, 400)},
       .special = Special::timer,
       // destinations 1 to 20
       .targets = {"identity_question",    "so_sure_question",    "ending_cool_guy_deli",
                   "ending_normal_day",    "ending_firestorm",    "family_question",
                   "ending_restaurant",    "texts_question",      "ending_homestead",
                   "bar_question",         "ending_pub_grub",     "friend_house_question",
                   "ending_gravy_robbers", "mushroom_question",   "shroom_dimension_question",
                   "ending_acid_on_ice",   "werewolves_question", "neighbour_plan_question",
                   "outfit_question",      "divorced_question"}},
  };
  // Gives every caller the same table, whose node addresses the graph keeps. The sweeps stored in
  // it rise 1 Hz a tick, so their length follows from their bounds: sweep(200, 400) takes about
  // 200 ticks and sweep(40, 2000) about 1960. Widening a range therefore also lengthens the wait
  // before the story moves on.
  return nodes;
}

}  // namespace cooldad
