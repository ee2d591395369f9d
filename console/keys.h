// Keys of the line editor, and the one place that turns terminal bytes into
// them.
//
// The keyboard's raw bytes end here: the terminal hands them on
// (Terminal::read_keyboard, through keyboard_input.cpp) to KeyDecoder, and
// the editor and the keyboard watch deal in KeyEvents only. KeyDecoder
// reads what an xterm-style terminal sends:
//
//   bytes                              key
//   0x20..0x7e                         that character
//   UTF-8 of a code page 437 character its code 128..255 (U+00C7 -> 128);
//                                      any other character: Bell
//   NUL (Ctrl+2, Ctrl+@)               character 254
//   ^A ^D ^O ^P ^Q ^S ^V..^Z           that control code as a character
//   ^B ^F                              CtrlLeft, CtrlRight
//   ^C                                 Break
//   ^E                                 CtrlEnd
//   ^H, DEL 0x7f                       Backspace
//   ^I                                 Tab
//   ^J (LF)                            LineFeed
//   ^K ^N                              Home, End
//   ^M (CR)                            Enter
//   ^R                                 Ins
//   ^T                                 LabelToggle
//   ^U                                 Esc
//   ^\ ^]                              Right, Left
//   ^G ^L ^^ ^_                        Bell
//   ESC, then no byte within the wait  Esc
//   ESC and a character (Alt+key)      Bell
//   CSI/SS3 C D H F, CSI 1~ 7~ 4~ 8~   Right, Left, Home, End
//   CSI 2~, CSI 3~                     Ins, Del
//   CSI 1;5D, 1;5C, 1;5F               CtrlLeft, CtrlRight, CtrlEnd
//   SS3 P..S, CSI 11~..24~, CSI [A..E  Ignored (F1..F12, any modifiers)
//   CSI Z (Shift+Tab)                  character 254
//   CSI A B (Up, Down), 5~ 6~ (PgUp/Dn) Bell
//   SS3 M, SS3 j..y (keypad)           Enter, the keypad's character
//   CSI code;mods u (kitty protocol)   as the key it reports: CSI 99;5u
//                                      (Ctrl+C) Break, CSI 27u Esc,
//                                      Pause with Ctrl CtrlBreak, Pause
//                                      alone and Num Lock with Ctrl Hold,
//                                      Print Screen with Ctrl PrinterEcho;
//                                      release events, Shift, Ctrl, Alt and
//                                      the lock keys give nothing
//   CSI 27;mods;code~ (modifyOtherKeys) as CSI code;mods u
//   CSI ? ... (terminal replies)       nothing
//   any other sequence                 Bell
//
// Modifiers are m = 1 + (1 Shift, 2 Alt, 4 Ctrl, ...). Shift does not
// change a cursor key; Alt makes any key Bell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nomen {

enum class Key {
  kChar,         // a character to enter: code ch, 1..255
  kEnter,        // ends the line
  kBackspace,    // deletes left of the cursor
  kDel,          // deletes under the cursor
  kEsc,          // erases the line
  kCtrlEnd,      // erases to the end of the line
  kHome,
  kEnd,
  kLeft,
  kRight,
  kCtrlLeft,     // to the word before
  kCtrlRight,    // to the next word
  kIns,          // switches overwrite and insert mode
  kTab,
  kBreak,        // Ctrl+C: break after the cursor goes to the end of the line
  kCtrlBreak,    // Ctrl+Break: a break request
  kLabelToggle,  // Ctrl+T: shows or hides the function-key labels
  kLineFeed,     // Ctrl+J: ignored, but back to overwrite mode
  kIgnored,      // F1..F12: nothing happens
  kBell,         // a key without function: only the bell
  kHold,         // Ctrl+NumLock (or Pause): a hold request
  kPrinterEcho,  // Ctrl+PrtSc: switches the printer echo
};

struct KeyEvent {
  Key key = Key::kBell;
  std::uint8_t ch = 0;  // the code of a Key::kChar, 1..255
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Thrown by the line editor when a break ends the input.
struct BreakRequested {};

// Where the line editor takes its keys from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; waits for one. May throw (end of a redirected input).
  virtual KeyEvent next() = 0;
  // Told when the editor switches between overwrite and insert mode, so a
  // terminal can change the cursor shape.
  virtual void insert_mode(bool /*on*/) {}
};

// Turns terminal bytes into key events, one byte at a time. A sequence that
// has started (ESC, CSI, SS3, a UTF-8 lead byte) is held until its last
// byte; when no byte arrives within a short wait the caller says so with
// timeout(), which turns a lone ESC into Esc and a broken sequence into Bell.
//
//     feed("\x1b")  -> {}        pending() -> true
//     timeout()     -> {Esc}
//     feed("\x1b[1;5D") -> {CtrlLeft}
//     feed("\xc3\xa9")  -> {Char 130}  (U+00E9 is code 130)
class KeyDecoder {
 public:
  // The events that byte completes (usually none or one).
  std::vector<KeyEvent> feed(std::uint8_t byte);
  // The events that all of bytes complete.
  std::vector<KeyEvent> feed(std::string_view bytes);
  // No further byte came within the wait: ends what is pending.
  std::vector<KeyEvent> timeout();
  // Whether a sequence has started and waits for more bytes.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kSequence, kUtf8 };

  void step(std::uint8_t byte, std::vector<KeyEvent>& out);
  void ground(std::uint8_t byte, std::vector<KeyEvent>& out);
  void emit(KeyEvent e, std::vector<KeyEvent>& out);
  void finish_sequence(std::uint8_t final_byte, std::vector<KeyEvent>& out);

  State state_ = State::kGround;
  bool ss3_ = false;     // the sequence began with ESC O, not ESC [
  bool alt_ = false;     // an ESC came before this key: Alt was held
  std::string buffer_;   // parameter bytes of a sequence, or a UTF-8 character
  int utf8_left_ = 0;    // continuation bytes still wanted
};

}  // namespace nomen
