// The 8th dimension: the Red Lectroids, Buckaroo Banzai and seven ways out.
#include "story/story.h"

namespace cooldad {

// Supplies a self-contained branch of three questions and seven endings, again as a constant table
// built once and returned by reference. Control enters at eighth_dimension_question, whose choice
// a goes deeper while b, c and d each finish the story at once. From assignment_question only b
// asks anything further, through combat_question. Every id named in choices is defined in this
// same list, so no path leads back out to another one, and no node uses next because there are no
// passages. The links only run forward, so a player answers at most three questions here before
// reaching an ending.
const std::vector<StoryNode>& eighth_dimension() {
  // The shortest way through takes one answer, such as d to ending_eighth_home; the longest takes
  // three, such as a, b, a through assignment_question and combat_question to ending_prison.
  // ending_bus_station is shared: c in assignment_question and b in combat_question both name it,
  // so its text has to read well after a surrender and after backing out of a fight. Changing its
  // id means changing both choices. Where one sentence is split over two calls, as in
  // assignment_question with "to deal with" and "buckaroo banzai", the entries must stay next to
  // each other and in order.
  static const std::vector<StoryNode> nodes = {
      {.id = "eighth_dimension_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           233,
           "you find yourself in the 8th dimension, which the Red Lectroids have "
           "taken over. they plan to use the resources of earth in their eternal "
           "war against the black lectroids for control of planet 10. so what "
           "are you going to do about it?")},
       .options = {"    (a) Assist the Red lectroids in retaking planet 10",
                   "    (b) Attempt to sabotage the red lectroids!",
                   "    (c) Utilize the red lectroid technology to return to earth",
                   "    (d) Hang out in the 8th dimension just kind of doing your own thing."},
       .choices = {{'a', "assignment_question"},
                   {'b', "ending_crusade"},
                   {'c', "ending_new_jersey"},
                   {'d', "ending_eighth_home"}},
       .reprompt = Reprompt::short_message},

      {.id = "assignment_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    220,
                    "when you arrive you notice that the population is made up of a huge "
                    "number of red lectroids and exactly one of you, so you decide to help "
                    "them out, evil as they are. after lots of paperwork they send you out "
                    "to deal with"),
                line("buckaroo banzai. What do you do?")},
       .options = {" (a) Beg for a different assignment", " (b) Challenge Banzai to 1 on 1 combat",
                   " (c) Surrender to and seek sanctuary with Buckaroo Banzai",
                   " (d) Calmly explain to buckaroo banzai that the red lectroids only plan to use "
                   "a moderate amount of earth technology for a war that has nothing to do with "
                   "earth and they are really no grave threat so maybe just leave them alone."},
       .choices = {{'a', "ending_secretary"},
                   {'b', "combat_question"},
                   {'c', "ending_bus_station"},
                   {'d', "ending_not_cool"}},
       .reprompt = Reprompt::short_message},

      {.id = "ending_secretary",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    230,
                    "the red lectroids set you up as the secretary at a propulsion systems "
                    "firm and you do a phenomenal job. thanks to your diligent work their "
                    "plan goes off without a hitch before Buckaroo Banzai can interfere "
                    "and the lectroids retake"),
                narrative_line(158,
                               "planet 10, which in the end prevents the apocalypse. you end up "
                               "running a nice little diner in New Jersey. it's not cool, but "
                               "honestly, it is very fulfilling.")},
       .then = {pause(8)},
       .title = "Happy Ending #5"},

      {.id = "combat_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           155,
           "you challenge Buckaroo Banzai to single combat. he looks at you for a "
           "long moment. `I don't think this is gonna work out well for you' he "
           "says. `you sure?'")},
       .options = {"  (a) DIE HERO SCUM!!!", "  (b) shit you're right, ok my bad."},
       .choices = {{'a', "ending_prison"}, {'b', "ending_bus_station"}},
       .reprompt = Reprompt::short_message},

      // The only node here with no empty lines first: it follows the answer line directly.
      {.id = "ending_prison",
       .kind = Kind::ending,
       .text = {narrative_line(
                    235,
                    "you draw your weapon, a garrote, because you think garrotes are cool. "
                    "someone in the crowd points out that garrotes are for sneak attacks, "
                    "so you have pretty much already blown it. Buckaroo Banzai calmly "
                    "knocks you out with the hilt of"),
                narrative_line(
                    146,
                    "his samurai sword. you wake up in federal prison, and two years later "
                    "you die in there when the apocalypse comes, while cooking in the "
                    "commissary.")},
       .then = {pause(5)},
       .title = "Unhappy ending #7"},

      {.id = "ending_bus_station",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(234,
                           "you meet Buckaroo Banzai in all his glory, and he is magnificent. you "
                           "explain that you're just one guy trying to take care of himself. "
                           "Banzai grabs you by the shoulder and tells you not to be sad, because "
                           "whatever you did, you did it."),
            line("  `I'm not sad.' you say"),
            line("  `Even better' Buckaroo Banzai says `You want a ride to the bus station?'."),
            narrative_line(230,
                           "two of Banzai's buddies give you a ride to the bus stop and you head "
                           "home to your family, only to find that you're already there, because "
                           "somehow you're two years in the past. so you and your past self work "
                           "together to prevent the"),
            narrative_line(142,
                           "apocalypse, and the two of you become best buddies because you are "
                           "both Cool Dads. you even share the spouse. hell yeah, way to go cool "
                           "dads!!")},
       .then = {pause(10)},
       .title = "Happy Ending #4"},

      {.id = "ending_not_cool",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(239,
                           "you meet Buckaroo Banzai in all his glory. you meant to be cool about "
                           "it, but it's just not happening. Banzai looks straight through your "
                           "soul and you realize that you are a fraud, not a real cool dad, and "
                           "that you will never, ever be cool"),
            narrative_line(235,
                           "enough to be one of Banzai's band. still, he hears you out. you "
                           "explain that the red lectroids only want to use earth's technology to "
                           "take back their own home planet, and that letting them do it will "
                           "make them all leave earth, so maybe"),
            narrative_line(235,
                           "we could just leave them alone instead of uncovering the whole grand "
                           "conspiracy. Banzai nods thoughtfully. `a bus that leaves late still "
                           "gets there,' he says. he sees the wisdom of your plea and offers you "
                           "a ride to the bus station. by"),
            narrative_line(235,
                           "ending Banzai's battle against the lectroids, the red lectroids retake "
                           "planet 10, which restores the balance of the universe and prevents "
                           "the apocalypse. on the downside you realize you are not really that "
                           "cool, which you'll carry with"),
            line("you for the rest of your (now long) life.")},
       .then = {pause(10)},
       .title = "Ambiguous ending #4"},

      {.id = "ending_crusade",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    231,
                    "wow, you're an idiot. you entered the 8th dimension, whose population "
                    "is a huge number of red lectroids and you, and you chose to wage a "
                    "one-man crusade against the red lectroids. real smart, genius. so "
                    "naturally you get caught and"),
                line("tortured seemingly endlessly until you die sad and alone.")},
       .then = {pause(5)},
       .title = "Unnecessarily hostile #2"},

      {.id = "ending_new_jersey",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    228,
                    "using Red Lectroid technology you transport yourself to New Jersey in "
                    "1983 and have a couple of truly awesome years there before the "
                    "apocalypse finally destroys you in 1985, so i guess this is kind of "
                    "an ambiguous ending, mostly"),
                narrative_line(
                    130,
                    "because i really want to stress that the couple of years in New "
                    "Jersey are just great, but you still die in the apocalypse, sorry.")},
       .then = {pause(5)},
       .title = "Ambiguous ending #3"},

      {.id = "ending_eighth_home",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    235,
                    "you make a home for yourself in the 8th dimension. the Red lectroids, "
                    "evil as they are, mostly care about their own plans of revenge and "
                    "are happy to ignore you as long as you don't interfere. honestly it "
                    "all sounds pretty boring to me"),
                narrative_line(
                    126,
                    "but i'm only the narrator and not a cool dad, so you'll most likely "
                    "enjoy yourself there just fine. so congratulations, buddy.")},
       .then = {pause(6)},
       .title = "Happy Ending #3"},
  };
  // Returning by const reference lets callers read the nodes without copying them and stops them
  // from changing a table that every later call hands out again. Titles are only wording and take
  // no part in the links, so a title can be edited freely, while an id cannot. To add another way
  // out, put in a node with a new id, then add both an option line and a choices entry to the
  // question that leads to it; a node that no choice names cannot be reached from within this
  // list.
  return nodes;
}

}  // namespace cooldad
