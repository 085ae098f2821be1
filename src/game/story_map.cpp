/*
 * Turns recorded steps into an indented map of the story and writes it as text or JSON. Stored
 * lines become steps in parse_explored; MapBuilder keeps the steps that the story graph resolves
 * to the same place, then walks depth first from the first node along the kept answers, adding
 * rows as it goes. map_text and map_json format the finished rows and share one summary sentence.
 */
#include "game/story_map.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "game/game.h"

namespace cooldad {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// `s` without blanks at its ends, runs of blanks inside made one.
std::string tidy(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (is_blank(c)) {
      // Nothing is added while `out` is empty, which drops leading blanks; at most one blank is
      // left at the end, removed below.
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A node's text as the screen showed it: a paragraph per line written.
std::vector<std::string> paragraphs(const StoryNode& node) {
  std::vector<std::string> out;
  std::string current;
  const auto end_paragraph = [&] {
    std::string p = tidy(current);
    if (!p.empty()) out.push_back(std::move(p));
    current.clear();
  };
  for (const Step& step : node.text) {
    if (step.op == Op::text) current += step.text;
    if (step.op == Op::line) {
      current += step.text;
      end_paragraph();
    }
    if (step.op == Op::empty_lines || step.op == Op::clear) end_paragraph();
  }
  end_paragraph();
  return out;
}

// The words a later reference to a stop quotes.
std::string first_words(const StoryNode& node) {
  constexpr int kWords = 6;
  const std::vector<std::string> text = paragraphs(node);
  const std::string all = text.empty() ? std::string() : text.front();
  std::size_t end = 0;
  for (int word = 0; word < kWords; ++word) {
    // Words are one blank apart after tidy, so the sixth blank found ends the sixth word: "a b c d
    // e f g" is cut at 11 and gives "a b c d e f...". With six words or fewer the search runs out
    // and the text is returned whole, without dots.
    end = all.find(' ', end + (word == 0 ? 0 : 1));
    if (end == std::string::npos) return all;
  }
  return all.substr(0, end) + "...";
}

bool is_stop(const StoryNode& node) {
  return node.kind == Kind::question || node.kind == Kind::special;
}

// The next node after `id` that asks again, jumps or ends: passages are passed through.
std::string_view next_stop(const StoryGraph& graph, std::string_view id) {
  // The bound ends a ring of passages, which gives an empty id. An id the graph lacks is handed
  // back as it is, so target() looks it up again.
  for (int guard = 0; guard < 1000; ++guard) {
    const StoryNode* node = graph.find(id);
    if (node == nullptr || node->kind != Kind::passage) return id;
    id = node->next;
  }
  return {};
}

// Where `answer` at `node` leads as the story resolves it; empty if it takes no such answer.
std::string_view resolve(const StoryGraph& graph, const StoryNode& node, std::string_view answer) {
  std::string_view next;
  if (node.kind == Kind::question && node.mode == AnswerMode::any) {
    if (answer == kAnyAnswer) next = node.next;
  } else if (node.kind == Kind::question) {
    for (const Choice& c : node.choices) {
      if (answer.size() == 1 && answer[0] == c.letter) next = c.next;
    }
  } else if (node.special == Special::portal) {
    for (std::size_t i = 0; i < kPortalRanges.size() && i < node.targets.size(); ++i) {
      if (answer == kPortalRanges.at(i).key) next = node.targets[i];
    }
  } else if (node.special == Special::timer) {
    for (std::size_t i = 0; i < node.targets.size(); ++i) {
      // Timer answers count from 1: "2" leads to targets[1].
      if (answer == std::to_string(i + 1)) next = node.targets[i];
    }
  }
  return next.empty() ? next : next_stop(graph, next);
}

class MapBuilder {
 public:
  MapBuilder(const std::vector<ExploredStep>& explored, const StoryGraph& graph) : graph_(graph) {
    for (const ExploredStep& step : explored) {
      const StoryNode* from = graph.find(step.from);
      if (from == nullptr || !is_stop(*from)) continue;
      // resolve() passes through passages, so `to` must name what lies behind them. An answer the
      // node does not take resolves to an empty id, which no step from parse_explored can equal.
      if (resolve(graph, *from, step.answer) != step.to) continue;
      // A node and answer resolve to one place, so a repeat stores the same value and the order of
      // the steps does not matter.
      led_[{step.from, step.answer}] = step.to;
    }
  }

  StoryMap build() {
    // With no step kept the map has no rows. Otherwise a kept step shows only if kept answers lead
    // from the first node to its `from`.
    if (!led_.empty()) stop(kFirstNode, 0);
    return std::move(map_);
  }

 private:
  void row(int depth, MapRow::Kind kind, std::vector<std::string> text) {
    map_.rows.push_back({depth, kind, std::move(text)});
  }
  void row(int depth, MapRow::Kind kind, std::string text) {
    row(depth, kind, std::vector<std::string>{std::move(text)});
  }

  // Where an option led, `depth` deep.
  void target(std::string_view id, int depth) {
    const StoryNode* node = graph_.find(id);
    if (node == nullptr) return;
    if (node->kind == Kind::ending) {
      row(depth, MapRow::Kind::ending, "THE " + std::string(node->title) + " END (found)");
    } else {
      stop(id, depth);
    }
  }

  // An option: where it led if taken.
  void option(const StoryNode& node, std::string_view answer, std::string label, int depth) {
    const auto led = led_.find({std::string(node.id), std::string(answer)});
    if (led == led_.end()) {
      // map_text searches for ": not tried yet" to keep it on one line, so the wording must change
      // in both places.
      row(depth, MapRow::Kind::untried, label + ": not tried yet");
      return;
    }
    row(depth, MapRow::Kind::option, std::move(label));
    target(led->second, depth + 1);
  }

  void stop(std::string_view id, int depth) {
    const StoryNode* node = graph_.find(id);
    if (node == nullptr) return;
    // Marked before its options are followed, so an answer leading back here gets a reference
    // instead of endless recursion. The early return also keeps a stop from being counted twice as
    // untried.
    if (!written_.insert(node->id).second) {
      row(depth, MapRow::Kind::see_above, "(see above: " + first_words(*node) + ")");
      return;
    }
    row(depth, MapRow::Kind::stop, paragraphs(*node));
    if (untried_here(*node)) ++map_.questions_untried;
    if (node->kind == Kind::question) {
      for (std::size_t i = 0; i < node->options.size(); ++i) {
        // Label i belongs to choices[i]; `at` throws if there are more labels than choices. Under
        // AnswerMode::any each label looks up the same answer.
        const std::string answer = node->mode == AnswerMode::any
                                       ? std::string(kAnyAnswer)
                                       : std::string(1, node->choices.at(i).letter);
        option(*node, answer, tidy(node->options[i]), depth + 1);
      }
    } else if (node->special == Special::portal) {
      // Only the ranges tried are named: the others are one line.
      bool tried_any = false;
      for (const PortalRange& range : kPortalRanges) {
        if (led_.count({std::string(id), std::string(range.key)}) == 0) continue;
        tried_any = true;
        option(*node, range.key, std::string(range.label), depth + 1);
      }
      // With no range tried the row says "any number", with some tried "other numbers", and with
      // all tried there is no row.
      if (untried_here(*node)) {
        row(depth + 1, MapRow::Kind::untried,
            tried_any ? "other numbers: not tried yet" : "any number: not tried yet");
      }
    } else {  // the timer: where its jumps went, no untried ones
      for (std::size_t i = 0; i < node->targets.size(); ++i) {
        const std::string answer = std::to_string(i + 1);
        if (led_.count({std::string(id), answer}) != 0) {
          option(*node, answer, "sent you to:", depth + 1);
        }
      }
    }
  }

  // Whether a stop has an option not taken.
  [[nodiscard]] bool untried_here(const StoryNode& node) const {
    // Agrees with stop(), which writes no untried rows for the timer.
    if (node.special == Special::timer) return false;
    if (node.special == Special::portal) {
      return std::any_of(kPortalRanges.begin(), kPortalRanges.end(), [&](const PortalRange& r) {
        return led_.count({std::string(node.id), std::string(r.key)}) == 0;
      });
    }
    if (node.mode == AnswerMode::any) {
      return led_.count({std::string(node.id), std::string(kAnyAnswer)}) == 0;
    }
    return std::any_of(node.choices.begin(), node.choices.end(), [&](const Choice& c) {
      return led_.count({std::string(node.id), std::string(1, c.letter)}) == 0;
    });
  }

  const StoryGraph& graph_;
  std::map<std::pair<std::string, std::string>, std::string> led_;  // (from, answer) -> to
  // Stops already written in full, as views of the nodes' ids: the graph must outlive the builder.
  std::set<std::string_view> written_;
  StoryMap map_;
};

// `text` wrapped at word boundaries into lines of at most `width` columns, the first
// indented by `first`, the rest by `rest` blanks. A word longer than a line stays whole.
void wrap(std::string& out, const std::string& text, std::size_t first, std::size_t rest,
          std::size_t width) {
  std::string line(first, ' ');
  bool empty = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + pos, end - pos);
    // The 1 is the joining blank: at width 10, "hello" and "world" need 5 + 1 + 5 = 11 and are
    // split. `empty` is needed because the indent alone already gives `line` a size.
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(rest, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
    pos = end + 1;
  }
  out += line + "\n";
}

void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Takes a blank's place where wrap, which splits only at ' ', must not break; it is one char too,
// so lengths stay right.
constexpr char kHeldBlank = '\x1f';

// Indexed by the value of MapRow::Kind, so the order must match the enum's.
constexpr std::string_view kKindNames[] = {"stop", "option", "untried", "ending", "see_above"};

// Blanks are refused because they separate the fields of a record, and '#' because it starts a
// comment line. Capitals are refused too.
bool valid_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '*';
  });
}

}  // namespace

StoryMap story_map(const std::vector<ExploredStep>& explored, const StoryGraph& graph) {
  return MapBuilder(explored, graph).build();
}

std::string map_text(const StoryMap& map, std::size_t endings_found, std::size_t endings_total,
                     std::size_t width) {
  if (map.rows.empty()) {
    return "Your map is empty. Play a game (cooldad, or cooldad --plain) and each question you\n"
           "see, the answers you try and where they lead are kept for it. Games with --fast\n"
           "are not recorded.\n";
  }
  std::string out;
  for (const MapRow& row : map.rows) {
    const std::size_t indent = 2 * static_cast<std::size_t>(row.depth);
    // A paragraph's later lines line up with its first; an option's go in a little further.
    const std::size_t rest = row.kind == MapRow::Kind::stop ? indent : indent + 4;
    for (std::string paragraph : row.text) {
      // "not tried yet" stays on one line: its blanks are held as a control byte meanwhile.
      const std::size_t tail = paragraph.rfind(": not tried yet");
      if (row.kind == MapRow::Kind::untried && tail != std::string::npos) {
        // The label's last word is held together with the ending, as no blank is left between
        // them: "Open door: not tried yet" can break only after "Open".
        std::replace(paragraph.begin() + static_cast<std::ptrdiff_t>(tail), paragraph.end(), ' ',
                     kHeldBlank);
      }
      const std::size_t from = out.size();
      wrap(out, paragraph, indent, rest, width);
      std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), kHeldBlank, ' ');
    }
  }
  out += '\n';
  wrap(out, map_summary(map, endings_found, endings_total), 0, 0, width);
  return out;
}

std::string map_summary(const StoryMap& map, std::size_t endings_found, std::size_t endings_total) {
  return "You have found " + std::to_string(endings_found) + " of " +
         std::to_string(endings_total) + " endings; " + std::to_string(map.questions_untried) +
         " of your seen questions have options not tried yet.";
}

std::string map_json(const StoryMap& map, std::size_t endings_found, std::size_t endings_total) {
  std::string out = "{\"rows\":[";
  for (const MapRow& row : map.rows) {
    // The last character tells whether a row came before: '[' for the first row, '}' after
    // another.
    if (out.back() == '}') out += ',';
    out += "{\"depth\":" + std::to_string(row.depth) + ",\"kind\":";
    json_string(out, kKindNames[static_cast<int>(row.kind)]);
    out += ",\"text\":[";
    for (std::size_t i = 0; i < row.text.size(); ++i) {
      if (i != 0) out += ',';
      json_string(out, row.text[i]);
    }
    out += "]}";
  }
  out += "],\"summary\":";
  json_string(out, map_summary(map, endings_found, endings_total));
  return out + "}";
}

// parse_explored gives the step back only if each field passes valid_word; nothing is checked
// here.
std::string explored_line(const ExploredStep& step) {
  return step.from + " " + step.answer + " " + step.to + "\n";
}

ParsedExplored parse_explored(std::string_view text) {
  ParsedExplored parsed;
  // Comments and blank lines are counted too, so a skipped number is the line's place in the text.
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string line = tidy(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t a = line.find(' ');
    // A missing first blank is passed on as npos, since npos + 1 would wrap to 0 and search from
    // the start. A step has exactly two blanks: "a b" and "a b c d" are both skipped.
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) {
      parsed.skipped.push_back(number);
      continue;
    }
    // For "q1 a q2" the blanks are at 2 and 4, giving "q1", then one character from 3, "a", then
    // "q2" from 5.
    ExploredStep step{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    if (!valid_word(step.from) || !valid_word(step.answer) || !valid_word(step.to)) {
      parsed.skipped.push_back(number);
      continue;
    }
    parsed.steps.push_back(std::move(step));
  }
  return parsed;
}

}  // namespace cooldad
