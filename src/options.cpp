/*
 * Turns the command line into Options and writes the help text, both from the table kOptions.
 * parse_options makes getopt_long's array from the rows, and the code that comes back leads to the
 * row whose setter changes the options. A setter that takes a value checks it and throws
 * UsageError when it does not fit. What depends on several options together is checked after the
 * scan, when their order no longer matters.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace cooldad {
namespace {

using Command = Options::Command;

// The lower bound must stay above 0, because 0 stands for a refused value in parse_reading_pace
// and for no pace in Options.
constexpr int kMinReadingPace = 60;
constexpr int kMaxReadingPace = 1200;

// A whole number of words a minute in range; 0 for anything else.
int parse_reading_pace(std::string_view text) {
  // Four digits are enough for the upper bound and keep wpm at 9999 or less, so the sum below
  // cannot overflow. Leading zeros count towards the length: 0180 is read as 180, 00180 is
  // refused.
  if (text.empty() || text.size() > 4) return 0;
  int wpm = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    wpm = wpm * 10 + (c - '0');
  }
  return wpm >= kMinReadingPace && wpm <= kMaxReadingPace ? wpm : 0;
}

// To add an option: add its row here (its name, its argument's name or nullptr for a switch,
// its help as one sentence, and what it sets, with a field in Options if it needs one), and
// use that field where main.cpp chooses or runs the platform. Describe it in README.md
// (Options) and in packaging/cooldad.6 (OPTIONS); a test names the file that leaves it out.
// getopt_long parses the rows, with abbreviations and --name=value, and --help lists them.
constexpr std::array kOptions{
    OptionSpec{"plain", nullptr, "play as lines of text on standard input and output",
               [](Options& o, const char*) { o.plain = true; }},
    OptionSpec{"fast", nullptr, "with --plain: pauses and tones take no time, no sound",
               [](Options& o, const char*) { o.fast = true; }},
    OptionSpec{"mute", nullptr, "open no sound device; the timing stays the same",
               [](Options& o, const char*) { o.mute = true; }},
    OptionSpec{"high-contrast", nullptr,
               "draw each colour in a light or dark form of its own hue, so that every text "
               "reads at 7:1 contrast or more",
               [](Options& o, const char*) { o.high_contrast = true; }},
    OptionSpec{"no-captions", nullptr,
               "in plain text: no line in brackets for long sounds and what an answer wants",
               [](Options& o, const char*) { o.captions = false; }},
    OptionSpec{"reading-pace", "WPM",
               "with --plain: every pause lasts at least as long as reading what was written "
               "since the last pause or answer takes at WPM words a minute (180 suits a "
               "default voice)",
               [](Options& o, const char* value) {
                 o.reading_pace = parse_reading_pace(value);
                 if (o.reading_pace == 0) {
                   throw UsageError{"--reading-pace wants words a minute from " +
                                    std::to_string(kMinReadingPace) + " to " +
                                    std::to_string(kMaxReadingPace) + ", not '" +
                                    std::string(value) + "'"};
                 }
               }},
    OptionSpec{"time-of-day", "HH:MM:SS",
               "the time of day at the start, running on from there with the game's clock; "
               "the timer's jump reads it",
               [](Options& o, const char* value) {
                 o.time_of_day = parse_time_of_day(value);
                 // Tests whether there is a value, not whether it is zero: 00:00:00 gives 0 and is
                 // accepted.
                 if (!o.time_of_day) {
                   throw UsageError{
                       "--time-of-day wants HH:MM:SS from 00:00:00 to 23:59:59, not '" +
                       std::string(value) + "'"};
                 }
               }},
    OptionSpec{"wait-for-size", nullptr,
               "in a smaller terminal: wait until it is made 80x43, or press P to play "
               "plain text in it, q to quit",
               [](Options& o, const char*) { o.wait_for_size = true; }},
    OptionSpec{"endings", nullptr, "list the endings you have found and exit",
               [](Options& o, const char*) { o.command = Command::endings; }},
    OptionSpec{"map", nullptr,
               "show the map of your games: each question you have seen, the answers you "
               "tried and where they led, and exit",
               [](Options& o, const char*) { o.command = Command::map; }},
    OptionSpec{"help", nullptr, "show this help and exit",
               [](Options& o, const char*) { o.command = Command::help; }},
    OptionSpec{"version", nullptr, "show the version and exit",
               [](Options& o, const char*) { o.command = Command::version; }},
};

// Row i has the code 256 + i, so --fast, row 1, comes back as 257. This keeps the rows clear of
// '?', which getopt_long returns for an error.
constexpr int kFirstCode = 256;  // getopt_long's code of the table's first row; past any char
constexpr std::size_t kHelpWidth = 79;

// The first column of an option's help line: "--name ARGUMENT".
std::string option_head(const OptionSpec& spec) {
  std::string head = std::string("--") + spec.name;
  if (spec.argument != nullptr) head += std::string(" ") + spec.argument;
  return head;
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const OptionSpec> option_table() {
  return kOptions;
}

std::optional<int> parse_time_of_day(std::string_view text) {
  // With the length and both colons fixed, the digit pairs can only start at 0, 3 and 6, which is
  // 3 * i in the loop, and no index leaves the text.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  std::array<int, 3> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char hi = text[3 * i];
    const char lo = text[3 * i + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
    fields[i] = (hi - '0') * 10 + (lo - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  // 13:05:09 gives 46800 + 300 + 9 = 47109; the largest result is 86399.
  return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

Options parse_options(int argc, char** argv) {
  std::vector<option> longs;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    longs.push_back({kOptions[i].name, kOptions[i].argument ? required_argument : no_argument,
                     nullptr, kFirstCode + static_cast<int>(i)});
  }
  // getopt_long finds the end of the array by this all-zero entry.
  longs.push_back({});
  // Static because argv[0] still points at it after the return.
  static char program_name[] = "cooldad";
  if (argc > 0) argv[0] = program_name;
  optind = 0;  // a fresh scan
  opterr = 1;
  Options options;
  const char* game_option = nullptr;  // the first option given that is about a game
  for (int code = 0; (code = getopt_long(argc, argv, "", longs.data(), nullptr)) != -1;) {
    // An unknown or ambiguous name and a missing or unwanted value end here. The empty message
    // keeps a second line from being written.
    if (code < kFirstCode) throw UsageError();  // getopt_long has said why
    const Command before = options.command;
    // optarg is null for a switch, whose setter ignores it; a row with an argument gets its text,
    // as required_argument demands one.
    kOptions[code - kFirstCode].set(options, optarg);
    if (options.command == Command::help || options.command == Command::version) return options;
    // A setter that leaves the command as it was marks an option about a game. Its name is kept
    // for the message below: --endings --mute is refused naming --mute, in either order.
    if (options.command == before && game_option == nullptr) {
      game_option = kOptions[code - kFirstCode].name;
    }
  }
  // The scan leaves optind at the first word that is no option; equal to argc, it means there was
  // none.
  if (optind < argc) throw UsageError{"unexpected argument '" + std::string(argv[optind]) + "'"};
  if (options.command == Command::endings) {
    if (game_option != nullptr) {
      throw UsageError{"--endings plays no game, so --" + std::string(game_option) +
                       " cannot go with it"};
    }
    return options;
  }
  // --fast plays without waiting; --wait-for-size and --reading-pace are ways to wait.
  if (options.fast && options.wait_for_size) {
    throw UsageError{"--fast and --wait-for-size cancel each other"};
  }
  if (options.fast && options.reading_pace != 0) {
    throw UsageError{"--fast and --reading-pace cancel each other"};
  }
  // Comes after the conflicts, so --fast with --wait-for-size is told that they cancel each other
  // even when --plain is missing too.
  if (options.fast && !options.plain) throw UsageError{"--fast works only with --plain"};
  if (options.reading_pace != 0 && !options.plain) {
    throw UsageError{"--reading-pace works only with --plain"};
  }
  return options;
}

std::string help_text() {
  std::string text =
      "Usage: cooldad [OPTION]...\n"
      "A branching comic text adventure. Without options it plays full screen in a\n"
      "terminal of at least 80x43.\n"
      "\n";
  std::size_t column = 0;  // where the descriptions start
  // The 4 is the indent of two spaces plus a gap of at least two. The longest head, "--time-of-day
  // HH:MM:SS", has 22 characters, so the descriptions start at column 26.
  for (const OptionSpec& spec : kOptions) column = std::max(column, 4 + option_head(spec).size());
  for (const OptionSpec& spec : kOptions) {
    std::string line = "  " + option_head(spec);
    std::string_view words = spec.help;
    while (!words.empty()) {
      // The last word has no space after it: find gives npos, and the minimum turns that into the
      // rest of the text.
      const std::size_t end = std::min(words.find(' '), words.size());
      const std::string_view word = words.substr(0, end);
      // Drops the word and its space, but no more than is left, since remove_prefix must not go
      // past the end.
      words.remove_prefix(std::min(end + 1, words.size()));
      // A line longer than column already holds a word. Without that test a word too wide for the
      // line would push out a line with no description on it. The 1 is the space before the word,
      // and a line of exactly 79 still fits.
      if (line.size() > column && line.size() + 1 + word.size() > kHelpWidth) {
        text += line + "\n";
        line.clear();
      }
      // Does two jobs: after a word it adds one space, and on a line without one it pads to
      // column. "  --mute" grows from 8 to 26, a line cleared by the wrap from 0 to 26, and a line
      // of 40 with words becomes 41.
      line.resize(std::max(line.size() + (line.size() > column ? 1 : 0), column), ' ');
      line += word;
    }
    // The loop writes a line only when the next word does not fit, so the last one is still
    // waiting here.
    text += line + "\n";
  }
  text +=
      "\n"
      "The endings you reach are kept in $XDG_STATE_HOME/cooldad/endings, by default\n"
      "~/.local/state/cooldad/endings, and the answers you try, for --map, in the file\n"
      "map beside it; remove a file to start it again. Games with --fast are not\n"
      "recorded.\n";
  return text;
}

}  // namespace cooldad
