/*
 * Feeds key codes, as curses would hand them over, to KeyDecoder and checks which keys come out.
 * Each table case turns text into codes with bytes and join, runs them through a fresh decoder in
 * decoded, and compares the queue, flattened by shown, with a string. The decoder keeps its state
 * between codes, so the end of input is a step of its own, input_drained, and one test drives the
 * decoder by hand to look at that state between calls.
 */
#include "backends/terminal/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace cooldad {
namespace {

// Codes as wgetch returns them; kDrained marks a point where nothing more was waiting.
constexpr int kDrained = -1;

std::vector<int> bytes(const std::string& text) {
  std::vector<int> codes;
  // Through unsigned char, a byte above 0x7F stays positive as from wgetch: 0xC3 gives 195, not
  // -61, and 0xFF cannot turn into kDrained.
  for (const char c : text) codes.push_back(static_cast<unsigned char>(c));
  return codes;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> codes;
  for (const auto& part : parts) codes.insert(codes.end(), part.begin(), part.end());
  return codes;
}

std::deque<Key> decoded(const std::vector<int>& codes, MouseRest mouse = MouseRest::none) {
  KeyDecoder decoder(mouse);
  std::deque<Key> keys;
  for (const int code : codes) {
    if (code == kDrained) {
      decoder.input_drained(keys);
    } else {
      decoder.feed(code, keys);
    }
  }
  // An Esc that comes last can be told from the start of a sequence only once nothing more is
  // waiting.
  decoder.input_drained(keys);
  return keys;
}

std::string shown(const std::deque<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    switch (key.kind) {
      case KeyKind::character:
        text += shown_char(key.ch);
        break;
      case KeyKind::escape:
        text += "<esc>";
        break;
      case KeyKind::brk:
        text += "<brk>";
        break;
      case KeyKind::left:
        text += "<left>";
        break;
      case KeyKind::backspace:
        text += "<bs>";
        break;
      default:
        // Every other kind looks the same here, so a case expecting <other> proves that one key
        // came out, not which.
        text += "<other>";
    }
  }
  return text;
}

struct DecoderCase {
  const char* name;
  std::vector<int> codes;
  // How the rest of a mouse report is laid out once curses has turned its prefix into KEY_MOUSE.
  MouseRest mouse;
  std::string keys;
};

TEST(KeyDecoder, SwallowsWholeSequencesAndKeepsEverythingElse) {
  // In an X10 report exactly three bytes follow the M, whatever their values: in "\033[M0" with
  // 0xE1 and 0x80 all three go, and the b after them is typed text.
  const std::vector<DecoderCase> cases = {
      {"lone Esc", join({bytes("ab\033")}), MouseRest::none, "ab<esc>"},
      {"Esc then a letter (Alt+key)", bytes("a\033b"), MouseRest::none, "a<esc>b"},
      {"two Escs", bytes("\033\033"), MouseRest::none, "<esc><esc>"},
      {"PageUp", bytes("a\033[5~b"), MouseRest::none, "ab"},
      {"F6", bytes("a\033[17~b"), MouseRest::none, "ab"},
      {"Ctrl+Left", bytes("a\033[1;5Db"), MouseRest::none, "ab"},
      {"SS3 with a modifier", bytes("a\033O5Pb"), MouseRest::none, "ab"},
      {"X10 mouse report", bytes("a\033[M !!b"), MouseRest::none, "ab"},
      {"X10 report with digits and high bytes", join({bytes("a\033[M0"), {0xE1, 0x80}, bytes("b")}),
       MouseRest::none, "ab"},
      {"SGR mouse press and release", bytes("a\033[<0;10;5M\033[<0;10;5mb"), MouseRest::none, "ab"},
      {"bracketed paste keeps the text", bytes("\033[200~x y\033[201~"), MouseRest::none, "x y"},
      {"a sequence split over two reads", join({bytes("a\033[1;"), {kDrained}, bytes("5Db")}),
       MouseRest::none, "ab"},
      {"Ctrl+C breaks a sequence off", bytes("a\033[1;\003b"), MouseRest::none, "a<brk>b"},
      {"a key breaks a sequence off", join({bytes("a\033[1"), {KEY_LEFT}, bytes("b")}),
       MouseRest::none, "a<left>b"},
      {"Backspace breaks a sequence off", bytes("a\033[1\177b"), MouseRest::none, "a<bs>b"},
      {"KEY_MOUSE after \\E[M", join({{KEY_MOUSE}, bytes(" !!b")}), MouseRest::x10, "b"},
      {"KEY_MOUSE after \\E[<", join({{KEY_MOUSE}, bytes("0;10;5Mb")}), MouseRest::sgr, "b"},
      {"KEY_MOUSE of unknown form", join({{KEY_MOUSE}, bytes("b")}), MouseRest::none, "b"},
      {"a decoded key", {KEY_PPAGE}, MouseRest::none, "<other>"},
      {"a character beyond ASCII, byte by byte", bytes("a\u00e9b"), MouseRest::none, "a??b"},
  };
  for (const DecoderCase& c : cases) {
    EXPECT_EQ(shown(decoded(c.codes, c.mouse)), c.keys) << c.name;
  }
}

// Of the 100 digits at least 60 must come out as typed, so the decoder may swallow 40 at most; an
// <esc> in the result would fail the first check.
TEST(KeyDecoder, EndlessParametersEndTheSequence) {
  const std::string typed = shown(decoded(join({bytes("\033["), bytes(std::string(100, '1'))})));
  EXPECT_EQ(typed.find_first_not_of('1'), std::string::npos) << typed;
  EXPECT_GE(typed.size(), 60U);
}

TEST(KeyDecoder, AbandonedSequenceLeavesLaterTypingAlone) {
  KeyDecoder decoder;
  std::deque<Key> keys;
  for (const int code : bytes("\033[")) decoder.feed(code, keys);
  decoder.input_drained(keys);
  // Running dry does not end a sequence, since its rest may come with the next read. Without
  // abandon, the a typed next could pass for the final byte of "\033[".
  EXPECT_TRUE(decoder.in_sequence());
  decoder.abandon();
  for (const int code : bytes("ab")) decoder.feed(code, keys);
  EXPECT_EQ(shown(keys), "ab");
}

// A missing description (null) and an unfamiliar prefix both give none, where KEY_MOUSE swallows
// nothing after itself.
TEST(KeyDecoder, MouseRestFollowsTheDescriptionsPrefix) {
  EXPECT_EQ(mouse_rest("\033[M"), MouseRest::x10);
  EXPECT_EQ(mouse_rest("\033[<"), MouseRest::sgr);
  EXPECT_EQ(mouse_rest(nullptr), MouseRest::none);
  EXPECT_EQ(mouse_rest("\033[?"), MouseRest::none);
}

}  // namespace
}  // namespace cooldad
