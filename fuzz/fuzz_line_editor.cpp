// The line editor fed arbitrary keys, alone and through read_answer and read_number on the
// simulated machine. Alone, after every key its line holds at most 255 printable characters
// with the cursor inside, and the key did what it is for and nothing else. On the console,
// every screen shown while a read waits has the cursor on the screen and row 43 as it was
// (unless the first read starts there); each read returns what the editor makes of its keys,
// the answer or number rules applied, with the line echoed after its "? " and every refused
// line followed by "Redo from start" ("Overflow" first for a number beyond single precision).
//
// Input: byte 0 the start row, byte 1 the start column, byte 2 the read (bit 0: number) and
// the prompt (bits 1-2); then one key a byte. Bit 7 of a key byte delivers it together with
// the key before; the low seven bits: 0-11 editing keys (11 is Break), 12 a run of one
// character (count and character in the next two bytes), other values that character.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace {

using namespace cooldad;
using fuzz::column_after;

constexpr Nanos kKeyGap = 1'000'000;  // 1 ms between keys not delivered together

const std::array<std::string_view, 4> kPrompts = {
    "", "x", "please input an A,B,C...i don't have time to program clever AI",
    "a prompt of seventy-eight characters, so that its question mark ends the row!!"};

constexpr std::array<KeyKind, 12> kEditKeys = {KeyKind::enter,  KeyKind::backspace, KeyKind::del,
                                               KeyKind::insert, KeyKind::left,      KeyKind::right,
                                               KeyKind::home,   KeyKind::end,       KeyKind::escape,
                                               KeyKind::other,  KeyKind::enter,     KeyKind::brk};

// Every screen shown must have the cursor on it, row 43 untouched and the cursor visible.
class CheckedSim : public SimPlatform {
 public:
  CheckedSim() : SimPlatform(fuzz::text43()) {}
  std::array<Cell, kCols> bottom{};
  bool keep_bottom = true;
  void present(const Screen& s) override {
    fuzz::check_cursor(s);
    FUZZ_CHECK(!keep_bottom || s.cells[kRows - 1] == bottom, "row 43 changed during a read");
    FUZZ_CHECK(s.cursor_visible, "cursor hidden while a read waits");
    SimPlatform::present(s);
  }
};

// The lines the keys make in the line editor, checked key by key against its rules.
struct Typed {
  std::vector<std::string> lines;  // each ended by Enter
  bool broke = false;              // Break came after the last line
};

bool printable(char c) {
  return static_cast<unsigned char>(c) >= 32 && c != 127;
}

// The editor after `key`, given the editor before it: always at most 255 printable
// characters with the cursor inside; every key does what it is for and nothing else.
void check_key(const LineEditor& before, const Key& key, const LineEditor& after, bool ended) {
  const std::string& was = before.line();
  const std::string& now = after.line();
  const std::size_t at = before.cursor();
  const std::string what = "after key " + std::to_string(static_cast<int>(key.kind)) + " on \"" +
                           was + "\" at " + std::to_string(at);
  FUZZ_CHECK(now.size() <= kMaxLine, what + ": a line of " + std::to_string(now.size()));
  FUZZ_CHECK(after.cursor() <= now.size(), what + ": cursor beyond the line");
  FUZZ_CHECK(std::all_of(now.begin(), now.end(), printable), what + ": a control character");
  FUZZ_CHECK(ended == (key.kind == KeyKind::enter), what + ": Enter alone ends the line");
  FUZZ_CHECK((after.inserting() != before.inserting()) == (key.kind == KeyKind::insert),
             what + ": Ins alone toggles insert");
  const bool full = was.size() == kMaxLine;
  std::string want = was;
  std::size_t want_at = at;
  switch (key.kind) {
    case KeyKind::character: {
      // Overwrites the character at the cursor, or adds one if there is room.
      const bool overwrite = !before.inserting() && at < was.size();
      if (!printable(key.ch) || (!overwrite && full)) break;
      if (overwrite) {
        want[at] = key.ch;
      } else {
        want.insert(at, 1, key.ch);
      }
      want_at = at + 1;
      break;
    }
    case KeyKind::backspace:
      if (at > 0) want.erase(--want_at, 1);
      break;
    case KeyKind::del:
      if (at < was.size()) want.erase(at, 1);
      break;
    case KeyKind::left:
      want_at = at > 0 ? at - 1 : 0;
      break;
    case KeyKind::right:
      want_at = std::min(at + 1, was.size());
      break;
    case KeyKind::home:
      want_at = 0;
      break;
    case KeyKind::end:
      want_at = was.size();
      break;
    case KeyKind::escape:
      want.clear();
      want_at = 0;
      break;
    default:
      break;
  }
  FUZZ_CHECK(now == want, what + ": the line is \"" + now + "\", not \"" + want + "\"");
  FUZZ_CHECK(after.cursor() == want_at, what + ": cursor at " + std::to_string(after.cursor()));
}

Typed type_lines(const std::vector<Key>& keys) {
  Typed t;
  LineEditor editor;
  for (const Key& k : keys) {
    if (k.kind == KeyKind::brk) {
      t.broke = true;
      return t;
    }
    const LineEditor before = editor;
    const bool ended = editor.press(k);
    check_key(before, k, editor, ended);
    if (ended) {
      t.lines.push_back(editor.line());
      editor = LineEditor{};
    }
  }
  return t;
}

struct Outcome {
  bool refused = false;   // "Redo from start"
  bool overflow = false;  // ... after "Overflow"
  std::string answer;
  float number = 0.0F;
};

Outcome judge(const std::string& line, bool number) {
  Outcome o;
  if (number) {
    const fuzz::NumberModel m = fuzz::number_model(line);
    o.refused = !m.ok;
    o.overflow = m.overflow;
    o.number = m.value;
  } else {
    const auto a = fuzz::answer_model(line);
    o.refused = !a;
    if (a) o.answer = *a;
  }
  return o;
}

long linear(int row, int col) {
  return static_cast<long>(row - 1) * kCols + (col - 1);
}
const Cell& cell_at(const Screen& s, long at) {
  return s.at(static_cast<int>(at / kCols) + 1, static_cast<int>(at % kCols) + 1);
}
bool row_starts_with(const Screen& s, int row, std::string_view text) {
  return row >= 1 && fuzz::row_of(s, row).compare(0, text.size(), text) == 0;
}

// After a read returned the line `line` read from column `anchor_col`: "? " and the line
// stand before the row the cursor went to, and a refused line before it left
// "Redo from start" on the row above.
void check_echo(const Screen& s, const std::string& line, int anchor_col, bool after_redo,
                bool after_overflow) {
  FUZZ_CHECK(s.cursor_col == 1 && s.cursor_row >= 2 && s.cursor_row <= kScrollRows,
             "cursor after a read at " + std::to_string(s.cursor_row) + "," +
                 std::to_string(s.cursor_col));
  const int row = s.cursor_row - 1;  // the row of the line's end
  const auto n = static_cast<long>(line.size());
  const long end =
      n == 0 ? linear(row, anchor_col) : linear(row, 1) + (anchor_col - 1 + n - 1) % kCols + 1;
  const std::string want = "? " + line;
  const auto len = static_cast<long>(want.size());
  for (long k = 1; k <= len && end - k >= 0; ++k) {
    FUZZ_CHECK(cell_at(s, end - k).ch == want[static_cast<std::size_t>(len - k)],
               "echo of \"" + line + "\" differs " + std::to_string(k) + " from its end");
  }
  if (!after_redo || end - len < 0) return;
  const int prompt_row = static_cast<int>((end - len) / kCols) + 1;
  FUZZ_CHECK(prompt_row == 1 || row_starts_with(s, prompt_row - 1, "Redo from start"),
             "no \"Redo from start\" above the prompt of \"" + line + "\"");
  if (after_overflow && prompt_row > 3) {
    FUZZ_CHECK(row_starts_with(s, prompt_row - 2, "Overflow") ||
                   row_starts_with(s, prompt_row - 3, "Overflow"),
               "no \"Overflow\" before \"Redo from start\"");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int start_row = 1 + data[0] % kRows;
  const int start_col = 1 + data[1] % kCols;
  const bool number = (data[2] & 1) != 0;
  const std::string_view prompt = kPrompts[(data[2] >> 1) & 3];

  // The keys with their delivery times.
  std::vector<std::pair<Nanos, Key>> keys;
  Nanos t = 0;
  for (std::size_t i = 3; i < size; ++i) {
    if ((data[i] & 0x80) == 0) t += kKeyGap;
    const int v = data[i] & 0x7f;
    if (v < static_cast<int>(kEditKeys.size())) {
      keys.emplace_back(t, Key{kEditKeys[static_cast<std::size_t>(v)]});
    } else if (v == 12 && i + 2 < size) {
      const auto ch = static_cast<char>(32 + data[i + 2] % 95);
      for (int n = 0; n <= data[i + 1]; ++n) keys.emplace_back(t, Key::chr(ch));
      i += 2;
    } else {
      keys.emplace_back(t, Key::chr(static_cast<char>(v)));
    }
  }

  CheckedSim sim;
  Console con(sim);
  // Rows 1-42 filled, row 43 marked.
  con.set_colors(14, 1);
  for (int row = 1; row <= kScrollRows; ++row) {
    con.move_cursor(row, 1);
    con.write_text(std::string(kCols, static_cast<char>('a' + row % 26)));
  }
  con.set_colors(15, 4);
  con.move_cursor(kRows, 1);
  con.write_text(std::string(kCols, '#'));
  sim.bottom = con.screen().cells[kRows - 1];
  sim.keep_bottom = start_row != kRows;
  con.set_colors(7, 0);
  con.move_cursor(start_row, start_col);

  std::vector<Key> plain;
  for (const auto& [at, key] : keys) {
    sim.key_at(at, key);
    plain.push_back(key);
  }

  const Typed typed = type_lines(plain);
  std::size_t next_line = 0;
  int col = start_col;  // where the next read starts
  bool first_read = true;
  try {
    for (;;) {
      // The read in progress returns with the first line that is not refused.
      bool after_redo = false;
      bool after_overflow = false;
      int anchor = column_after(column_after(col, prompt.size()), 2);
      Outcome want;
      bool returns = false;
      std::size_t line_index = 0;
      while (next_line < typed.lines.size()) {
        line_index = next_line++;
        want = judge(typed.lines[line_index], number);
        if (!want.refused) {
          returns = true;
          break;
        }
        after_redo = true;
        after_overflow = want.overflow;
        anchor = column_after(column_after(1, prompt.size()), 2);
      }
      if (anchor > kCols) anchor = 1;
      std::string got;
      float got_number = 0.0F;
      if (number) {
        got_number = con.read_number(prompt);
      } else {
        got = con.read_answer(prompt);
      }
      FUZZ_CHECK(returns, "a read returned with no line left to give");
      const std::string& line = typed.lines[line_index];
      FUZZ_CHECK(line.size() <= kMaxLine, "a line of " + std::to_string(line.size()));
      if (number) {
        FUZZ_CHECK(fuzz::same_float(got_number, want.number),
                   "read_number of \"" + line + "\" gave " + std::to_string(got_number));
      } else {
        FUZZ_CHECK(got == want.answer, "read_answer of \"" + line + "\" gave \"" + got + "\"");
      }
      // A line typed on row 43 runs on past the screen's end, unseen.
      if (!(start_row == kRows && first_read && !after_redo)) {
        check_echo(con.screen(), line, anchor, after_redo, after_overflow);
      }
      col = 1;
      first_read = false;
    }
  } catch (const BreakPressed&) {
    FUZZ_CHECK(typed.broke && next_line == typed.lines.size(), "Break with lines left");
    FUZZ_CHECK(!con.screen().cursor_visible, "cursor shown after Break");
  } catch (const SimExhausted&) {
    FUZZ_CHECK(!typed.broke && next_line == typed.lines.size(), "keys ran out early");
  }
  fuzz::check_cursor(con.screen());
  FUZZ_CHECK(!sim.keep_bottom || con.screen().cells[kRows - 1] == sim.bottom, "row 43 changed");
  return 0;
}
