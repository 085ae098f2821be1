// The opening of the story: who the player is, the cool dad's evening and the
// divorced dad's Sunday.
#include "story/story.h"

namespace cooldad {

// Hands over a fixed table of records and runs no story logic itself. StoryGraph's constructor
// reads the table and stores the address of each node, and a choice finds its target by id, so
// units link to one another by text alone. Three ids used here, bar_question,
// neighbour_plan_question and outfit_question, belong to other units, so renaming them there
// breaks choices here. The id identity_question must stay equal to kFirstNode, because check()
// starts its reachability walk from it. Several parents may share a node: ending_bangers_sequel is
// reached from divorced_question with d and from neighbour_stays_home_question with a.
const std::vector<StoryNode>& opening_branches() {
  // Fields must follow the declaration order in StoryNode, as designated initializers require. The
  // number in a narrative step is the exact length of its joined literals, without the line end,
  // so an edited word needs a new number: the first text of ending_sports is 67 characters plus
  // 22, hence 89. Options and choices pair up by position, with letters running from a without
  // gaps, so three labels in family_question need a, b and c. Reprompt::long_message belongs to
  // identity_question and so_sure_question alone. An ending's last written segment needs a line
  // end, which is why ending_homestead closes with line().
  static const std::vector<StoryNode> nodes = {
      {.id = "identity_question",
       .kind = Kind::question,
       .opening = {clear()},
       .text = {line(" please note there are dozens of endings so definitely worth a few replays"),
                pause(3), pause(3), empty_lines(2), line(" OK new phone who dis ? ")},
       .options = {"    (A) a cool Dad", "    (B) a cool non-dad", "    (C) a non-cool dad",
                   "    (D) neither cool nor dad"},
       .choices = {{'a', "family_question"},
                   {'b', "so_sure_question"},
                   {'c', "ending_normal_day"},
                   {'d', "ending_firestorm"}},
       .reprompt = Reprompt::long_message},
      {.id = "so_sure_question",
       .kind = Kind::question,
       .opening = {clear()},
       .text = {line("What makes you so sure that you're cool?")},
       .options = {" (A) I'm lying, I'm not actully cool",
                   " (B) I tell stories that always start w/ me smoking a cigarette",
                   " (C) My body temperature is unusually low", " (D) Skinny Jeans"},
       .choices = {{'a', "ending_normal_day"},
                   {'b', "ending_cool_guy_deli"},
                   {'c', "ending_cool_guy_deli"},
                   {'d', "ending_no_one_mourns"}},
       .reprompt = Reprompt::long_message},
      // No clear: the line follows the answer of the question before.
      {.id = "ending_no_one_mourns",
       .kind = Kind::ending,
       .text = {line("You die in the apocalypse. no one mourns you.")},
       .title = "Unhappy #1"},
      {.id = "ending_cool_guy_deli",
       .kind = Kind::ending,
       .opening = {clear()},
       .text =
           {narrative_text(
                240,
                "    ok fine, i'll admit it, you are a pretty cool guy. pretty chill too. it's a "
                "chill day and you're spending it in the chillest way possible. your girlfriend, a "
                "very attractive werewolf covered in fur, takes your hand and begins to speak. "),
            narrative_text(240,
                           "\"babe, i love you. want to cook something together?\" you are so cool "
                           "that you just say \"nah\". she knows that nah means deli. so you go to "
                           "the deli, and there you die in the apocalypse, which you weren't even "
                           "paying attention to, by the way."),
            narrative_line(199,
                           "that's because you don't care. you are not even upset about it. while "
                           "everyone else around you panics and screams, you light a cigarette. "
                           "you're not excited about anything, merely pleasantly pleased."),
            empty_lines(2)},
       .then = {pause(10)},
       .title = "neutral #1"},
      {.id = "ending_normal_day",
       .kind = Kind::ending,
       .opening = {clear()},
       .text = {narrative_text(243,
                               "     it is an ordinary morning. you spend 10 seconds trying to get "
                               "your partner interested, but she flatly declines because you are "
                               "not particularly cool. you saw that coming. so you roll out of bed "
                               "and go to the kitchen to make breakfast, but"),
                narrative_line(241,
                               "you remember that cooking is for cool dads, and you are not one. "
                               "so you head out and pick up some takeaway instead. then you sit "
                               "down at the family table with everyone, and you don't even enjoy "
                               "your breakfast (mostly because you are too busy"),
                narrative_line(243,
                               "reading the newspaper like a nerd). through the window you see the "
                               "apocalypse coming. for some reason you outlive your family by "
                               "about 8 seconds, which means you get to watch each one of them die "
                               "before you die yourself. which is really pretty"),
                line("brutal. ")},
       .then = {pause(10)},
       .title = "unhappy #2"},
      {.id = "ending_firestorm",
       .kind = Kind::ending,
       .opening = {empty_lines(1)},
       .text = {narrative_line(
           164,
           "    bad news, buddy. when the apocalypse hits you are not doing anything interesting "
           "at all. you are not even idling on IRC. you just die in a terrifying firestorm.")},
       .then = {pause(10)},
       .title = "unhappy #3"},
      {.id = "family_question",
       .kind = Kind::question,
       .opening = {clear(), empty_lines(1)},
       .text = {line("Fuck yeah it's cool dads time."), pause(3), empty_lines(1),
                line("Where dat wife at? Where dem kids at?")},
       .options = {"   (a) Sleepin while I'm creepin!",
                   "   (b) with me while we're out to dinner at this siik ass restaurant",
                   "   (C) oh no no no...i'm divorced...but in a cooool way"},
       .choices = {{'a', "texts_question"}, {'b', "ending_restaurant"}, {'c', "divorced_question"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_restaurant",
       .kind = Kind::ending,
       .opening = {clear(), empty_lines(1)},
       .text =
           {narrative_text(244,
                           "   you are at a 90s-themed restaurant on the Electric Avenue of 1980s "
                           "Calgary, surrounded by a bunch of sellout yuppies. a young future "
                           "celebrity is eating a few tables away. your waiter comes on over and "
                           "starts giving the cool dad a hard time:"),
            narrative_line(
                154,
                "\"didn't feel like cooking tonight, huh?\" everyone laughs heartily. the home "
                "hockey team scores a goal. then the apocalypse hits. everybody dies instantly."),
            empty_lines(1)},
       .then = {pause(10)},
       .title = "unhappy #4"},
      {.id = "texts_question",
       .kind = Kind::question,
       .opening = {clear()},
       .text = {narrative_text(243,
                               "   it's 10:22pm. the wife and kids are asleep. while you're "
                               "wondering what to do with yourself, your phone lights up with "
                               "three texts. the first is from your fellow cool dad Gorvis: "
                               "\"watching hockey at the usual spot, come down here\". the next"),
                narrative_line(183,
                               " one is from the furry werewolf Zivane, who says she's just at "
                               "home watching tv. the last one is from Tannok: \"going to a cool "
                               "show tonight, you should really come\". WHAT WILL YOU DO?")},
       .options = {"    (a) Meet Gorvis at the bar", "    (b) see if Zivane will invite you over",
                   "    (c) meet Tannok at `cool show'",
                   "    (d) apply for a homestead exemptions"},
       .choices = {{'a', "bar_question"},
                   {'b', "neighbour_plan_question"},
                   {'c', "outfit_question"},
                   {'d', "ending_homestead"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_homestead",
       .kind = Kind::ending,
       .opening = {clear(), empty_lines(1)},
       // The second paragraph ends on the row where the last line follows it,
       // which then reads "unto your friends...".
       .text = {narrative_text(243,
                               "you call up your accountant to go over the homestead exemption. "
                               "he's a fellow cool dad, so instead he tells you stories about all "
                               "the young werewolves he's been sleeping with lately. somewhere in "
                               "there you fall asleep on your loveseat with the"),
                narrative_text(242,
                               "phone still glued to your ear. when the apocalypse hits, the "
                               "radiation you had already absorbed protects you, and you wake up "
                               "as a mutant cyborg zombie in post-apocalyptic Calgary. with a "
                               "single metallic tear rolling down, you bid farewell un"),
                line("to your friends, family and side chick.")},
       .then = {pause(10)},
       .title = "ambiguous ending #1"},
      {.id = "divorced_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(107,
                               "        HELL YEAH DIVORCED! no wife, no kids, no problems. so what "
                               "are you going to do at 11am on a sunday?")},
       .options = {"  (a) Watch some Sports!", "  (b) learn javascript online    ",
                   "  (c) Invite sexy ass Zivane over", "  (d) I'm kinda hungry lets cook maybe."},
       .choices = {{'a', "ending_sports"},
                   {'b', "ending_javascript"},
                   {'c', "neighbour_stays_home_question"},
                   {'d', "ending_bangers_sequel"}},
       .reprompt = Reprompt::short_message},
      // The colours set here stay on for the end screen.
      {.id = "ending_sports",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(89,
                               " I'M A COOL DAD AND I WATCH SPORTS. GO CALGARY GO! SHOOT THAT PUCK "
                               "IN THE NET, BOYS! WOO!"),
                pause(2), colors(7, 3),
                narrative_line(108,
                               " LOL LOOK AT THIS BRO WATCHING SPORTS. I DON'T WATCH SPORTS, WHICH "
                               "MAKES ME WAY COOLER THAN ALL OF YOU BROS.")},
       .then = {pause(5)},
       .title = "Ambiguous Ending #6"},
      {.id = "ending_javascript",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           128,
           "   you are coding javascript when the entire world explodes. honestly, who learns "
           "javascript online? you had that coming, loser.")},
       .then = {pause(5)},
       .title = "Unnecessarily Hostile ending #3"},
      {.id = "neighbour_stays_home_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           84,
           "    Zivane says she doesn't really want to leave her house today. so what do you do?")},
       .options = {"   (a) give up and make bangers + mash", "   (b) go over to her place?"},
       .choices = {{'a', "ending_bangers_sequel"}, {'b', "neighbour_plan_question"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_bangers_sequel",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           200,
           "    you are cooking up some bangers and mash when the apocalypse hits. you run to the "
           "basement and pass out. you wake up as one of the few survivors. your story continues "
           "in a post-apocalyptic sequel.")},
       .then = {pause(6)},
       .title = "Ambiguous ending #5"},
  };
  // Returns a reference to the one table, built on the first call and kept until the program ends.
  // Returning by value would leave the graph holding pointers into a temporary copy. The table is
  // const, so its nodes keep their addresses. The string views inside refer to string literals,
  // which also live for the whole run, so nothing here has to be freed. The order of the records
  // sets the order in nodes() and endings(), but no transfer depends on it, since lookups go by
  // id.
  return nodes;
}

}  // namespace cooldad
