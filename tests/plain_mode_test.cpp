// The plain-text mode as a process: `cooldad --plain --fast` with answers on standard input,
// its transcript on standard output, its exit status, and the ways out (end of input, a
// closed pipe, signals). The option parsing of the command line too.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_game.h"
#include "ending_routes.h"
#include "game/game.h"
#include "options.h"
#include "play_support.h"
#include "process_support.h"

namespace cooldad {
namespace {

using ::testing::HasSubstr;

std::string scratch_file(const std::string& contents) {
  std::string path = ::testing::TempDir() + "cooldad_plain_XXXXXX";
  const int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return path;
}

[[noreturn]] void exec_game(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(COOLDAD_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(COOLDAD_BINARY, argv.data());
  _exit(127);
}

// Runs the game to its end with `input` as standard input (a file) and the descriptors of
// `closed` closed. Standard output is a file, or `output` when one is given (the game's
// transcript is then not kept).
Outcome run_game(const std::vector<std::string>& args, const std::string& input, int output = -1,
                 const std::vector<int>& closed = {}) {
  const std::string in = scratch_file(input);
  const std::string out = scratch_file("");
  const std::string err = scratch_file("");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fds[3] = {open(in.c_str(), O_RDONLY),
                        output >= 0 ? output : open(out.c_str(), O_WRONLY | O_TRUNC),
                        open(err.c_str(), O_WRONLY | O_TRUNC)};
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    for (const int fd : closed) close(fd);
    alarm(60);  // a game that waits on itself ends by the alarm, not by the test's timeout
    exec_game(args);
  }
  Outcome o;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  decode(wstatus, o);
  o.out = read_file(out);
  o.err = read_file(err);
  for (const std::string& path : {in, out, err}) std::remove(path.c_str());
  return o;
}

Outcome play_fast(const std::vector<std::string>& answers, std::vector<std::string> args = {}) {
  std::string input;
  for (const std::string& a : answers) input += a + "\n";
  args.insert(args.begin(), {"--plain", "--fast"});
  return run_game(args, input);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const Answers kTypical = {"a", "c", "b", ""};
constexpr const char* kInputEnded =
    "cooldad: the input ended while the game waited for an answer\n";

TEST(PlainMode, TheTypicalPathGivesTheGoldenTranscript) {
  const Outcome o = play_fast(kTypical);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, read_file(COOLDAD_SOURCE_DIR "/tests/golden/typical_path.txt"));
}

// Without captions the transcript is the game's own text alone: the golden one less the
// captions of its four long sounds and the cues of its four reads.
TEST(PlainMode, NoCaptionsLeavesOutTheCaptionLinesAndNothingElse) {
  const Outcome o = play_fast(kTypical, {"--no-captions"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> captions = {"[Sound: a tone rises for 4 seconds]",
                                             "[Sound: a low tone, 1 second]",
                                             "[Answer a, b, c, or d]",
                                             "[Answer a, b, or c]",
                                             "[Answer a, b, c, or d]",
                                             "[Sound: a tune plays for 4 seconds]",
                                             "[Sound: three tunes play for 12 seconds]",
                                             "[Press Enter to end]"};
  std::string golden = read_file(COOLDAD_SOURCE_DIR "/tests/golden/typical_path.txt");
  for (const std::string& caption : captions) {
    const std::size_t at = golden.find("\n" + caption + "\n");
    ASSERT_NE(at, std::string::npos) << caption;
    golden.erase(at + 1, caption.size() + 1);
  }
  EXPECT_EQ(o.out, golden);
}

TEST(PlainMode, EveryEndingIsReachedByItsRoute) {
  const std::vector<routes::Ending> table = routes::endings();
  ASSERT_EQ(routes::coverage_problem(table), "");
  for (const routes::Ending& ending : table) {
    SCOPED_TRACE(ending.id);
    const Outcome o = play_fast(concat(ending.answers, {""}));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_THAT(o.out, ::testing::EndsWith(std::string("\n\nTHE ") + ending.title() +
                                           " END\n[Sound: a tune plays for 4 seconds]\n\n"
                                           "and yes im aware that the _ ending end is "
                                           "redundant.\n[Sound: three tunes play for 12 "
                                           "seconds]\n[Press Enter to end]\n? \n"));
  }
}

TEST(PlainMode, TheEndOfInputAtAQuestionEndsWithOneLineAndStatus1) {
  struct Case {
    std::string input;
    std::string out_tail;  // how the transcript ends
  };
  const Case cases[] = {
      {"", "(D) neither cool nor dad\n[Answer a, b, c, or d]\n? \n"},  // nothing at all
      {"a\n", "in a cooool way\n[Answer a, b, or c]\n? \n"},           // at the second question
      {"a\nc\nb\n", "? \n"},                                           // at the end screen's read
      // A last line without a line end is still a line.
      {"x", "? x\n[Answer a, b, c, or d]\n" + kRepromptLong + "? \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input '" + c.input + "'");
    const Outcome o = run_game({"--plain", "--fast"}, c.input);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, kInputEnded);
    ASSERT_GE(o.out.size(), c.out_tail.size());
    EXPECT_EQ(o.out.substr(o.out.size() - c.out_tail.size()), c.out_tail);
  }
  // ... and the end screen takes a last line with no line end.
  EXPECT_EQ(run_game({"--plain", "--fast"}, "a\nc\nb\nthe end").status, 0);
}

// A closed standard input is an input that has ended, whatever else is closed with it: no
// descriptor opened later takes its place (the wait would watch the game's own pipe).
TEST(PlainMode, AClosedStandardInputHasEndedAtTheFirstQuestion) {
  struct Case {
    std::vector<int> closed;
    std::string err;
    std::string out_tail;
  };
  const std::string first_question = "(D) neither cool nor dad\n[Answer a, b, c, or d]\n? \n";
  const Case cases[] = {
      {{0}, kInputEnded, first_question},
      {{0, 2}, "", first_question},
      {{0, 1}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("closed: " + ::testing::PrintToString(c.closed));
    const Outcome o = run_game({"--plain", "--fast"}, "a\n", -1, c.closed);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    if (c.out_tail.empty()) {
      EXPECT_EQ(o.out, "");
    } else {
      EXPECT_THAT(o.out, ::testing::EndsWith(c.out_tail));
    }
  }
}

TEST(PlainMode, AMegabyteOfRandomBytesIsOneCutLineAndNoControlByteComesOut) {
  std::mt19937 rng(7);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) {
    c = static_cast<char>(rng() % 256);
    if (c == '\n') c = '\x1b';  // one line: escapes and NULs stay
  }
  for (std::size_t i = 0; i < noise.size(); i += 1000) noise[i] = '\0';
  const Outcome o = run_game({"--plain", "--fast"}, noise + "\na\nc\nb\n\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("\n" + end_line_of("ending_javascript") + "\n"));
  for (const char c : o.out) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << int{byte};
  }
  // The echo is what the line editor kept: the first 255 bytes that are not control bytes.
  std::string kept;
  for (const char c : noise) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept.size() < 255 && byte >= 0x20 && byte != 0x7F) kept.push_back(byte < 0x7F ? c : '?');
  }
  EXPECT_THAT(o.out, HasSubstr("\n? " + kept + "\n"));
}

// The route into the timer's random jump: the portal's 5.
const Answers kToTimer = {"a", "a", "a", "b", "c", "5"};

std::string at(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// Where the timer sent the player on each visit: the first line of text after it.
std::vector<std::string> landings(const std::string& transcript) {
  std::vector<std::string> found;
  const std::string sent = "sends you to....\n";
  for (std::size_t p = transcript.find(sent); p != std::string::npos;
       p = transcript.find(sent, p + 1)) {
    std::size_t from = p + sent.size();
    while (from < transcript.size() && transcript[from] == '\n') ++from;
    found.push_back(transcript.substr(from, transcript.find('\n', from) - from));
  }
  return found;
}

// --time-of-day sets the time at the start, and it runs on with the game's clock: the same
// start replays the same game, and a second visit of the timer draws from a later time than
// the first (with a clock that stood still, every visit would land where the first did).
TEST(PlainMode, TheTimeOfDayStartsAClockThatRunsOn) {
  const Outcome first = play_fast(kToTimer, {"--time-of-day", "13:37:00"});
  const Outcome again = play_fast(kToTimer, {"--time-of-day=13:37:00"});
  EXPECT_EQ(first.out, again.out);
  ASSERT_EQ(landings(first.out).size(), 1U);
  // From Gorvis's house the portal leads back to the timer.
  const Answers round = concat(kToTimer, {"c", "5", "c", "5", "c", "5", ""});
  int twice = 0;
  bool ran_on = false;
  for (int start = 0; start < 600 && !ran_on; ++start) {
    const std::vector<std::string> seen =
        landings(play_fast(round, {"--no-captions", "--time-of-day", at(start)}).out);
    if (seen.size() < 2) continue;
    ++twice;
    ran_on = std::any_of(seen.begin() + 1, seen.end(),
                         [&](const std::string& l) { return l != seen.front(); });
  }
  EXPECT_TRUE(ran_on) << twice << " starts came to the timer more than once, always landing "
                      << "where the first visit did";
}

TEST(PlainMode, MalformedOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--time-of-day"},
      {"--time-of-day", "24:00:00"},
      {"--time-of-day", "12:60:00"},
      {"--time-of-day", "1:00:00"},
      {"--time-of-day", "ab:cd:ef"},
      {"--time-of-day=12:00"},
      {"--frobnicate"},
      {"plain"},
      {"--fast"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const Outcome o = run_game(args, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind("cooldad: ", 0), 0U) << o.err;
  }
}

// An argument that is no option is refused, after "--" too, which itself ends the options.
TEST(PlainMode, OperandsAreRefusedAndADoubleDashEndsTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string operand;
  };
  const Case cases[] = {
      {{"plain"}, "plain"},
      {{"--plain", "--fast", "route.txt"}, "route.txt"},
      {{"--plain", "--", "--fast"}, "--fast"},
      {{"-"}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    const Outcome o = run_game(c.args, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "cooldad: unexpected argument '" + c.operand +
                         "' (cooldad --help lists the options)\n");
  }
  const Outcome played = run_game({"--plain", "--fast", "--"}, "a\nc\nb\n\n");
  EXPECT_EQ(played.status, 0);
  EXPECT_THAT(played.out, HasSubstr("\n" + end_line_of("ending_javascript") + "\n"));
}

// GNU practice: a write that fails is said on standard error and ends with status 1; one into
// a pipe whose reader has gone is quiet, with status 1 too.
TEST(PlainMode, AFailedWriteIsSaidAndAClosedPipeIsQuiet) {
  const std::vector<std::vector<std::string>> commands = {
      {"--help"}, {"--version"}, {"--plain", "--fast"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const Outcome o = run_game(args, "a\nc\nb\n\n", full);
    close(full);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cooldad: write error: No space left on device\n");

    int ends[2] = {};
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader is gone before the game writes
    const Outcome piped = run_game(args, "a\nc\nb\n\n", ends[1]);
    close(ends[1]);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.signal, 0);
    EXPECT_EQ(piped.err, "");
  }
}

// Options that cancel each other, or need another, are refused in one line; a malformed
// pace is a usage error too.
TEST(PlainMode, ConflictingOptionsAreRefusedInOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--endings", "--plain"}, "--endings plays no game, so --plain cannot go with it"},
      {{"--mute", "--endings"}, "--endings plays no game, so --mute cannot go with it"},
      {{"--plain", "--fast", "--wait-for-size"}, "--fast and --wait-for-size cancel each other"},
      {{"--plain", "--fast", "--reading-pace=180"}, "--fast and --reading-pace cancel each other"},
      {{"--reading-pace", "180"}, "--reading-pace works only with --plain"},
      {{"--plain", "--reading-pace", "59"},
       "--reading-pace wants words a minute from 60 to 1200, not '59'"},
      {{"--plain", "--reading-pace", "180wpm"},
       "--reading-pace wants words a minute from 60 to 1200, not '180wpm'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome o = run_game(c.args, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "cooldad: " + c.why + " (cooldad --help lists the options)\n");
  }
  // Those that combine.
  std::vector<std::string> combined = {"cooldad",   "--plain", "--mute", "--no-captions",
                                       "--reading", "300",     "--time", "07:30:00"};
  std::vector<char*> argv;
  for (std::string& a : combined) argv.push_back(a.data());
  const Options options = parse_options(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(options.plain && options.mute && !options.captions);
  EXPECT_EQ(options.reading_pace, 300);
  EXPECT_EQ(options.time_of_day, 7 * 3600 + 30 * 60);
}

// A standard output closed at the start is a write error for what only writes: GNU tools'
// way, where writing to descriptor 1 fails.
TEST(PlainMode, AClosedStandardOutputIsAWriteErrorForTheInformationalOptions) {
  const std::string state = ::testing::TempDir();
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  for (const char* option : {"--help", "--version", "--endings"}) {
    SCOPED_TRACE(option);
    const Outcome o = run_game({option}, "", -1, {1});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cooldad: write error: Bad file descriptor\n");
  }
  unsetenv("XDG_STATE_HOME");
}

// A route saved with a UTF-8 byte-order mark plays as the same route without one; bytes that
// only begin like a mark are typed keys.
TEST(PlainMode, AByteOrderMarkAtTheStartOfInputIsSkipped) {
  const Outcome plain = run_game({"--plain", "--fast"}, "a\nc\nb\n\n");
  const Outcome marked = run_game({"--plain", "--fast"},
                                  "\xEF\xBB\xBF"
                                  "a\nc\nb\n\n");
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.out, plain.out);
  const Outcome half = run_game({"--plain", "--fast"},
                                "\xEF\xBB"
                                "a\n");
  EXPECT_THAT(half.out, HasSubstr("\n? ??a\n[Answer a, b, c, or d]\n" + kRepromptLong + "? \n"));
  const Outcome later = run_game({"--plain", "--fast"},
                                 "a\n\xEF\xBB\xBF"
                                 "c\n");
  EXPECT_THAT(later.out, HasSubstr("\n? ???c\n"));  // only the very start is skipped
}

// --mute and --time-of-day are taken in full-screen mode too, which still needs a terminal.
TEST(PlainMode, FullScreenOptionsAreTakenAndTheRefusalPointsToPlain) {
  const Outcome o = run_game({"--mute", "--time-of-day", "07:30:00"}, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, ::testing::EndsWith("; cooldad --plain plays without one\n"));
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
  EXPECT_EQ(run_game({"--version"}, "").out, "cooldad 1.0.0\n");
}

TEST(PlainMode, HelpListsEveryOptionOnALineOfItsOwnIn80Columns) {
  const Outcome o = run_game({"--help"}, "");
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> options;
  for (const std::string& line : lines_of(o.out)) {
    EXPECT_LE(line.size(), 80U) << line;
    if (line.rfind("  --", 0) == 0) options.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  std::vector<std::string> table;
  for (const OptionSpec& spec : option_table()) table.push_back(std::string("--") + spec.name);
  EXPECT_EQ(options, table);
}

// getopt_long's ways: unique abbreviations, a value after "=" or as the next argument, and its
// own line for an option it refuses.
TEST(PlainMode, OptionsAreAbbreviatedAndRefusedAsGetoptDoes) {
  const Outcome played = run_game({"--pla", "--fa", "--time=07:30:00", "--no-c"}, "a\nc\nb\n\n");
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_THAT(played.out, HasSubstr("\n" + end_line_of("ending_javascript") + "\n"));
  EXPECT_EQ(run_game({"--vers"}, "").out, "cooldad 1.0.0\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--plain=yes"}, "cooldad: option '--plain' doesn't allow an argument\n"},
      {{"--time-of-day"}, "cooldad: option '--time-of-day' requires an argument\n"},
      {{"--frobnicate"}, "cooldad: unrecognized option '--frobnicate'\n"},
      {{"--time-of-day=7:30"},
       "cooldad: --time-of-day wants HH:MM:SS from 00:00:00 to 23:59:59, not '7:30' "
       "(cooldad --help lists the options)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args.front());
    const Outcome o = run_game(c.args, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, c.err);
  }
}

// In real time a pause lasts its time, unless a line is typed during it.
TEST(PlainMode, ALineTypedDuringARealPauseEndsIt) {
  using Clock = std::chrono::steady_clock;
  ChildGame game({"--plain", "--mute"});
  ASSERT_TRUE(game.read_until("ITS QUORVAN 2017\n"));  // a pause of 2 seconds begins
  const Clock::time_point typed = Clock::now();
  game.type("a\n");
  ASSERT_TRUE(game.read_until("belgische fans!\n"));  // the next pause is left alone
  const Clock::time_point cut = Clock::now();
  ASSERT_TRUE(game.read_until("On IRC\n"));
  const Clock::time_point full = Clock::now();
  EXPECT_GT(full - cut, std::chrono::milliseconds(1900));
  EXPECT_LT(cut - typed, (full - cut) / 2);
}

// Waits for `pid` to end, for at most a generous guard against a hang; kills it after that.
bool ended_in_time(pid_t pid, int& wstatus) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    if (waitpid(pid, &wstatus, WNOHANG) == pid) return true;
    poll(nullptr, 0, 10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  return false;
}

// A standard input closed before the start (`<&-`) is an input that has ended at once.
TEST(PlainMode, AClosedInputIsTheEndOfInputAtOnce) {
  const std::string out = scratch_file("");
  const std::string err = scratch_file("");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fds[2] = {open(out.c_str(), O_WRONLY | O_TRUNC),
                        open(err.c_str(), O_WRONLY | O_TRUNC)};
    dup2(fds[0], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    close(0);
    exec_game({"--plain", "--fast"});
  }
  int wstatus = 0;
  ASSERT_TRUE(ended_in_time(pid, wstatus)) << "the game hung";
  Outcome o;
  decode(wstatus, o);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(read_file(err), kInputEnded);
  EXPECT_THAT(read_file(out),
              ::testing::EndsWith("(D) neither cool nor dad\n[Answer a, b, c, or d]\n? \n"));
  for (const std::string& path : {out, err}) std::remove(path.c_str());
}

// In a terminal, a read that waits when the game is stopped (Ctrl+Z) and continued (fg)
// shows its prompt again, below what the shell wrote meanwhile.
TEST(PlainMode, AWaitingPromptIsShownAgainAfterAContinue) {
  const int pty = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(grantpt(pty), 0);
  ASSERT_EQ(unlockpt(pty), 0);
  const std::string terminal = ptsname(pty);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(terminal.c_str(), O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    exec_game({"--plain", "--fast"});
  }
  std::string shown;
  const auto shown_after_options = [&](std::size_t prompts) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::size_t at = shown.find("(D) neither cool nor dad");
      std::size_t count = 0;
      for (std::size_t p = at == std::string::npos ? at : shown.find("? ", at);
           p != std::string::npos; p = shown.find("? ", p + 1)) {
        ++count;
      }
      if (count >= prompts) return true;
      pollfd fd{pty, POLLIN, 0};
      if (std::chrono::steady_clock::now() > give_up || poll(&fd, 1, 100) < 0) return false;
      if ((fd.revents & POLLIN) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(pty, buffer, sizeof buffer);
      if (n <= 0) return false;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
  };
  ASSERT_TRUE(shown_after_options(1)) << shown;
  kill(pid, SIGSTOP);
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(wstatus));
  kill(pid, SIGCONT);
  EXPECT_TRUE(shown_after_options(2)) << shown;
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  close(pty);
}

// At a prompt and in a pause alike, and with no key waited for after it.
TEST(PlainMode, BreakWritesBreakAndExits130) {
  const struct {
    std::vector<std::string> args;
    std::string shown;  // the signal comes once this has been written
  } cases[] = {
      {{"--plain", "--fast"}, "(D) neither cool nor dad\n[Answer a, b, c, or d]\n? "},
      {{"--plain", "--mute"}, "ITS QUORVAN 2017\n"},  // a pause of 2 seconds begins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ChildGame game(c.args);
    ASSERT_TRUE(game.read_until(c.shown));
    game.signal(SIGINT);
    const Outcome o = game.finish();
    EXPECT_EQ(o.status, 130);
    EXPECT_EQ(o.err, "");
    EXPECT_THAT(o.out, ::testing::EndsWith(c.shown + "*Break*\n"));
  }
}

TEST(PlainMode, TermAndHangupEndTheGameByTheSignal) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ChildGame game({"--plain", "--fast"});
    ASSERT_TRUE(game.read_until("? "));
    game.signal(sig);
    const Outcome o = game.finish();
    EXPECT_EQ(o.signal, sig);
    EXPECT_THAT(o.out, ::testing::EndsWith("? \n"));  // the open prompt line is ended
  }
}

TEST(PlainMode, AClosedOutputEndsTheGameQuietlyWithStatus1) {
  ChildGame game({"--plain", "--fast"});
  ASSERT_TRUE(game.read_until("? "));
  game.close_output();
  game.type("a\n");  // the next question has nowhere to go
  const Outcome o = game.finish();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace cooldad
