// Writes the story graph, made from the story records, as Graphviz DOT on stdout:
//   story_graph | dot -Tsvg -o story-graph.svg
#include <iostream>
#include <string_view>

#include "story/story.h"
#include "story_graph_dot.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    std::ostream& out = arg == "--help" ? std::cout : std::cerr;
    out << "usage: story_graph > story.dot  (writes the story graph as Graphviz DOT)\n";
    return arg == "--help" ? 0 : 2;
  }
  cooldad::write_story_dot(std::cout, cooldad::story_graph());
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "story_graph: cannot write the graph\n";
    return 1;
  }
  return 0;
}
