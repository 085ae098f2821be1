/*
 * Joins the story units into one graph, answers lookups on it and reports mistakes in its data.
 * The constructor gathers pointers to the units' static nodes, find() turns an id into a node, and
 * transfers() turns a node into the ids it may lead to. check() builds on both: it tests each
 * record by itself, then walks forward from the first question and backward from the end screen.
 * Problems come back as strings, so one run can list many of them. The nodes stay owned by their
 * units and are not changed here.
 */
#include <algorithm>
#include <deque>
#include <iterator>
#include <set>
#include <string>

#include "story/story.h"

namespace cooldad {

// Fixes the order of nodes(): unit by unit as listed below, and within a unit in table order. A
// new unit has to be added to this list, or its nodes can't be found.
StoryGraph::StoryGraph() {
  // The list holds addresses of the unit tables, so the vectors are not copied. With copies, the
  // node pointers stored below would outlive what they point to.
  for (const auto* unit : {&opening_branches(), &bar_night(), &neighbour_show(), &portal_timer(),
                           &sixth_seventh(), &eighth_dimension()}) {
    for (const StoryNode& node : *unit) nodes_.push_back(&node);
  }
}

// Linear search that returns the first match, so with a duplicated id the later node can't be
// reached by lookup.
const StoryNode* StoryGraph::find(std::string_view id) const {
  for (const StoryNode* node : nodes_) {
    if (node->id == id) return node;
  }
  // Null means an unknown id, and that includes end_screen unless a node bears that name. Callers
  // have to test for it before they dereference.
  return nullptr;
}

std::vector<const StoryNode*> StoryGraph::endings() const {
  std::vector<const StoryNode*> found;
  std::copy_if(nodes_.begin(), nodes_.end(), std::back_inserter(found),
               [](const StoryNode* node) { return node->kind == Kind::ending; });
  return found;
}

// Gives the graph's edges in one form for every kind of node, so the walks in check() need no
// cases of their own. Ids are passed on unverified and may repeat: so_sure_question yields
// ending_cool_guy_deli twice, for b and c.
std::vector<std::string_view> StoryGraph::transfers(const StoryNode& node) {
  std::vector<std::string_view> out;
  switch (node.kind) {
    case Kind::question:
      if (node.mode == AnswerMode::letters) {
        for (const Choice& c : node.choices) out.push_back(c.next);
      } else {
        // Outside letters mode the answer doesn't affect the route, so there is a single
        // successor.
        out.push_back(node.next);
      }
      break;
    case Kind::passage:
      out.push_back(node.next);
      break;
    case Kind::ending:
      out.push_back(kEndScreen);
      break;
    case Kind::special:
      out = node.targets;
      break;
  }
  return out;
}

namespace {

// Appends to the shared problem list and keeps going after a fault. The label in where tells which
// of the node's three step lists is meant.
void check_steps(const StoryNode& node, const std::vector<Step>& steps, const char* where,
                 std::vector<std::string>& problems) {
  const std::string at = std::string(node.id) + " " + where + ": ";
  for (const Step& s : steps) {
    // A length of 0 marks a quoted text, which is exempt. The size excludes the line end that a
    // line step adds.
    if (s.narrative != 0 && static_cast<int>(s.text.size()) != s.narrative) {
      problems.push_back(at + "narrative of " + std::to_string(s.text.size()) +
                         " characters, not " + std::to_string(s.narrative));
    }
    for (char c : s.text) {
      // Works whether char is signed or not: a byte above 127 is either negative, so below 32, or
      // greater than 126. A line break inside a text is rejected too, since line ends come from
      // the ops. Each bad character adds its own entry.
      if (c < 32 || c > 126) problems.push_back(at + "text that is not printable ASCII");
    }
    if (s.op == Op::colors && (s.fg < 0 || s.fg > 15 || s.bg < 0 || s.bg > 15)) {
      problems.push_back(at + "colour out of range");
    }
    if (s.op == Op::tone && (s.freq < 37 || s.freq > 32767 || s.ticks < 0)) {
      problems.push_back(at + "tone out of range");
    }
    // Reversed bounds would play nothing, so they count as a mistake in the data; equal bounds
    // pass.
    if (s.op == Op::sweep && (s.low < 37 || s.high > 32767 || s.low > s.high)) {
      problems.push_back(at + "sweep out of range");
    }
  }
}

// Scans backward for the last step that writes something, passing over pauses, colours and sounds.
// A node that writes nothing gives false.
bool ends_with_line_end(const StoryNode& node) {
  // The decrement sits in the condition, so the unsigned index runs from size - 1 down to 0 and an
  // empty list ends the loop at once.
  for (std::size_t i = node.text.size(); i-- > 0;) {
    const Op op = node.text[i].op;
    if (op == Op::line || op == Op::empty_lines) return true;
    if (op == Op::text) return false;
  }
  return false;
}

}  // namespace

// An empty result means that no rule below was broken. Nothing in this unit calls it, so building
// the graph does not validate it.
std::vector<std::string> StoryGraph::check() const {
  std::vector<std::string> problems;
  std::set<std::string_view> ids;
  for (const StoryNode* node : nodes_) {
    const std::string id(node->id);
    // insert() reports false in second when the id was already present, so the first definition
    // passes and each later one is reported.
    if (!ids.insert(node->id).second) problems.push_back(id + ": defined twice");
    check_steps(*node, node->opening, "opening", problems);
    check_steps(*node, node->text, "text", problems);
    check_steps(*node, node->then, "then", problems);
    // The suffix has 9 characters, and the strict comparison asks for at least one more before it.
    const bool question_id = id.size() > 9 && id.substr(id.size() - 9) == "_question";
    switch (node->kind) {
      case Kind::question:
        if (!question_id) problems.push_back(id + ": question id without _question");
        if (node->options.empty()) problems.push_back(id + ": question without options");
        if (node->mode == AnswerMode::letters) {
          if (node->choices.size() != node->options.size()) {
            problems.push_back(id + ": choices and options differ in number");
          }
          for (std::size_t i = 0; i < node->choices.size(); ++i) {
            // Index 0 must be a, 1 must be b and so on, which keeps each letter in step with the
            // option label at the same position.
            if (node->choices[i].letter != static_cast<char>('a' + i)) {
              problems.push_back(id + ": choice letters not a, b, c, d in order");
            }
          }
          if (node->reprompt == Reprompt::none) problems.push_back(id + ": no re-prompt");
          const bool first_two = id == "identity_question" || id == "so_sure_question";
          // Comparing two truth values catches both errors: one of the two named questions without
          // the long message, and any other question with it.
          if ((node->reprompt == Reprompt::long_message) != first_two) {
            problems.push_back(id + ": wrong re-prompt message");
          }
        } else if (node->next.empty()) {
          problems.push_back(id + ": no next node");
        }
        break;
      case Kind::passage:
        if (node->next.empty()) problems.push_back(id + ": passage without next node");
        break;
      case Kind::ending:
        // rfind with start position 0 can match at the front alone, which makes it a prefix test.
        if (id.rfind("ending_", 0) != 0) problems.push_back(id + ": ending id without ending_");
        if (node->title.empty()) problems.push_back(id + ": ending without a title");
        if (!ends_with_line_end(*node)) problems.push_back(id + ": last segment has no line end");
        break;
      case Kind::special: {
        // A special node whose special field was left at none gets 0 here and is reported even if
        // its targets are empty.
        const std::size_t want = node->special == Special::portal  ? 7
                                 : node->special == Special::timer ? 20
                                                                   : 0;
        if (want == 0 || node->targets.size() != want) {
          problems.push_back(id + ": special node with wrong targets");
        }
        break;
      }
    }
    // An empty next on a passage shows up here a second time, as a transfer to a node without a
    // name.
    for (std::string_view next : transfers(*node)) {
      if (next != kEndScreen && find(next) == nullptr) {
        problems.push_back(id + ": transfer to missing node " + std::string(next));
      }
      if (next == kEndScreen && node->kind != Kind::ending) {
        problems.push_back(id + ": only endings lead to the end screen");
      }
    }
  }
  // Every node reachable from the first question.
  std::set<std::string_view> seen{kFirstNode};
  // Ids are marked as seen when they are queued, so each enters once and loops in the story, such
  // as the timer's jump back to the start, can't keep the walk running. A missing id may be
  // queued, but it has no node and is skipped.
  std::deque<std::string_view> pending{kFirstNode};
  if (find(kFirstNode) == nullptr) problems.emplace_back("no first node");
  while (!pending.empty()) {
    const StoryNode* node = find(pending.front());
    pending.pop_front();
    if (node == nullptr) continue;
    for (std::string_view next : transfers(*node)) {
      if (next != kEndScreen && seen.insert(next).second) pending.push_back(next);
    }
  }
  for (const StoryNode* node : nodes_) {
    if (seen.count(node->id) == 0) problems.push_back(std::string(node->id) + ": unreachable");
  }
  // Every node leads on to the end screen by some path.
  std::set<std::string_view> ends{kEndScreen};
  // Repeats passes until one adds nothing, because a node may stand before its targets. Take
  // sixth_seventh(): the first pass reaches seventh_dimension_question before
  // ending_cursed_plumber has been added, so the question joins in the second pass. Nodes that
  // lead just to each other are never added, and so get reported. Each further pass needs at least
  // one new node, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (const StoryNode* node : nodes_) {
      if (ends.count(node->id) != 0) continue;
      for (std::string_view next : transfers(*node)) {
        if (ends.count(next) != 0) {
          ends.insert(node->id);
          grew = true;
          break;
        }
      }
    }
  }
  for (const StoryNode* node : nodes_) {
    if (ends.count(node->id) == 0) {
      problems.push_back(std::string(node->id) + ": no path to the end screen");
    }
  }
  return problems;
}

// Builds the graph on the first call and returns that same object from then on. The unit tables
// are finished during its construction, so at exit they are destroyed after the graph that points
// into them.
const StoryGraph& story_graph() {
  static const StoryGraph graph;
  return graph;
}

}  // namespace cooldad
