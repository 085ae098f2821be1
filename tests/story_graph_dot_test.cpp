// The story graph written as Graphviz DOT: every record a node, every transfer one labelled edge.
#include "../tools/story_graph_dot.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "story/story.h"

namespace cooldad {
namespace {

// A DOT string's contents, escapes undone.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only an escaped quote and an escaped backslash are undone. The two characters \n stay as
    // they are, so a label's DOT line break can still be told from a real one, and a lone
    // backslash at the end is copied.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      ++i;
    }
    out += text[i];
  }
  return out;
}

// Gives the value of the first attribute with this name, or an empty string if there is none, so a
// missing label and label="" look the same to the caller. In the pattern, group 1 is the name,
// group 2 the whole value and group 3 the inside of the quotes.
std::string attribute(const std::string& attributes, const std::string& name) {
  // The quoted form is tried before the bare one, which stops at a comma or blank: label="b, c"
  // has to come out as the whole of b, c.
  static const std::regex kAttribute(R"re((\w+)=("((?:[^"\\]|\\.)*)"|[^,\s]+))re");
  for (auto it = std::sregex_iterator(attributes.begin(), attributes.end(), kAttribute);
       it != std::sregex_iterator(); ++it) {
    // Group 3 counts as matched even between empty quotes. It is unmatched for a bare value such
    // as box, which is then taken from group 2 as it stands.
    if ((*it)[1] == name) return (*it)[3].matched ? unescape((*it)[3]) : std::string((*it)[2]);
  }
  return {};
}

// Ids are stored unescaped, so the maps can be searched with the story's own ids.
struct Dot {
  std::string text;
  std::map<std::string, std::string> nodes;                          // id -> attributes
  std::map<std::pair<std::string, std::string>, std::string> edges;  // (from, to) -> attributes
  std::vector<std::string> problems;  // lines that are neither, duplicates
};

// Writes the graph out and reads it back line by line against strict patterns. Oddities are
// gathered in problems instead of failing at once, so a test notices them by comparing problems
// with an empty list.
Dot parse(const StoryGraph& graph) {
  Dot dot;
  std::ostringstream out;
  write_story_dot(out, graph);
  dot.text = out.str();
  static const std::string kId = R"#("((?:[^"\\]|\\.)*)")#";
  static const std::regex kNode("  " + kId + R"( \[(.*)\];)");
  static const std::regex kEdge("  " + kId + " -> " + kId + R"((?: \[(.*)\])?;)");
  std::istringstream lines(dot.text);
  std::string line;
  std::getline(lines, line);
  if (line != "digraph story {") dot.problems.push_back("first line: " + line);
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, kEdge)) {
      // emplace keeps the first entry and reports false for a repeated pair, which exposes a
      // second line for the same two nodes. An edge without brackets leaves group 3 unmatched and
      // is stored with empty attributes.
      if (!dot.edges.emplace(std::pair(unescape(m[1]), unescape(m[2])), m[3]).second) {
        dot.problems.push_back("edge twice: " + line);
      }
    } else if (std::regex_match(line, m, kNode)) {
      if (!dot.nodes.emplace(unescape(m[1]), m[2]).second) {
        dot.problems.push_back("node twice: " + line);
      }
    } else if (line.rfind("  graph [", 0) != 0 && line.rfind("  node [", 0) != 0 &&
               line.rfind("  edge [", 0) != 0 && line != "}") {
      dot.problems.push_back("unexpected line: " + line);
    }
  }
  // getline drops line ends, so the loop cannot tell whether the closing brace had one; the raw
  // text can. The size test keeps the subtraction from wrapping on very short output.
  if (dot.text.size() < 2 || dot.text.substr(dot.text.size() - 2) != "}\n") {
    dot.problems.emplace_back("no closing brace");
  }
  return dot;
}

TEST(StoryGraphDot, EveryRecordIsANodeAndEveryTransferOneEdge) {
  const StoryGraph& graph = story_graph();
  const Dot dot = parse(graph);
  EXPECT_EQ(dot.problems, std::vector<std::string>{});

  const std::map<Kind, std::string> shapes = {{Kind::question, "box"},
                                              {Kind::passage, "box"},
                                              {Kind::ending, "octagon"},
                                              {Kind::special, "diamond"}};
  std::set<std::pair<std::string, std::string>> transfers;
  for (const StoryNode* node : graph.nodes()) {
    const std::string id(node->id);
    SCOPED_TRACE(id);
    const auto found = dot.nodes.find(id);
    ASSERT_NE(found, dot.nodes.end());
    EXPECT_EQ(attribute(found->second, "shape"), shapes.at(node->kind));
    const std::string label = attribute(found->second, "label");
    EXPECT_EQ(label.rfind(id, 0), 0U) << label;
    if (node->kind == Kind::ending) {
      // The expected text holds a backslash and an n, not a line end, because unescape leaves that
      // pair alone.
      EXPECT_EQ(label, id + "\\n" + std::string(node->title));
    }
    for (std::string_view to : StoryGraph::transfers(*node)) {
      // Being a set, this counts several answers from one node to the same target as one transfer,
      // to match the single edge drawn for them.
      transfers.emplace(id, std::string(to));
    }
  }
  // Questions and passages are told apart by their rounded corners.
  EXPECT_NE(attribute(dot.nodes.at("identity_question"), "style"),
            attribute(dot.nodes.at("confess_hunger"), "style"));
  ASSERT_EQ(dot.nodes.count(std::string(kEndScreen)), 1U);
  // The end screen is a target but no record of the graph, yet it is drawn, hence one node more.
  EXPECT_EQ(dot.nodes.size(), graph.nodes().size() + 1);

  std::set<std::pair<std::string, std::string>> written;
  for (const auto& [ends, attributes] : dot.edges) written.insert(ends);
  // Equality works both ways: a transfer without an edge fails, and so does an edge that no node
  // asks for.
  EXPECT_EQ(written, transfers);
}

TEST(StoryGraphDot, EdgesCarryTheirLettersPortalNumbersAndTimerDestinations) {
  const Dot dot = parse(story_graph());
  struct Case {
    const char* from;
    const char* to;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"identity_question", "family_question", "a"},
      // Two letters to one ending share one edge.
      {"so_sure_question", "ending_cool_guy_deli", "b, c"},
      {"outfit_question", "show_question", "any answer"},
      {"confess_hunger", "friend_house_question", ""},
      {"ending_firestorm", "end_screen", ""},
      {"portal_number", "ending_portal_nowhere", "<=3"},
      {"portal_number", "timer_jump", "4, 5"},
      {"portal_number", "ending_multiverse_code", "138"},
      {"portal_number", "ending_big_mistake", "other"},
      {"timer_jump", "identity_question", "1"},
      {"timer_jump", "shroom_dimension_question", "15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const auto edge = dot.edges.find({c.from, c.to});
    ASSERT_NE(edge, dot.edges.end());
    EXPECT_EQ(attribute(edge->second, "label"), c.label);
  }
  // The timer's edges are drawn apart from the answers'.
  EXPECT_EQ(attribute(dot.edges.at({"timer_jump", "ending_firestorm"}), "style"), "dashed");
}

// The portal's labels follow the game's own rule for the number typed.
TEST(StoryGraphDot, PortalLabelsNameTheNumbersThatTakeEachEdge) {
  const Dot dot = parse(story_graph());
  const StoryNode* portal = story_graph().find("portal_number");
  ASSERT_NE(portal, nullptr);
  const std::vector<std::pair<float, std::string>> numbers = {
      {-1.0F, "<=3"}, {3.0F, "<=3"}, {4.0F, "4"},     {5.0F, "5"},     {6.0F, "6"},
      {7.0F, "7"},    {8.0F, "8"},   {138.0F, "138"}, {4.5F, "other"}, {139.0F, "other"}};
  for (const auto& [number, token] : numbers) {
    SCOPED_TRACE(number);
    // portal_target turns the typed number into an index into the node's targets; at() throws if
    // the two ever disagree in size.
    const std::string to(portal->targets.at(portal_target(number)));
    const std::string label = attribute(dot.edges.at({"portal_number", to}), "label");
    // Separators are put round both sides so that whole tokens are compared: "4, 5" becomes ", 4,
    // 5," and contains ", 5,", while 8 is not found inside 138.
    EXPECT_NE((", " + label + ",").find(", " + token + ","), std::string::npos) << label;
  }
}

TEST(StoryGraphDot, GroupsTimerDestinationsAndEscapesQuotes) {
  const StoryNode ask{.id = "start_question",
                      .kind = Kind::question,
                      .options = {"(a)", "(b)", "(c)"},
                      .choices = {{'a', "ending_quote"}, {'b', "timer"}, {'c', "ending_quote"}},
                      .reprompt = Reprompt::short_message};
  const StoryNode ending{.id = "ending_quote", .kind = Kind::ending, .title = R"(say "hi" \o/)"};
  StoryNode timer{.id = "timer", .kind = Kind::special, .special = Special::timer};
  // The first target belongs to destination 1, so destinations 10 and 20 go to the ending and the
  // other eighteen to the question.
  for (int destination = 1; destination <= 20; ++destination) {
    timer.targets.emplace_back(destination % 10 == 0 ? "ending_quote" : "start_question");
  }
  const Dot dot = parse(StoryGraph({&ask, &ending, &timer}));
  EXPECT_EQ(dot.problems, std::vector<std::string>{});
  EXPECT_EQ(attribute(dot.nodes.at("ending_quote"), "label"), R"(ending_quote\nsay "hi" \o/)");
  EXPECT_EQ(attribute(dot.edges.at({"start_question", "ending_quote"}), "label"), "a, c");
  EXPECT_EQ(attribute(dot.edges.at({"timer", "ending_quote"}), "label"), "10, 20");
  EXPECT_EQ(attribute(dot.edges.at({"timer", "start_question"}), "label"),
            "1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19");
  // Five edges: the question to the ending (a and c merged) and to the timer, the timer to each of
  // those two, and the ending to the end screen.
  EXPECT_EQ(dot.edges.size(), 5U);
}

}  // namespace
}  // namespace cooldad
