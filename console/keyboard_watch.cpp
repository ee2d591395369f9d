/*
 * Decides on the held state first, then on the key; requests are only flags, which stay set until
 * taken or cleared.
 */
#include "console/keyboard_watch.h"

namespace nomen {

bool KeyboardWatch::on_key(WatchKey k) {
  if (held_) {
    switch (k) {
      case WatchKey::kCtrlBreak:
        // No break request is set here, so stopping a held run takes a second Ctrl+Break.
        held_ = false;
        return false;
      case WatchKey::kCtrlPrtSc:
        echo_request_ = true;
        held_ = false;
        return false;
      case WatchKey::kShiftOrCtrl:
        return true;
      case WatchKey::kCtrlNumLock:
      case WatchKey::kCtrlAltBreak:
      case WatchKey::kLockOrIns:
        return false;
      case WatchKey::kOther:
        held_ = false;
        return false;
    }
    return false;
  }
  switch (k) {
    case WatchKey::kCtrlBreak:
      break_request_ = true;
      return false;
    case WatchKey::kCtrlNumLock:
      // held_ stays false until hold() is called, so keys arriving before that still follow the
      // second switch.
      hold_request_ = true;
      return false;
    case WatchKey::kCtrlAltBreak:
      return false;
    case WatchKey::kCtrlPrtSc:
      echo_request_ = true;
      return true;
    case WatchKey::kShiftOrCtrl:
    case WatchKey::kLockOrIns:
    case WatchKey::kOther:
      return true;
  }
  return true;
}

}  // namespace nomen
