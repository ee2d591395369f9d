// The keyboard watch: every key press passes it before it reaches the
// normal keyboard input. It records break, hold and printer-echo requests
// and keeps its own held state; the statement check acts on the requests.
//
//     key                       not held                     held
//     Ctrl+Break                break request, consumed      ends the hold, consumed
//     Ctrl+NumLock              hold request, consumed       consumed
//     Ctrl+Alt+Break/NumLock    consumed                     consumed
//     Ctrl+PrtSc                echo request, passed on      echo request, ends the hold, consumed
//     Ctrl, Shift alone         passed on                    passed on
//     Alt, Ins, the lock keys   passed on                    consumed
//     any other key             passed on                    ends the hold, consumed
#pragma once

namespace nomen {

// How the watch sorts a key press.
enum class WatchKey {
  kCtrlBreak,
  kCtrlNumLock,
  kCtrlAltBreak,    // Ctrl+Alt+Break and Ctrl+Alt+NumLock
  kCtrlPrtSc,
  kShiftOrCtrl,     // a modifier key pressed alone
  kLockOrIns,       // Alt, Ins, Caps Lock, Num Lock, Scroll Lock
  kOther,
};

class KeyboardWatch {
 public:
  // Sees one key press; true when it goes on to the normal keyboard input.
  bool on_key(WatchKey k);
  // A break from outside the keyboard (SIGINT) acts as Ctrl+Break.
  void on_interrupt() { on_key(WatchKey::kCtrlBreak); }

  // Takes (and clears) a pending request.
  bool take_echo_request() { return take(echo_request_); }
  bool take_hold_request() { return take(hold_request_); }
  bool take_break_request() { return take(break_request_); }
  // The statement check starts the hold it was asked for.
  void hold() { held_ = true; }
  bool held() const { return held_; }
  // Drops every request (at the end of the run).
  void clear() { echo_request_ = hold_request_ = break_request_ = held_ = false; }

 private:
  static bool take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }

  bool break_request_ = false;
  bool hold_request_ = false;
  bool echo_request_ = false;
  bool held_ = false;
};

}  // namespace nomen
