/*
 * Reads and extends the player's collection of endings, held as lines of date, id and title.
 * parse_endings alone decides what a line means, and add_ending runs it on the text add_records
 * passes in, so reading and adding agree on which ids are already there. EndingsRecorder hands
 * add_ending to a RecordWriter, while story_found matches the collection against the story before
 * endings_report lays it out.
 */
#include "endings_store.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "record_file.h"

namespace cooldad {

namespace {

constexpr std::string_view kHeader =
    "# cooldad: the endings you have found, in the order found: date, ending, title.\n"
    "# Remove this file to start the collection again.\n";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool valid_date(std::string_view d) {
  // The size is tested first, so the fixed indexes here and below stay in range.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(d[i])) return false;
  }
  const int month = (d[5] - '0') * 10 + (d[6] - '0');
  const int day = (d[8] - '0') * 10 + (d[9] - '0');
  // The day is held to 1-31 whatever the month: this checks the shape of a date, not the calendar.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool valid_id(std::string_view id) {
  // all_of is true for an empty range, so emptiness needs its own test.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
  });
}

bool valid_title(std::string_view title) {
  return !title.empty() && std::none_of(title.begin(), title.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters;
    // the cast keeps UTF-8 titles valid.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

}  // namespace

Endings parse_endings(std::string_view text) {
  Endings parsed;
  std::set<std::string, std::less<>> seen;
  for_each_record(text, [&](int number, std::string_view rest) {
    const std::string_view date = next_field(rest);
    const std::string_view id = next_field(rest);
    // The title is all that follows the first two fields, so it may hold blanks inside.
    const std::string_view title = trim_blanks(rest);
    if (!valid_date(date) || !valid_id(id) || !valid_title(title)) {
      parsed.skipped.push_back(number);
    } else if (seen.insert(std::string(id)).second) {
      // A repeated id lands in neither list: the first line's date and title stand.
      parsed.found.push_back({std::string(date), std::string(id), std::string(title)});
    }
  });
  return parsed;
}

std::string endings_line(const FoundEnding& ending) {
  return ending.date + " " + ending.id + " " + ending.title;
}

std::string endings_path(const char* xdg_state_home, const char* home) {
  return state_path(xdg_state_home, home, "endings");
}

std::string endings_path_from_environment() {
  return state_path_from_environment("endings");
}

void add_ending(const std::string& path, const FoundEnding& ending) {
  add_records(path, kHeader, [&](std::string_view text) -> std::vector<std::string> {
    // The loop binds to a member of the temporary Endings, which keeps the whole object alive
    // until the loop ends.
    for (const FoundEnding& found : parse_endings(text).found) {
      if (found.id == ending.id) return {};
    }
    return {endings_line(ending)};
  });
}

Endings read_endings(const std::string& path) {
  return parse_endings(read_record_file(path).text);
}

std::optional<Failure> skipped_lines_note(const std::string& path, const std::vector<int>& skipped,
                                          std::string_view record) {
  if (skipped.empty()) return std::nullopt;
  constexpr std::size_t kNamed = 5;  // line numbers named; the rest are counted
  std::string lines = skipped.size() == 1 ? "line " : "lines ";
  const std::size_t named = std::min(skipped.size(), kNamed);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) lines += i + 1 == named && skipped.size() <= kNamed ? " and " : ", ";
    lines += std::to_string(skipped[i]);
  }
  if (skipped.size() > kNamed) lines += " and " + std::to_string(skipped.size() - kNamed) + " more";
  return Failure(path + " " + lines + (skipped.size() == 1 ? " is" : " are") + " not " +
                     std::string(record) + "; skipped",
                 kExitEnd);
}

// The dates returned are views into the strings of `found`, so `found` must outlive the result.
std::vector<std::pair<const StoryNode*, std::string_view>> story_found(
    const std::vector<FoundEnding>& found, const std::vector<const StoryNode*>& endings) {
  std::vector<std::pair<const StoryNode*, std::string_view>> out;
  for (const FoundEnding& f : found) {
    const auto node = std::find_if(endings.begin(), endings.end(),
                                   [&](const StoryNode* n) { return n->id == f.id; });
    if (node != endings.end()) out.emplace_back(*node, f.date);  // else another version's
  }
  return out;
}

std::string endings_report(const std::vector<FoundEnding>& found,
                           const std::vector<const StoryNode*>& endings) {
  const auto lines = story_found(found, endings);
  std::size_t width = 0;
  // Only titles that will be printed set the width. With titles of 10 and 7 bytes the padding is 2
  // and 5 spaces, so both dates start in the same column.
  for (const auto& line : lines) width = std::max(width, line.first->title.size());
  std::string report = "You have found " + std::to_string(lines.size()) + " of " +
                       std::to_string(endings.size()) + " endings.\n";
  for (const auto& [node, date] : lines) {
    report += std::string(node->title) + std::string(width - node->title.size() + 2, ' ') +
              std::string(date) + "\n";
  }
  return report;
}

std::string local_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

EndingsRecorder::EndingsRecorder(std::string path)
    : writer_(std::move(path), "the ending was not added to the collection") {}

void EndingsRecorder::record(const StoryNode& ending) {
  if (writer_.started()) return;
  // The date, id and title are copied into the closure here, so they keep the moment of the ending
  // and do not depend on the node when the writer runs it.
  writer_.start(
      [found = FoundEnding{local_date_today(), std::string(ending.id), std::string(ending.title)}](
          const std::string& path) { add_ending(path, found); });
}

std::optional<Failure> EndingsRecorder::finish(std::chrono::milliseconds limit) {
  return writer_.finish(limit);
}

}  // namespace cooldad
