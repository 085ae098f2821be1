// The story graph as Graphviz DOT: one node per record, shaped and coloured by kind, the end
// screen as one node, and one edge per pair of nodes labelled with everything that leads
// along it (answer letters, the portal's numbers, the timer's destinations).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "story/story.h"

namespace cooldad {

// `text` as the inside of a DOT string: quotes and backslashes escaped.
inline std::string dot_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// What leads from `node` to each of its transfers, in the order of the record: the labels of
// every edge, one entry per target (answers sharing a target are joined with ", ").
inline std::vector<std::pair<std::string_view, std::string>> story_edges(const StoryNode& node) {
  static constexpr std::string_view kPortalLabels[] = {"<=3", "4, 5", "6",    "7",
                                                       "8",   "138",  "other"};
  std::vector<std::pair<std::string_view, std::string>> edges;
  const auto add = [&edges](std::string_view target, const std::string& label) {
    for (auto& [to, text] : edges) {
      if (to == target) {
        if (!label.empty()) text += (text.empty() ? "" : ", ") + label;
        return;
      }
    }
    edges.emplace_back(target, label);
  };
  switch (node.kind) {
    case Kind::question:
      if (node.mode == AnswerMode::letters) {
        for (const Choice& c : node.choices) add(c.next, std::string(1, c.letter));
      } else {
        add(node.next, node.mode == AnswerMode::any ? "any answer" : "any number");
      }
      break;
    case Kind::passage:
      add(node.next, "");
      break;
    case Kind::ending:
      add(kEndScreen, "");
      break;
    case Kind::special:
      for (std::size_t i = 0; i < node.targets.size(); ++i) {
        std::string label;
        if (node.special == Special::portal && i < std::size(kPortalLabels)) {
          label = kPortalLabels[i];
        } else if (node.special == Special::timer) {
          label = std::to_string(i + 1);
        }
        add(node.targets[i], label);
      }
      break;
  }
  return edges;
}

// A quoted DOT string.
inline std::string dot_quote(std::string_view text) {
  return '"' + dot_escape(text) + '"';
}

inline void write_story_dot(std::ostream& out, const StoryGraph& graph) {
  out << R"(digraph story {
  graph [rankdir=LR, fontname="Helvetica", label="cooldad: the story graph", labelloc=t];
  node [fontname="Helvetica", fontsize=10, style=filled];
  edge [fontname="Helvetica", fontsize=9];
)";
  for (const StoryNode* node : graph.nodes()) {
    std::string label = dot_quote(node->id);
    std::string_view look;
    switch (node->kind) {
      case Kind::question:
        look = R"(shape=box, style="rounded,filled", fillcolor="#cfe2ff")";
        break;
      case Kind::passage:
        look = R"(shape=box, fillcolor="#eeeeee")";
        break;
      case Kind::ending:
        look = R"(shape=octagon, fillcolor="#ffd6cc")";
        // The id, a line break, the title.
        label = '"' + dot_escape(node->id) + R"(\n)" + dot_escape(node->title) + '"';
        break;
      case Kind::special:
        look = R"(shape=diamond, fillcolor="#ffe699")";
        break;
    }
    out << "  " << dot_quote(node->id) << " [" << look << ", label=" << label << "];\n";
  }
  out << "  " << dot_quote(kEndScreen)
      << R"( [shape=doublecircle, fillcolor="#333333", fontcolor=white, label="end screen"];)"
      << '\n';
  for (const StoryNode* node : graph.nodes()) {
    for (const auto& [to, label] : story_edges(*node)) {
      std::vector<std::string> attributes;
      if (!label.empty()) attributes.push_back("label=" + dot_quote(label));
      if (node->kind == Kind::special) attributes.emplace_back(R"(color="#8a6d00")");
      if (node->special == Special::timer) attributes.emplace_back("style=dashed");
      out << "  " << dot_quote(node->id) << " -> " << dot_quote(to);
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        out << (i == 0 ? " [" : ", ") << attributes[i];
      }
      out << (attributes.empty() ? ";\n" : "];\n");
    }
  }
  out << "}\n";
}

}  // namespace cooldad
