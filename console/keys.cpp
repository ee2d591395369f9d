#include "console/keys.h"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "console/cp437.h"

namespace nomen {
namespace {

constexpr std::uint8_t kEsc = 0x1b;
// A sequence longer than this is garbage, not a key.
constexpr std::size_t kMaxSequence = 32;

constexpr KeyEvent key(Key k) { return {k, 0}; }
constexpr KeyEvent chr(std::uint8_t c) { return {Key::kChar, c}; }

// What the control codes 0..31 do as keys.
constexpr std::array<KeyEvent, 32> kControlKeys = {
    chr(254),               // NUL: Ctrl+2 enters code 254
    chr(1),                 // ^A
    key(Key::kCtrlLeft),    // ^B
    key(Key::kBreak),       // ^C
    chr(4),                 // ^D
    key(Key::kCtrlEnd),     // ^E
    key(Key::kCtrlRight),   // ^F
    key(Key::kBell),        // ^G
    key(Key::kBackspace),   // ^H
    key(Key::kTab),         // ^I
    key(Key::kLineFeed),    // ^J
    key(Key::kHome),        // ^K
    key(Key::kBell),        // ^L
    key(Key::kEnter),       // ^M
    key(Key::kEnd),         // ^N
    chr(15),                // ^O
    chr(16),                // ^P
    chr(17),                // ^Q
    key(Key::kIns),         // ^R
    chr(19),                // ^S
    key(Key::kLabelToggle),  // ^T
    key(Key::kEsc),         // ^U
    chr(22), chr(23), chr(24), chr(25), chr(26),  // ^V..^Z
    key(Key::kEsc),         // ^[ (reached only from a kitty report)
    key(Key::kRight),       // ^\ (Ctrl+Backslash)
    key(Key::kLeft),        // ^] (Ctrl+Right bracket)
    key(Key::kBell),        // ^^
    key(Key::kBell),        // ^_
};

// The key of one byte below 0x80 (the Ground state minus ESC).
KeyEvent byte_key(std::uint8_t b) {
  if (b < 0x20) return kControlKeys[b];
  if (b == 0x7f) return key(Key::kBackspace);
  return chr(b);
}

// The key of a typed character: ASCII as its byte, anything else by its
// code page 437 code, which must lie in 128..255.
KeyEvent typed(char32_t cp) {
  if (cp < 0x80) return byte_key(static_cast<std::uint8_t>(cp));
  const int code = cp437_code(cp);
  return code >= 128 ? chr(static_cast<std::uint8_t>(code)) : key(Key::kBell);
}

// Modifier bits, from the m of a sequence (m = 1 + bits).
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;
// Super, Hyper, Meta; the Caps Lock and Num Lock bits (64, 128) count for
// nothing.
constexpr unsigned kOther = 8 | 16 | 32;

// Parameters of a sequence: fields split by ';', each split by ':'.
// Missing values read as 0.
struct Params {
  std::vector<std::vector<unsigned long>> fields;

  explicit Params(std::string_view s) {
    fields.emplace_back(1, 0);
    for (char c : s) {
      if (c == ';') {
        fields.emplace_back(1, 0);
      } else if (c == ':') {
        fields.back().push_back(0);
      } else if (c >= '0' && c <= '9' && fields.back().back() < 10000000) {
        fields.back().back() = fields.back().back() * 10 + static_cast<unsigned>(c - '0');
      }
    }
  }
  unsigned long at(std::size_t field, std::size_t sub = 0) const {
    return field < fields.size() && sub < fields[field].size() ? fields[field][sub] : 0;
  }
  // The modifier bits of field 1.
  unsigned mods() const {
    const unsigned long m = at(1);
    return m > 1 ? static_cast<unsigned>(m - 1) : 0;
  }
  // Kitty event type: 1 press, 2 repeat, 3 release.
  bool release() const { return at(1, 1) == 3; }
};

// A cursor key: plain, or with Ctrl; Alt (or Super...) makes it Bell.
KeyEvent cursor_key(Key plain, Key with_ctrl, unsigned mods) {
  if (mods & (kAlt | kOther)) return key(Key::kBell);
  return key(mods & kCtrl ? with_ctrl : plain);
}

// CSI n ~ keys (and the modifyOtherKeys form is handled by the caller).
KeyEvent tilde_key(unsigned long n, unsigned mods) {
  switch (n) {
    case 1: case 7: return cursor_key(Key::kHome, Key::kBell, mods);
    case 4: case 8: return cursor_key(Key::kEnd, Key::kCtrlEnd, mods);
    case 2: return cursor_key(Key::kIns, Key::kBell, mods);
    case 3: return cursor_key(Key::kDel, Key::kBell, mods);
    // F1..F12; 25..34 are shifted function keys on some terminals.
    case 11: case 12: case 13: case 14: case 15: case 17: case 18: case 19:
    case 20: case 21: case 23: case 24: case 25: case 26: case 28: case 29:
    case 31: case 32: case 33: case 34:
      return key(Key::kIgnored);
    default: return key(Key::kBell);
  }
}

// The lock and system keys by their kitty code: the key alone (or with
// Alt), with Ctrl, and with Ctrl+Alt; none where the press gives no event.
struct SystemKey {
  unsigned long code;
  std::optional<Key> alone, ctrl, ctrl_alt;
};
constexpr SystemKey kSystemKeys[] = {
    {57358, {}, {}, {}},                                          // Caps Lock
    {57359, {}, {}, {}},                                          // Scroll Lock
    {57360, {}, Key::kHold, {}},                                  // Num Lock
    {57361, Key::kIgnored, Key::kPrinterEcho, Key::kPrinterEcho},  // Print Screen
    {57362, Key::kHold, Key::kCtrlBreak, {}},                     // Pause: with Ctrl, Ctrl+Break
};

// Keypad keys, from KP_0 (57399) on: their character; from KP_LEFT (57417)
// on: a cursor key (plain, with Ctrl).
constexpr std::string_view kKeypadChars = "0123456789./*-+\r=,";
constexpr std::pair<Key, Key> kKeypadMoves[] = {
    {Key::kLeft, Key::kCtrlLeft}, {Key::kRight, Key::kCtrlRight}, {Key::kBell, Key::kBell},
    {Key::kBell, Key::kBell},     {Key::kBell, Key::kBell},       {Key::kBell, Key::kBell},
    {Key::kHome, Key::kBell},     {Key::kEnd, Key::kCtrlEnd},     {Key::kIns, Key::kBell},
    {Key::kDel, Key::kBell}};

// Ctrl with a character other than a letter: the control code it makes, as
// a legacy terminal would send it; Bell for any other.
constexpr std::pair<char32_t, KeyEvent> kCtrlCharacters[] = {
    {'2', kControlKeys[0]},       {'@', kControlKeys[0]},       {'[', key(Key::kEsc)},
    {27, key(Key::kEsc)},         {'\\', kControlKeys[28]},      {']', kControlKeys[29]},
    {'\r', key(Key::kLineFeed)},  // Ctrl+Enter is Ctrl+J
    {8, key(Key::kBackspace)},    {127, key(Key::kBackspace)},  {' ', chr(' ')}};

// The key the kitty protocol reports as code;mods u; none for a press that
// gives no event (Shift, Ctrl, Alt, the lock keys).
std::optional<KeyEvent> kitty_key(const Params& p) {
  const unsigned long code = p.at(0);
  const unsigned mods = p.mods();
  const bool ctrl = mods & kCtrl, alt = mods & kAlt;

  for (const SystemKey& k : kSystemKeys) {
    if (k.code != code) continue;
    const std::optional<Key> got = ctrl ? (alt ? k.ctrl_alt : k.ctrl) : k.alone;
    if (!got) return std::nullopt;
    return key(*got);
  }
  if (code >= 57441 && code <= 57454) return std::nullopt;       // Shift, Ctrl, Alt, ...
  if (code >= 57376 && code <= 57398) return key(Key::kIgnored);  // F13..F35
  if (code >= 57417 && code < 57417 + std::size(kKeypadMoves)) {
    const auto [plain, with_ctrl] = kKeypadMoves[code - 57417];
    return cursor_key(plain, with_ctrl, mods);
  }
  char32_t cp = static_cast<char32_t>(code);
  if (code >= 57399 && code < 57399 + kKeypadChars.size()) cp = kKeypadChars[code - 57399];
  if (cp >= 0xE000 && cp <= 0xF8FF) return key(Key::kBell);  // any other functional key

  if (alt || (mods & kOther)) return key(Key::kBell);
  if (ctrl) {
    if (cp >= 'a' && cp <= 'z') return kControlKeys[cp - 'a' + 1];
    for (const auto& [c, k] : kCtrlCharacters) {
      if (c == cp) return k;
    }
    return key(Key::kBell);
  }
  if (cp == '\t' && (mods & kShift)) return chr(254);
  // With Shift, the shifted key: the reported text, the shifted alternate,
  // or the capital of a letter.
  if (mods & kShift) {
    if (p.at(2) != 0) {
      cp = static_cast<char32_t>(p.at(2));
    } else if (p.at(0, 1) != 0) {
      cp = static_cast<char32_t>(p.at(0, 1));
    } else if (cp >= 'a' && cp <= 'z') {
      cp -= 'a' - 'A';
    }
  }
  return typed(cp);
}

}  // namespace

std::vector<KeyEvent> KeyDecoder::feed(std::uint8_t byte) {
  std::vector<KeyEvent> out;
  step(byte, out);
  return out;
}

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes) {
  std::vector<KeyEvent> out;
  for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
  return out;
}

std::vector<KeyEvent> KeyDecoder::timeout() {
  std::vector<KeyEvent> out;
  if (state_ == State::kEscape) {
    state_ = State::kGround;
    emit(key(Key::kEsc), out);
  } else if (state_ != State::kGround) {
    // ESC [ or ESC O alone is Alt with that key; anything else is broken.
    state_ = State::kGround;
    emit(key(Key::kBell), out);
  }
  return out;
}

void KeyDecoder::emit(KeyEvent e, std::vector<KeyEvent>& out) {
  out.push_back(alt_ ? key(Key::kBell) : e);
  alt_ = false;
}

void KeyDecoder::step(std::uint8_t b, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::kGround:
      ground(b, out);
      return;
    case State::kEscape:
      if (b == '[' || b == 'O') {
        state_ = State::kSequence;
        ss3_ = b == 'O';
        buffer_.clear();
        return;
      }
      if (b == kEsc) {  // Esc typed twice: the first is a key of its own
        emit(key(Key::kEsc), out);
        return;
      }
      // ESC before a key is how terminals send Alt with it.
      state_ = State::kGround;
      alt_ = true;
      ground(b, out);
      return;
    case State::kSequence:
      if (b >= 0x40 && b <= 0x7e && !(b == '[' && buffer_.empty() && !ss3_)) {
        state_ = State::kGround;
        finish_sequence(b, out);
        return;
      }
      // Parameter and intermediate bytes, and the second '[' of the Linux
      // console's function keys.
      if (b >= 0x20 && b <= 0x7e && buffer_.size() < kMaxSequence) {
        buffer_ += static_cast<char>(b);
        return;
      }
      state_ = State::kGround;
      emit(key(Key::kBell), out);
      step(b, out);
      return;
    case State::kUtf8:
      if ((b & 0xC0) == 0x80) {
        buffer_ += static_cast<char>(b);
        if (--utf8_left_ > 0) return;
        state_ = State::kGround;
        const auto u = [&](std::size_t i) { return static_cast<char32_t>(buffer_[i] & 0x3F); };
        const auto lead = static_cast<std::uint8_t>(buffer_[0]);
        char32_t cp = 0;
        if (buffer_.size() == 2) cp = (lead & 0x1F) << 6 | u(1);
        if (buffer_.size() == 3) cp = (lead & 0x0F) << 12 | u(1) << 6 | u(2);
        if (buffer_.size() == 4) cp = (lead & 0x07) << 18 | u(1) << 12 | u(2) << 6 | u(3);
        emit(typed(cp), out);
        return;
      }
      state_ = State::kGround;
      emit(key(Key::kBell), out);
      step(b, out);
      return;
  }
}

void KeyDecoder::ground(std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b == kEsc) {
    // An Alt that came before ESC is dropped with it.
    alt_ = false;
    state_ = State::kEscape;
    return;
  }
  if (b < 0x80) {
    emit(byte_key(b), out);
    return;
  }
  utf8_left_ = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
  if (utf8_left_ == 0) {  // a continuation byte or an invalid lead
    emit(key(Key::kBell), out);
    return;
  }
  buffer_.assign(1, static_cast<char>(b));
  state_ = State::kUtf8;
}

void KeyDecoder::finish_sequence(std::uint8_t f, std::vector<KeyEvent>& out) {
  if (!buffer_.empty() && (buffer_[0] == '?' || buffer_[0] == '>' || buffer_[0] == '<' ||
                           buffer_[0] == '=')) {
    return;  // a terminal's reply to a query, not a key
  }
  if (buffer_ == "[") {  // Linux console F1..F5: CSI [ A..E
    emit(key(Key::kIgnored), out);
    return;
  }
  const Params p(buffer_);
  if (p.release()) return;
  const unsigned mods = p.mods();

  if (ss3_) {
    // Application keypad: SS3 M is Enter, SS3 j..y its characters.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    if (f == 'M') return emit(key(Key::kEnter), out);
    if (f >= 'j' && f <= 'y') return emit(chr(static_cast<std::uint8_t>(kKeypad[f - 'j'])), out);
  }
  KeyEvent e = key(Key::kBell);
  switch (f) {
    case 'C': e = cursor_key(Key::kRight, Key::kCtrlRight, mods); break;
    case 'D': e = cursor_key(Key::kLeft, Key::kCtrlLeft, mods); break;
    case 'H': e = cursor_key(Key::kHome, Key::kBell, mods); break;
    case 'F': e = cursor_key(Key::kEnd, Key::kCtrlEnd, mods); break;
    case 'P': case 'Q': case 'R': case 'S': e = key(Key::kIgnored); break;  // F1..F4
    case 'Z': e = ss3_ ? key(Key::kBell) : chr(254); break;                  // Shift+Tab
    case 'u':
      if (const auto k = kitty_key(p)) {
        e = *k;
      } else {
        return;
      }
      break;
    case '~':
      if (p.at(0) == 27 && p.fields.size() >= 3) {  // CSI 27;mods;code~
        const Params q(std::to_string(p.at(2)) + ";" + std::to_string(p.at(1)));
        const auto k = kitty_key(q);
        if (!k) return;
        e = *k;
      } else {
        e = tilde_key(p.at(0), mods);
      }
      break;
    default: break;  // Up, Down and everything unknown
  }
  emit(e, out);
}

}  // namespace nomen
