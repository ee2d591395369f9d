// The line editor: how one answer is typed and edited.
//
// Three pieces. LineState and apply() are the editing itself: a key changes
// the text, the cursor and the mode, and nothing else. LineView draws that
// state onto the screen model where the prompt left the cursor, wrapping
// past column 80 and scrolling the print area like any printed text.
// edit_line() joins them over a KeySource until Enter or a break.
//
// Keys (see keys.h for the bytes that make them):
//   character  overwrite mode: replaces the character under the cursor, or
//              extends the line at its end; insert mode: inserts it
//   Enter      ends editing; the whole line is taken
//   Backspace  deletes left of the cursor; at the start of the line, the
//              character under the cursor
//   Del        deletes under the cursor; nothing at the end
//   Esc        erases the line          Ctrl+End  erases to the end
//   Home, End  to the start / end       Left      one left, not past 0
//   Right      one right; at the end it types a blank
//   Ctrl+Left  to the first character of the word before the cursor
//   Ctrl+Right to the first character of the next word, or to the end
//   Ins        switches overwrite / insert mode
//   Tab        types blanks up to the next position that is a multiple of 8
//              (at least one): at 3 five blanks, at 8 eight
//   Ctrl+C     cursor to the end of the line, then break
//   Ctrl+Break break where the cursor stands
//   Ctrl+T     shows or hides the function-key labels on line 25
//   F1..F12, Ctrl+J: nothing; any other key: the bell
// A word is a run of the letters A..Z, a..z and the digits 0..9.
//
// Enter, Esc, Ctrl+End, Home, End, Left, Right, Ctrl+Left, Ctrl+Right,
// Ctrl+C and Ctrl+J go back to overwrite mode; the other keys keep the mode.
// A key that would make the line longer than 255 characters (a character at
// the end or in insert mode, Tab, Right at the end) is refused with the bell
// and changes nothing.
#pragma once

#include <cstddef>

#include "console/keys.h"
#include "console/screen.h"
#include "console/text.h"

namespace nomen {

// Longest input line.
inline constexpr std::size_t kMaxLineLength = 255;

// Everything the editor knows about the line being typed.
struct LineState {
  Text text;               // the line: 0..255 codes, never code 0
  std::size_t cursor = 0;  // 0..text.size(); text.size() is after the last
  bool insert = false;     // insert mode; overwrite mode when false
};

// What a key did, beyond the state.
enum class Outcome {
  kContinue,     // go on editing
  kEnter,        // the line is done
  kBreak,        // a break ends the input
  kBell,         // refused or without function: sound the bell
  kLabelToggle,  // show or hide the function-key labels
};

struct EditResult {
  static constexpr std::size_t kUnchanged = static_cast<std::size_t>(-1);

  Outcome outcome = Outcome::kContinue;
  // First position of the text that changed; everything after it may have
  // moved. kUnchanged when the text is as it was.
  std::size_t changed_from = kUnchanged;
};

// Applies one key to the state.
EditResult apply(LineState& state, KeyEvent key);

// Draws a line being edited onto a screen model. The line starts where the
// screen's cursor stands when the view is made, and follows it when the
// print area scrolls. A null screen shows nothing.
class LineView {
 public:
  explicit LineView(Screen* screen);

  // Redraws the text from position changed_from to its end (nothing when
  // kUnchanged), blanks the cells the text no longer reaches, and puts the
  // screen's cursor at the state's cursor.
  void show(const LineState& state, std::size_t changed_from);
  // Puts the screen's cursor before position pos of a line of length
  // characters. After a last character in column 80 that is column 81.
  void move_cursor(std::size_t pos, std::size_t length);

 private:
  // Screen line of an offset from column 1 of the start line.
  int line_of(std::size_t offset) const;
  void put(std::size_t pos, std::uint8_t ch);

  Screen* screen_;
  int start_line_ = 1;          // screen line of the start, before any scroll
  std::size_t start_col_ = 0;   // columns before position 0 (0..80)
  long start_scrolls_ = 0;      // the screen's scroll count at the start
  std::size_t shown_ = 0;       // characters of the line on the screen now
};

// The function-key label line that Ctrl+T shows on line 25.
Text function_key_labels();

// Reads one input line from keys, showing it on echo (may be null), until
// Enter; returns the line. The caller writes the line end. Throws
// BreakRequested on a break; whatever keys.next() throws passes through.
Text edit_line(KeySource& keys, Screen* echo);

}  // namespace nomen
