/*
 * Checks the line editor on three levels. Tables of single keys run through apply() and compare
 * the state before and after, with no screen involved. Scripted keys then run through edit_line()
 * onto a Screen with no real display, and the tests read back the returned line, the rows, the
 * cursor and the scroll count. Last, raw bytes go through RedirectedKeys into the same
 * edit_line(), which covers line ends and the end of input. The scripts must hold the key that
 * ends the edit, because edit_line() keeps asking for keys until Enter, a break or an exception.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "console/redirected_keys.h"
#include "numeric/run_error.h"

namespace nomen {
namespace {

KeyEvent k(Key key) { return {key, 0}; }
KeyEvent c(int ch) { return {Key::kChar, static_cast<std::uint8_t>(ch)}; }

constexpr bool kOver = false, kIns = true;

// One key applied to one state, and the state expected afterwards. The texts are borrowed
// pointers, so the strings behind them must live until check() returns, and a text cannot contain
// code 0, which would end it early.
struct EditCase {
  const char* text;
  std::size_t cursor;
  bool insert;
  KeyEvent key;
  const char* text_after;
  std::size_t cursor_after;
  bool insert_after;
  Outcome outcome;
};

// Packs the text, cursor, mode and outcome into one string, so that a single comparison covers all
// four and a failure prints them together. For example, "abc" with the cursor at 1 in overwrite
// mode, still editing, gives "abc" @1 over outcome 0.
std::string state_string(const std::string& text, std::size_t cursor, bool insert, Outcome o) {
  return "\"" + text + "\" @" + std::to_string(cursor) + (insert ? " ins" : " over") +
         " outcome " + std::to_string(static_cast<int>(o));
}

// Runs each row on a fresh LineState, so rows do not depend on their order.
// EditResult::changed_from is not compared here; the view tests exercise it, since a wrong value
// would leave stale characters on the screen.
void check(const std::vector<EditCase>& cases) {
  for (const EditCase& t : cases) {
    LineState s{t.text, t.cursor, t.insert};
    const EditResult r = apply(s, t.key);
    EXPECT_EQ(state_string(s.text, s.cursor, s.insert, r.outcome),
              state_string(t.text_after, t.cursor_after, t.insert_after, t.outcome))
        << "from " << state_string(t.text, t.cursor, t.insert, Outcome::kContinue) << " key "
        << static_cast<int>(t.key.key) << "/" << int(t.key.ch);
  }
}

constexpr Outcome kGo = Outcome::kContinue;

// The literal "\x01" "bc" is split because a hex escape takes every hex digit that follows, and b
// and c are hex digits. Code 0 is refused with the bell, which keeps the rule that a line never
// holds it.
TEST(LineEditApply, CharactersAndModes) {
  check({
      {"", 0, kOver, c('a'), "a", 1, kOver, kGo},
      {"abc", 1, kOver, c('X'), "aXc", 2, kOver, kGo},   // replaces
      {"abc", 3, kOver, c('d'), "abcd", 4, kOver, kGo},  // extends at the end
      {"abc", 1, kIns, c('X'), "aXbc", 2, kIns, kGo},    // shifts the rest right
      {"abc", 0, kOver, c(1), "\x01" "bc", 1, kOver, kGo},  // a control code
      {"abc", 1, kOver, c(0), "abc", 1, kOver, Outcome::kBell},
      {"abc", 1, kOver, k(Key::kIns), "abc", 1, kIns, kGo},
      {"abc", 1, kIns, k(Key::kIns), "abc", 1, kOver, kGo},
  });
}

// Backspace and Del keep the insert mode, while Esc and Ctrl+End drop it. Deleting where there is
// nothing to delete still counts as kContinue, so it does not ring the bell.
TEST(LineEditApply, Deleting) {
  check({
      {"abc", 2, kIns, k(Key::kBackspace), "ac", 1, kIns, kGo},
      {"abc", 3, kOver, k(Key::kBackspace), "ab", 2, kOver, kGo},
      {"abc", 0, kOver, k(Key::kBackspace), "bc", 0, kOver, kGo},  // under the cursor
      {"", 0, kOver, k(Key::kBackspace), "", 0, kOver, kGo},
      {"abc", 1, kIns, k(Key::kDel), "ac", 1, kIns, kGo},
      {"abc", 3, kOver, k(Key::kDel), "abc", 3, kOver, kGo},
      {"abc", 2, kIns, k(Key::kEsc), "", 0, kOver, kGo},
      {"abcd", 1, kIns, k(Key::kCtrlEnd), "a", 1, kOver, kGo},
      {"abcd", 4, kOver, k(Key::kCtrlEnd), "abcd", 4, kOver, kGo},
  });
}

// In "ab1 +cd e" the words start at 0, 5 and 8 and the length is 9; the blank at 3 and the plus at
// 4 only separate. Ctrl+Left from 6, inside "cd", stops at that word's own start, 5. With no word
// before the cursor it stays put: in "  ab" it remains at 1 and does not go to 0.
TEST(LineEditApply, CursorMoves) {
  check({
      {"abc", 2, kIns, k(Key::kHome), "abc", 0, kOver, kGo},
      {"abc", 1, kIns, k(Key::kEnd), "abc", 3, kOver, kGo},
      {"abc", 1, kIns, k(Key::kLeft), "abc", 0, kOver, kGo},
      {"abc", 0, kOver, k(Key::kLeft), "abc", 0, kOver, kGo},
      {"abc", 1, kIns, k(Key::kRight), "abc", 2, kOver, kGo},
      {"abc", 3, kOver, k(Key::kRight), "abc ", 4, kOver, kGo},  // types a blank
      {"abc", 3, kIns, k(Key::kRight), "abc ", 4, kOver, kGo},
      // Words are letters and digits: "ab1", "cd", "e".
      {"ab1 +cd e", 9, kIns, k(Key::kCtrlLeft), "ab1 +cd e", 8, kOver, kGo},
      {"ab1 +cd e", 8, kOver, k(Key::kCtrlLeft), "ab1 +cd e", 5, kOver, kGo},
      {"ab1 +cd e", 6, kOver, k(Key::kCtrlLeft), "ab1 +cd e", 5, kOver, kGo},
      {"ab1 +cd e", 5, kOver, k(Key::kCtrlLeft), "ab1 +cd e", 0, kOver, kGo},
      {"  ab", 1, kOver, k(Key::kCtrlLeft), "  ab", 1, kOver, kGo},  // no word before
      {"ab1 +cd e", 0, kIns, k(Key::kCtrlRight), "ab1 +cd e", 5, kOver, kGo},
      {"ab1 +cd e", 3, kOver, k(Key::kCtrlRight), "ab1 +cd e", 5, kOver, kGo},
      {"ab1 +cd e", 5, kOver, k(Key::kCtrlRight), "ab1 +cd e", 8, kOver, kGo},
      {"ab1 +cd e", 8, kOver, k(Key::kCtrlRight), "ab1 +cd e", 9, kOver, kGo},  // to the end
      {"ab1 +cd e", 9, kOver, k(Key::kCtrlRight), "ab1 +cd e", 9, kOver, kGo},
  });
}

// In overwrite mode the blanks replace what they pass over: from 3 they cover positions 3 to 7,
// "defgh", and only "ij" is left after them. In insert mode the same five blanks push "defghij"
// along to position 8.
TEST(LineEditApply, Tab) {
  check({
      {"abc", 3, kOver, k(Key::kTab), "abc     ", 8, kOver, kGo},  // five blanks
      {"abcdefgh", 8, kOver, k(Key::kTab), "abcdefgh        ", 16, kOver, kGo},  // eight
      {"abcdefghij", 3, kOver, k(Key::kTab), "abc     ij", 8, kOver, kGo},
      {"abcdefghij", 3, kIns, k(Key::kTab), "abc     defghij", 8, kIns, kGo},
  });
}

// Enter leaves the state's cursor at 1. The view tests expect the screen's cursor after the whole
// line, so edit_line() has to make that move itself.
TEST(LineEditApply, OtherKeys) {
  check({
      {"abc", 1, kIns, k(Key::kEnter), "abc", 1, kOver, Outcome::kEnter},
      {"abc", 1, kIns, k(Key::kBreak), "abc", 3, kOver, Outcome::kBreak},  // to the end first
      {"abc", 1, kIns, k(Key::kCtrlBreak), "abc", 1, kIns, Outcome::kBreak},
      {"abc", 1, kIns, k(Key::kLabelToggle), "abc", 1, kIns, Outcome::kLabelToggle},
      {"abc", 1, kIns, k(Key::kLineFeed), "abc", 1, kOver, kGo},
      {"abc", 1, kIns, k(Key::kIgnored), "abc", 1, kIns, kGo},
      {"abc", 1, kIns, k(Key::kBell), "abc", 1, kIns, Outcome::kBell},
  });
}

// A refused key must change nothing, not even in part. Tab at 248 aims for 256, one past the
// limit, so no blank is typed; Tab at 240 in overwrite mode only replaces 240 to 247 and the
// length stays 255. Inserting six blanks at 250 into 254 characters would give 260. The temporary
// string behind one c_str() lives until the whole check() call has ended.
TEST(LineEditApply, LengthLimit) {
  const std::string full(255, 'x');
  const std::string almost(254, 'x');
  const std::string filled = almost + "y";
  const std::string tabbed = std::string(240, 'x') + std::string(8, ' ') + std::string(7, 'x');
  check({
      {almost.c_str(), 254, kIns, c('y'), filled.c_str(), 255, kIns, kGo},  // the 255th
      {full.c_str(), 255, kOver, c('y'), full.c_str(), 255, kOver, Outcome::kBell},  // 256th
      {full.c_str(), 10, kIns, c('y'), full.c_str(), 10, kIns, Outcome::kBell},
      {full.c_str(), 10, kOver, c('y'), ("xxxxxxxxxxy" + full.substr(11)).c_str(), 11, kOver, kGo},
      {full.c_str(), 255, kIns, k(Key::kRight), full.c_str(), 255, kIns, Outcome::kBell},
      {full.c_str(), 248, kOver, k(Key::kTab), full.c_str(), 248, kOver, Outcome::kBell},
      {full.c_str(), 240, kOver, k(Key::kTab), tabbed.c_str(), 248, kOver, kGo},
      {almost.c_str(), 250, kIns, k(Key::kTab), almost.c_str(), 250, kIns, Outcome::kBell},
  });
}

// Keys from a script; records the mode changes it is told of.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::vector<KeyEvent> keys) : keys_(keys.begin(), keys.end()) {}
  // An empty script is reported and then ended with an exception, which edit_line() lets through.
  // Without the throw, front() on an empty deque would be undefined behaviour.
  KeyEvent next() override {
    if (keys_.empty()) {
      ADD_FAILURE() << "the editor asked for more keys than the script has";
      throw std::runtime_error("script ran out");
    }
    const KeyEvent e = keys_.front();
    keys_.pop_front();
    return e;
  }
  void insert_mode(bool on) override { modes.push_back(on); }
  std::vector<bool> modes;

 private:
  std::deque<KeyEvent> keys_;
};

// Counts the bells; shows nothing.
class BellCounter : public Display {
 public:
  void put(int, int, std::uint8_t) override {}
  void scroll_print_area() override {}
  void clear_all() override {}
  void clear_print_area() override {}
  void clear_bottom_line() override {}
  void bell() override { ++bells; }
  void cursor(int, int) override {}
  int bells = 0;
};

// A script: each text as typed characters, or a single key.
struct Script {
  std::vector<KeyEvent> keys;
  // A literal becomes the const char* alternative and therefore ends at its first NUL; a
  // std::string serves for texts built at run time.
  Script(std::initializer_list<std::variant<const char*, std::string, Key>> items) {
    for (const auto& item : items) {
      if (const Key* key = std::get_if<Key>(&item)) {
        keys.push_back(k(*key));
      } else {
        const std::string text = std::holds_alternative<std::string>(item)
                                     ? std::get<std::string>(item)
                                     : std::get<const char*>(item);
        // The cast keeps codes above 127 positive where char is signed.
        for (char ch : text) keys.push_back(c(static_cast<std::uint8_t>(ch)));
      }
    }
  }
};

// Prints the prompt through the screen model, which moves its cursor; the edited line then starts
// wherever the prompt ended.
void write(Screen& screen, std::string_view text) {
  for (char ch : text) screen.write(static_cast<std::uint8_t>(ch));
}

// 0123456789 repeated: shows where a line wraps.
std::string digits(std::size_t n, std::size_t from = 0) {
  // The start value lets two runs join without a break: digits(80, 90) begins with 90 % 10 = 0,
  // just where digits(90) stopped after a 9.
  std::string s;
  for (std::size_t i = from; i < from + n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Only the rows listed are compared, so a trailing "" is a check of its own: it states that
// nothing spilled onto the row below.
struct ViewCase {
  const char* name;
  Script script;                   // ends with Enter
  std::string line;                // what edit_line returns
  std::vector<std::string> rows;   // screen rows 1.. after it
  int cursor_line, cursor_column;  // the screen's cursor after Enter
};

// The prompt "x? " fills columns 1 to 3, so position 0 is in column 4 and 77 characters fit on the
// first row. The 100 digits therefore leave 23 for row 2, with the cursor in column 24 after them.
// Inserting one character makes that 25, deleting one 23.
TEST(LineEditView, EditsOnThePromptLine) {
  const std::string d100 = digits(100);
  const std::vector<ViewCase> cases = {
      {"typing", {"hello", Key::kEnter}, "hello", {"x? hello"}, 1, 9},
      {"insert shifts the rest",
       {"hello", Key::kLeft, Key::kLeft, Key::kIns, "XY", Key::kEnter},
       "helXYlo", {"x? helXYlo"}, 1, 11},  // Enter puts the cursor after the line
      {"deleting blanks the tail",
       {"abcdef", Key::kHome, Key::kDel, Key::kBackspace, Key::kEnd, Key::kBackspace, Key::kEnter},
       "cde", {"x? cde"}, 1, 7},
      {"Esc erases", {"abcdef", Key::kEsc, "z", Key::kEnter}, "z", {"x? z"}, 1, 5},
      {"Ctrl+End erases the tail",
       {"abcdef", Key::kLeft, Key::kLeft, Key::kCtrlEnd, Key::kEnter}, "abcd", {"x? abcd"}, 1, 8},
      {"tab", {"ab", Key::kTab, "c", Key::kEnter}, "ab      c", {"x? ab      c"}, 1, 13},
      {"control codes show, not act",
       {"a\x07\x0d", Key::kEnter}, "a\x07\x0d", {"x? a\x07\x0d"}, 1, 7},
      {"a wrapped line",
       {d100, Key::kEnter}, d100, {"x? " + d100.substr(0, 77), d100.substr(77)}, 2, 24},
      {"insert across the wrap",
       {d100, Key::kHome, Key::kIns, "Z", Key::kEnter},
       "Z" + d100, {"x? Z" + d100.substr(0, 76), d100.substr(76)}, 2, 25},
      {"delete across the wrap",
       {d100, Key::kHome, Key::kDel, Key::kEnter},
       d100.substr(1), {"x? " + d100.substr(1, 77), d100.substr(78)}, 2, 23},
      {"a line that ends in column 80",
       {digits(77), Key::kEnter}, digits(77), {"x? " + digits(77), ""}, 1, 81},
      {"back from column 81",
       {digits(78), Key::kBackspace, Key::kEnter}, digits(77), {"x? " + digits(77), ""}, 1, 81},
      {"Enter in the middle of a wrapped line",
       {d100, Key::kHome, Key::kRight, Key::kEnter}, d100, {"x? " + d100.substr(0, 77), d100.substr(77)},
       2, 24},
  };
  for (const ViewCase& t : cases) {
    Screen screen(nullptr);
    write(screen, "x? ");
    ScriptedKeys keys(t.script.keys);
    EXPECT_EQ(edit_line(keys, &screen), t.line) << t.name;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(screen.row_trimmed(static_cast<int>(i) + 1), t.rows[i]) << t.name << ", row " << i + 1;
    }
    // edit_line() does not write the line end, so the cursor is still on the edited line here.
    EXPECT_EQ(screen.line(), t.cursor_line) << t.name;
    EXPECT_EQ(screen.column(), t.cursor_column) << t.name;
  }
}

TEST(LineEditView, CursorFollowsTheEditorsCursor) {
  Screen screen(nullptr);
  write(screen, "x? ");
  // The view takes the start of the line from the screen's cursor, so it has to be made after the
  // prompt is written.
  LineView view(&screen);
  LineState s{digits(100), 0, false};
  view.show(s, 0);
  for (const auto& [pos, line, column] : {std::tuple{0u, 1, 4}, {76u, 1, 80}, {77u, 2, 1},
                                          {100u, 2, 24}}) {
    view.move_cursor(pos, s.text.size());
    EXPECT_EQ(screen.line(), line) << pos;
    EXPECT_EQ(screen.column(), column) << pos;
  }
}

TEST(LineEditView, PromptOnLine24ScrollsAndStaysTracked) {
  Screen screen(nullptr);
  screen.move_to(23, 1);
  write(screen, "old\rx? ");  // the prompt on line 24
  ScriptedKeys keys(Script{digits(90), Key::kHome, Key::kDel, Key::kDel, Key::kDel, Key::kEnd,
                           digits(80, 90), Key::kHome, Key::kIns, "Z", Key::kEnter}
                        .keys);
  const std::string line = "Z" + digits(87, 3) + digits(80, 90);
  EXPECT_EQ(edit_line(keys, &screen), line);
  EXPECT_EQ(screen.scrolls(), 2);
  EXPECT_EQ(screen.row_trimmed(21), "old");
  EXPECT_EQ(screen.row_trimmed(22), "x? " + line.substr(0, 77));
  EXPECT_EQ(screen.row_trimmed(23), line.substr(77, 80));
  EXPECT_EQ(screen.row_trimmed(24), line.substr(157));
  EXPECT_EQ(screen.row_trimmed(25), "");
  EXPECT_EQ(screen.line(), 24);
  EXPECT_EQ(screen.column(), static_cast<int>(line.size() - 157) + 1);
}

TEST(LineEditView, PromptEndingInColumn80StartsTheLineBelow) {
  Screen screen(nullptr);
  screen.move_to(24, 1);
  write(screen, std::string(78, '-') + "? ");  // line full
  ScriptedKeys keys(Script{"ab", Key::kLeft, "X", Key::kEnter}.keys);
  EXPECT_EQ(edit_line(keys, &screen), "aX");
  EXPECT_EQ(screen.scrolls(), 1);
  EXPECT_EQ(screen.row_trimmed(23), std::string(78, '-') + "?");
  EXPECT_EQ(screen.row_trimmed(24), "aX");
}

TEST(LineEditView, StartOnLine25ScrollsFirst) {
  Screen screen(nullptr, 25, 1);  // the cursor the program found on line 25
  ScriptedKeys keys(Script{"ab", Key::kEnter}.keys);
  EXPECT_EQ(edit_line(keys, &screen), "ab");
  EXPECT_EQ(screen.scrolls(), 1);
  EXPECT_EQ(screen.row_trimmed(24), "ab");
}

// The screen's cursor must be in place before BreakRequested is thrown, as edit_line() does not
// return afterwards. The text starts in column 4, so the end of "abc" is column 7, while
// Ctrl+Break after Home stays in column 4.
TEST(LineEditView, Breaks) {
  {  // Ctrl+C: the cursor goes to the end of the line first
    Screen screen(nullptr);
    write(screen, "x? ");
    ScriptedKeys keys(Script{"abc", Key::kHome, Key::kBreak}.keys);
    EXPECT_THROW(edit_line(keys, &screen), BreakRequested);
    EXPECT_EQ(screen.column(), 7);
    EXPECT_EQ(screen.row_trimmed(1), "x? abc");
  }
  {  // Ctrl+Break: where the cursor stands
    Screen screen(nullptr);
    write(screen, "x? ");
    ScriptedKeys keys(Script{"abc", Key::kHome, Key::kCtrlBreak}.keys);
    EXPECT_THROW(edit_line(keys, &screen), BreakRequested);
    EXPECT_EQ(screen.column(), 4);
  }
}

// insert_mode() is called only when the mode really changes. Three Ins keys give true, false, true
// and Left gives false; Home and Enter find overwrite mode already set and report nothing, nor
// does the start of the edit.
TEST(LineEditView, BellsAndModes) {
  BellCounter display;
  Screen screen(&display);
  ScriptedKeys keys(Script{std::string(256, 'a'), Key::kBell, Key::kIgnored, Key::kHome, Key::kIns,
                           Key::kIns, Key::kIns, Key::kLeft, Key::kEnter}
                        .keys);
  EXPECT_EQ(edit_line(keys, &screen), std::string(255, 'a'));
  EXPECT_EQ(display.bells, 2);  // the 256th character and the key without function
  EXPECT_EQ(keys.modes, (std::vector<bool>{true, false, true, false}));
}

// The second edit_line() call hides the labels that the first one showed, so whether they are
// shown has to outlast a single call. Each label is eight columns wide at the start of the row,
// which puts the 2 in column 9.
TEST(LineEditView, LabelLineToggles) {
  Screen screen(nullptr);
  ScriptedKeys first(Script{"a", Key::kLabelToggle, "b", Key::kEnter}.keys);
  EXPECT_EQ(edit_line(first, &screen), "ab");
  EXPECT_EQ(screen.row(25), function_key_labels());
  EXPECT_EQ(screen.row(25).substr(0, 10), "1       2 ");
  EXPECT_EQ(screen.row_trimmed(1), "ab");

  ScriptedKeys second(Script{Key::kLabelToggle, Key::kEnter}.keys);
  EXPECT_EQ(edit_line(second, &screen), "");
  EXPECT_EQ(screen.row_trimmed(25), "");
}

// The bell and the label toggle act on the screen, so both are in the script to check that they
// are passed over when there is none.
TEST(LineEditView, NullScreenShowsNothingAndStillEdits) {
  ScriptedKeys keys(Script{"abc", Key::kLeft, Key::kDel, Key::kBell, Key::kLabelToggle, Key::kEnter}.keys);
  EXPECT_EQ(edit_line(keys, nullptr), "ab");
}

// Bytes from a string; counts how many were asked for.
class StringBytes : public ByteSource {
 public:
  explicit StringBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  // Counts every call, including those that return -1 at the end. The cast keeps byte 0xff at 255,
  // distinct from that -1.
  int next_byte() override {
    ++reads;
    return pos_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[pos_++]) : -1;
  }
  int reads = 0;

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// CR, LF and CR LF each end one line, so "\r\n\n" is two lines, and so is "\n\r", because a CR
// after an LF starts a new line end. Text without a line end is never returned: "last" is dropped
// and the error comes instead. The explicit length 4 is needed to get the NUL into the string.
TEST(LineEditRedirected, LinesThenEndOfInput) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;  // then "Input past end of file"
  };
  const std::vector<Case> cases = {
      {"12\r34\n56\r\n78\n", {"12", "34", "56", "78"}},
      {"\r\r", {"", ""}},
      {"\r\n\n", {"", ""}},
      {"\n\r", {"", ""}},
      {"ab\bc\n", {"ac"}},
      {"ab\x7f\n", {"a"}},
      {"\bab\n", {"ab"}},
      {"abc\x1bxy\n", {"xy"}},
      {"a\tb\n", {"a       b"}},
      {std::string("a\0b\n", 4), {"ab"}},     // NUL is skipped
      {"\x03\x02\x0b\n", {"\x03\x02\x0b"}},  // control codes are characters
      {"5\r\nlast", {"5"}},                   // a last line without its line end
      {"", {}},
  };
  for (const Case& t : cases) {
    StringBytes bytes(t.input);
    // One key source serves all lines of a case, because it must remember a CR from one
    // edit_line() call to skip an LF at the start of the next.
    RedirectedKeys keys(bytes);
    for (const std::string& line : t.lines) {
      EXPECT_EQ(edit_line(keys, nullptr), line) << testing::PrintToString(t.input);
    }
    try {
      edit_line(keys, nullptr);
      ADD_FAILURE() << "no end of input for " << testing::PrintToString(t.input);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, static_cast<int>(Err::kInputPastEndOfFile));
    }
  }
}

// After the CR the line must be returned at once; waiting to see whether an LF follows could block
// when the input comes slowly. So 4 bytes are read for "abc\r", and the LF is read with the second
// line: 4 + 1 + 4 = 9.
TEST(LineEditRedirected, CrReadsNoFurtherByte) {
  StringBytes bytes("abc\r\ndef\r");
  RedirectedKeys keys(bytes);
  EXPECT_EQ(edit_line(keys, nullptr), "abc");
  EXPECT_EQ(bytes.reads, 4);
  EXPECT_EQ(edit_line(keys, nullptr), "def");
  EXPECT_EQ(bytes.reads, 9);
}

// The screen shows the edited result and not the raw bytes: the backspace takes the "d" away
// before "c" is typed in its place.
TEST(LineEditRedirected, ShownAsTyped) {
  Screen screen(nullptr);
  write(screen, "x? ");
  StringBytes bytes("abd\bc\n");
  RedirectedKeys keys(bytes);
  EXPECT_EQ(edit_line(keys, &screen), "abc");
  EXPECT_EQ(screen.row_trimmed(1), "x? abc");
}

}  // namespace
}  // namespace nomen
