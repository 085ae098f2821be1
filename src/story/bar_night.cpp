// The bar night: Gorvis at the hockey bar, his house, the mushroom chocolates, the chrono
// trigger and the birthday werewolves.
#include "story/story.h"

namespace cooldad {

// Builds a branching run of scenes as one constant table and hands it out by reference. Scenes are
// joined by id strings: a question maps each answer letter to an id in choices, a passage names a
// single id in next, and an ending carries a title and no way on. The paths out of bar_question
// can meet again at friend_house_question, because both confess_hunger and werewolves_polite lead
// there. The choices portal_number and shroom_dimension_question lead out of this list, while
// hot_ass_werewolves in neighbour_show leads into it at werewolves_question, so renaming that id
// means changing both lists.
const std::vector<StoryNode>& bar_night() {
  // Filled on the first call only; the language makes other threads wait while that happens.
  // Designated fields must stay in the order StoryNode declares them, and a field left out takes
  // its default. Options are only the wording, so each one needs a matching letter in choices,
  // kept in lower case even where sober_question prints (A) and (B). List order inside text
  // matters too: in mushroom_question pause(8) and tone(370, 3) sit between Gorvis's remark and
  // the prompt. For example, b, b, c, b, c runs from bar_question through confess_hunger,
  // friend_house_question, mushroom_question, sober_question and chrono_trigger_question to
  // ending_yorkshire.
  static const std::vector<StoryNode> nodes{
      {.id = "bar_question",
       .kind = Kind::question,
       .text = {narrative_line(240,
                               "         You meet Gorvis at the hipster hockey bar on Electric "
                               "Avenue in Calgary. everyone's dressed real nice, but they still "
                               "cheer for the home team with a passion. you wear your finest "
                               "flannel, and as you walk in you realize that you are"),
                line("getting kind of hungry. What do you do?")},
       .options =
           {"   (a) Order some PUB GRUB",
            "   (b) Reveal to Gorvis that im hungry even tho it might damage his opinion of me",
            "   (c) Hit on these fine werewolf chicks celebrating a birthday over in the other "
            "booth, courageously ignoring my feelings of hunger"},
       .choices = {{'a', "ending_pub_grub"}, {'b', "confess_hunger"}, {'c', "werewolves_question"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_pub_grub",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(
                243,
                "    You shout at the barkeep for something to eat. `bangers and mash with a side "
                "of fried snacks, coming right up!' he hollers. the home team scores right as your "
                "bangers arrive. they are delicious. you are really enjoying them, right up until"),
            narrative_line(
                236,
                " the apocalypse hits, mid bite. are you kidding me?? the whole POINT of this game "
                "is cool dads cooking during the apocalypse and you didn't even THINK about "
                "cooking?? you ordered PUB GRUB?? i can't believe this. seriously, what is wrong"),
            line(" with you. Have fun at eternal bandcamp you fucking moron.")},
       .then = {pause(10)},
       .title = "unnecessarily hostile ending #1"},
      {.id = "confess_hunger",
       .kind = Kind::passage,
       .opening = {empty_lines(2)},
       .text = {narrative_line(195,
                               "   You look over at gorvis. he looks like a short Thor, decked out "
                               "in home team hockey gear and sunglasses even though it is 11:15pm. "
                               "`gorvis,' you tell him, `there's something i gotta tell you.'"),
                line("   `sup holmes'"),
                narrative_line(
                    227,
                    "   `i think... i think i am hungry.' he stares at you. minutes go by. finally "
                    "he says `how about after the game we go back to my place and cook up some "
                    "bangers and mash?' you are thrilled. this is perfect, the wife and kids are"),
                line("asleep and we're talking bangers + Mash.")},
       .next = "friend_house_question"},
      {.id = "friend_house_question",
       .kind = Kind::question,
       .text =
           {narrative_line(
                233,
                "You arrive at Gorvis's house and it's impressive. the meditation room is bigger "
                "than you remember, the ficus plants are superb, and his collection of women's "
                "shoes in various sizes is neatly displayed. does he have a tissue box? HELL"),
            narrative_line(93,
                           "YES he has a tissue box. Gorvis looks at you with a tear in his eye "
                           "and says `what'll it be?'")},
       .options = {"        (a) Bangers + MASH",
                   "        (b) lets make mushroom chocs and trip balls",
                   "        (c) This pineapple pizza he's got in his fridge"},
       .choices = {{'a', "ending_gravy_robbers"},
                   {'b', "mushroom_question"},
                   {'c', "portal_number"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_gravy_robbers",
       .kind = Kind::ending,
       .opening = {empty_lines(1)},
       .text =
           {narrative_line(
                235,
                "Bangers and Mash!! Hell yeah. you are cooking up the gravy when outta nowhere a "
                "gang of very well trained gravy robbers strikes. they snatch up the gravy before "
                "you even know what's happening. that's the bad news. here's the good news:"),
            narrative_line(
                232,
                "if those thieves hadn't snatched the gravy, the apocalypse would have come for "
                "sure. so, by choosing to cook bangers and mash you have saved the entire universe "
                "from the apocalypse! unfortunately none of you will ever know about it."),
            line("Your life goes on as essentially GREAT because you're a COOL DAD.")},
       .then = {pause(10)},
       .title = "Happy Ending #2"},
      {.id = "mushroom_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(237,
                               "   Making mushroom chocolates is easier than you thought. you add "
                               "the finely chopped mushrooms to the still very hot chocolate and "
                               "mix them in as evenly as you can, because you have to mind the "
                               "dosage with these things. when you are done"),
                narrative_line(180,
                               "you pour the moulds into a pan and you are just about to put them "
                               "in the fridge to cool when gorvis calls out to you. you look out "
                               "of the window and see the apocalypse approaching."),
                narrative_line(84,
                               "`looks like we're in for some crazy weather,' says gorvis. `man i "
                               "wish we had acid.'"),
                pause(8), tone(370, 3), line("what do you do?")},
       .options =
           {"   (a) eat some mushrooms so that you can be trippin ballz on this crazy weather",
            "   (b) try to find some ACiD",
            "   (c) say fuck it and resolve to meet the apocalypse sober."},
       .choices = {{'a', "shroom_dimension_question"},
                   {'b', "ending_acid_on_ice"},
                   {'c', "sober_question"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_acid_on_ice",
       .kind = Kind::ending,
       .opening = {empty_lines(2), colors(2, 4)},
       .text = {narrative_line(173,
                               "   turns out GORVIS has some acid on ice! but it takes way too "
                               "long to kick in. you are still stone cold sober when the "
                               "apocalypse hits and you die before it has any effect.")},
       .then = {pause(5)},
       .title = "Unhappy ending #5"},
      {.id = "sober_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(
                223,
                "   `if you won't take acid with me then you can get the hell out of my house,' "
                "says Gorvis. `but hey... there's always the chrono trigger, you know.' he grabs "
                "your phone and punches in the coordinates of the chrono trigger."),
            line("   Will you: ")},
       .options = {"     (A) resolve to die in the apocalypse w/ your family",
                   "     (B) go to the chrono trigger"},
       .choices = {{'a', "ending_family_arms"}, {'b', "chrono_trigger_question"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_family_arms",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(87,
                               "You wake your family just in time to die in each other's arms when "
                               "the apocalypse hits.")},
       .then = {pause(4)},
       .title = "Bittersweet ending #1"},
      {.id = "chrono_trigger_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           135,
           " You find the Chrono Trigger, but unfortunately it only has a few presets programmed "
           "in. right now you can go to one of the following: ")},
       .options = {"  (a) 1990s Seattle      ", "  (b) China during the cultural revolution",
                   "  (c) 1840s Yorkshire", "  (d) 1887 Lahore, India"},
       .choices = {{'a', "ending_seattle"},
                   {'b', "ending_cultural_revolution"},
                   {'c', "ending_yorkshire"},
                   {'d', "ending_lahore"}},
       .reprompt = Reprompt::short_message},
      {.id = "ending_seattle",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(
                239,
                "  You totally nailed this. 1990s Seattle is gonna work out great for you. first "
                "of all you're going to be there for grunge, which is obviously the coolest thing "
                "that ever happened to music, and then you're going to be there for the amazing"),
            narrative_line(205,
                           "playoff run of the city's basketball team in the mid 90s. on top of "
                           "that you invested early in a coffee chain, and got so rich that when "
                           "the apocalypse hits you just buy it off with your shares. nice work.")},
       .then = {pause(5)},
       .title = "Happying Ending #idgaf"},
      {.id = "ending_cultural_revolution",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(243,
                               "  What were you thinking? you don't even speak Mandarin, and you "
                               "have to be careful about being cool, because the regime might view "
                               "coolness as subversive and outlaw it. so you spend the rest of the "
                               "70s walking a very fine line between turning"),
                narrative_line(
                    225,
                    "your coolness into privileges and being so cool that the communists start to "
                    "worry. it is really stressful. when you notice the stress is speeding up your "
                    "balding you flee to South Korea, and after that things really pick up.")},
       .then = {pause(5)},
       .title = "Ambiguous ending #8"},
      {.id = "ending_yorkshire",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text =
           {narrative_line(
                234,
                "  You head to 1840s Yorkshire and totally crush it. you know about showering and "
                "brushing your teeth, so you are the only person in the whole city who doesn't "
                "smell and has nice teeth. you are so cool that it all works out really well"),
            narrative_line(82,
                           "for you, until you catch measles, which nobody in the Yorkshire of "
                           "1840 can treat.")},
       .then = {pause(5)},
       .title = "Sexy Ending #3"},
      {.id = "ending_lahore",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {line("  You go to Lahore India and die of boredom.")},
       .then = {pause(5)},
       .title = "Unnecessarily hostile ending #4"},
      {.id = "werewolves_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(188,
                               "    These are very attractive werewolves. they all have beautiful "
                               "long hair and sexy outfits that really set off their fur. you're "
                               "getting sorta aroused, not gonna lie. what is your angle?")},
       .options = {"  (a) Hey it's a birthday I love birthdays!",
                   "  (b) Hey wolves what is your preferred 8bit technology to emulate?",
                   "  (c) Would you like to save money on your mortgage?"},
       .choices = {{'a', "werewolves_polite"},
                   {'b', "ending_retro_tech"},
                   {'c', "ending_mortgage"}},
       .reprompt = Reprompt::short_message},
      {.id = "werewolves_polite",
       .kind = Kind::passage,
       .opening = {empty_lines(2)},
       .text = {narrative_line(175,
                               "The werewolves make polite conversation, but they don't really "
                               "care to get to know you. they must have bad taste. you decide to "
                               "head back to Gorvis's place to do some cooking."),
                empty_lines(1)},
       .then = {pause(2)},
       .next = "friend_house_question"},
      {.id = "ending_retro_tech",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(241,
                               "The werewolves LOVE talking about retro technology! they invite "
                               "you and gorvis back to their place but they want you to cook for "
                               "them. no problem, cooking is what you do best. while you cook, you "
                               "see the apocalypse coming, but the werewolves"),
                narrative_line(128,
                               "have decided to keep you and Gorvis as their personal cooks and "
                               "lovers in their post-apocalyptic future. sexual favours aplenty.")},
       .then = {pause(5)},
       .title = "Sexy Ending #2"},
      {.id = "ending_mortgage",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(178,
                               "You explain to the werewolves how you could help them refinance "
                               "their mortgage at a low rate. they cook you and eat you. the cool "
                               "dad gets cooked before the apocalypse gets here.")},
       .then = {pause(5)},
       .title = "Unhappy ending #11"},
  };
  // The reference stays good until static objects are destroyed at program exit, and since the
  // vector is const and never grows, pointers to its nodes hold just as long. A caller that stores
  // the result in a plain auto variable copies the whole table, text included, whereas const auto&
  // does not. The compiler checks none of the ids, so a misspelt target still builds. When editing
  // text, keep the space at the end of each quoted piece, because neighbouring literals are joined
  // with nothing between them: without it "Electric " and "Avenue" would become one word.
  return nodes;
}

}  // namespace cooldad
