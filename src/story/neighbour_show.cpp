// The cool dad's late evening: the werewolf neighbour, and the show with Tannok.
#include "story/story.h"

namespace cooldad {

// Holds two separate stretches of story in one constant table, with no link between them. The
// first starts at neighbour_plan_question and ends after a single answer, whichever letter is
// chosen. The second runs from outfit_question to show_question, where a, b and c lead to endings
// and d goes to the passage hot_ass_werewolves. That passage carries on into werewolves_question,
// which is defined in bar_night, so this list is not complete by itself: whoever follows the links
// needs the nodes of both.
const std::vector<StoryNode>& neighbour_show() {
  // outfit_question is the odd one: its mode is AnswerMode::any and it has no choices, so its
  // single way on is next, set to show_question. Its four options are the same clothes word for
  // word, and the next scene's text praises exactly those scarves, tank top, suit jacket and
  // sunglasses, so changing one option would make that text wrong for it. The other two questions
  // pair every option with a letter in choices. As an example of crossing lists, d in
  // show_question, then a in werewolves_question, passes through werewolves_polite and arrives at
  // friend_house_question in bar_night.
  static const std::vector<StoryNode> nodes = {
      {.id = "neighbour_plan_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           94,
           "so you're gonna try your luck with the attractive werewolf zivane huh? "
           "ok cool, whats the plan")},
       .options = {"    (a) Head on over!",
                   "    (b) Text her that you're heading over then head over.",
                   "    (c) Ask her if she wants you to come over"},
       .choices = {{'a', "ending_unannounced"}, {'b', "ending_elbow"}, {'c', "ending_rejected"}},
       .reprompt = Reprompt::short_message},

      {.id = "ending_unannounced",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    231,
                    "   being a cool dad you do not need anybody's permission, so you try to "
                    "show up at Zivane's house unannounced. she thinks you are an intruder, "
                    "pounces on you and kills you right on the spot. what were you thinking, "
                    "strolling into a"),
                narrative_line(
                    119,
                    "werewolf's territory unannounced? you may be a cool dad but you're not "
                    "smart. you dont even live to see the apocalypse.")},
       .then = {pause(5)},
       .title = "Unhappy ending #10"},

      {.id = "ending_elbow",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    240,
                    "   you smoothly text her that you are coming over to show her "
                    "something. when you get there you show her your elbow. it wins her "
                    "over completely, and things get interesting, but i cannot go into the "
                    "details because the competition is ending"),
                narrative_line(
                    132,
                    "in about 20 minutes. let's just say things are really cooking "
                    "tonight...and the apocalypse is not the only thing that's coming soon.")},
       .then = {pause(5)},
       .title = "sexy ending #1"},

      {.id = "ending_rejected",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    233,
                    "   you ask her if she wants you to come over. she rudely says no, then "
                    "faxes you a picture of her backside just so you feel even worse. talk "
                    "about being left in a hole. you are sitting there lamenting how bad your "
                    "night is going when"),
                line("the apocalypse strikes destroying everything")},
       .then = {pause(5)},
       .title = "Unhappy Ending #9"},

      {.id = "outfit_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {line("   Ok you're going to electric avenue to meet tannok how are you dressing.")},
       .options = {"   (a) Scarves, Tank Top, Suit Jacket, Sunglasses",
                   "   (b) Scarves, Tank Top, Suit Jacket, Sunglasses",
                   "   (c) Scarves, Tank Top, Suit Jacket, Sunglasses",
                   "   (d) Scarves, Tank Top, Suit Jacket, Sunglasses"},
       .mode = AnswerMode::any,
       .next = "show_question"},

      {.id = "show_question",
       .kind = Kind::question,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    229,
                    " great choice, you look extremely cool in your scarves, tank top, suit "
                    "jacket and sunglasses. so you head down to a grungy little bar on "
                    "Electric Avenue where a local punk band is playing its biggest hit of "
                    "the summer, and Tannok"),
                narrative_line(
                    203,
                    "is easy to spot: he's 7 feet tall, he's wearing a colonial English wig, "
                    "he has 3 safety pins in his ears, he's hitting the man in front of him "
                    "with a chicken and smoking a slim cigarette. what do you do?")},
       .options = {"   (a) bum a virginia slim", "   (b) steal the chicken",
                   "   (c) just enjoy the show", "   (d) ignore tannok and hit on some hot ass"},
       .choices = {{'a', "ending_third_coolest"},
                   {'b', "ending_chicken"},
                   {'c', "ending_show"},
                   {'d', "hot_ass_werewolves"}},
       .reprompt = Reprompt::short_message},

      {.id = "ending_third_coolest",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    231,
                    "  to be honest, the world is still going to end and you're still going "
                    "to die, but by bumming that cigarette off of tannok you have just become "
                    "the 3rd coolest dad in all of Calgary, and Calgary is a city with very, "
                    "very, very many"),
                narrative_line(
                    105,
                    "dads. so you can die happy now. what an accomplishment: the 3rd coolest "
                    "dad in all of Calgary. well done.")},
       .then = {pause(5)},
       .title = "Happy Ending #8"},

      {.id = "ending_chicken",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
                    235,
                    "  holy shit! what the hell! oh my god! somehow, inexplicably, stealing "
                    "Tannok's chicken has fixed the balance of the whole multiverse and "
                    "averted the apocalypse. of course nobody will ever know that you did it, "
                    "except for the chicken!!"),
                narrative_line(
                    116,
                    "Tannok will surely miss the little guy, that is the real bummer, but you "
                    "have to break some eggs to make an artpack.")},
       .then = {pause(5)},
       .title = "Happy Ending #7"},

      {.id = "ending_show",
       .kind = Kind::ending,
       .opening = {empty_lines(2)},
       .text = {narrative_line(
           244,
           "  the band is the most kicking band of 1983 Calgary. you and tannok are "
           "having a great time at the show, talking trash and shoving strangers "
           "around, when the apocalypse comes and destroys everything. which, to be "
           "honest, you did not see coming.")},
       .then = {pause(5)},
       .title = "Ambiguous ending #7"},

      {.id = "hot_ass_werewolves",
       .kind = Kind::passage,
       .opening = {empty_lines(2)},
       .text = {line("As you get closer...you realize the hot ass is a buncha werewolves!")},
       .then = {pause(1)},
       .next = "werewolves_question"},
  };
  // Every call returns the same object, built by the first one, so node addresses can be compared
  // or kept between calls. Position in the vector carries no link: outfit_question follows
  // ending_rejected in the list, yet nothing leads from one to the other. Nodes can therefore be
  // regrouped for reading as long as their ids and targets stay as they are, though code that
  // relies on an index would notice the move. No id here repeats one from bar_night or
  // eighth_dimension, and a new one should keep to that, since links cross between lists by name
  // alone.
  return nodes;
}

}  // namespace cooldad
