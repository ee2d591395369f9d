#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"

namespace nomen {
namespace {

KeyEvent k(Key key) { return {key, 0}; }
KeyEvent c(int ch) { return {Key::kChar, static_cast<std::uint8_t>(ch)}; }

// Feeds the bytes one at a time, then says that nothing more came.
std::vector<KeyEvent> decode(std::string_view bytes) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  for (char b : bytes) {
    for (KeyEvent e : d.feed(static_cast<std::uint8_t>(b))) out.push_back(e);
  }
  for (KeyEvent e : d.timeout()) out.push_back(e);
  EXPECT_FALSE(d.pending());
  return out;
}

std::string show(const std::vector<KeyEvent>& events) {
  std::string s;
  for (KeyEvent e : events) {
    s.append("{").append(std::to_string(static_cast<int>(e.key))).append(",");
    s.append(std::to_string(e.ch)).append("}");
  }
  return s;
}

struct Case {
  std::string bytes;
  std::vector<KeyEvent> keys;
};

void check(const std::vector<Case>& cases) {
  for (const Case& t : cases) {
    EXPECT_EQ(show(decode(t.bytes)), show(t.keys)) << "bytes: " << testing::PrintToString(t.bytes);
  }
}

TEST(KeyDecoder, ControlCodes) {
  check({
      {std::string(1, '\0'), {c(254)}},  // Ctrl+2
      {"\x01\x04\x0f\x10\x11\x13", {c(1), c(4), c(15), c(16), c(17), c(19)}},
      {"\x16\x17\x18\x19\x1a", {c(22), c(23), c(24), c(25), c(26)}},
      {"\x02\x06", {k(Key::kCtrlLeft), k(Key::kCtrlRight)}},
      {"\x03", {k(Key::kBreak)}},
      {"\x05", {k(Key::kCtrlEnd)}},
      {"\x08\x7f", {k(Key::kBackspace), k(Key::kBackspace)}},
      {"\t", {k(Key::kTab)}},
      {"\n", {k(Key::kLineFeed)}},
      {"\r", {k(Key::kEnter)}},
      {"\x0b\x0e", {k(Key::kHome), k(Key::kEnd)}},
      {"\x12", {k(Key::kIns)}},
      {"\x14", {k(Key::kLabelToggle)}},
      {"\x15", {k(Key::kEsc)}},
      {"\x1c\x1d", {k(Key::kRight), k(Key::kLeft)}},
      {"\x07\x0c\x1e\x1f", {k(Key::kBell), k(Key::kBell), k(Key::kBell), k(Key::kBell)}},
      {" a~", {c(' '), c('a'), c('~')}},
  });
}

TEST(KeyDecoder, LegacySequences) {
  check({
      {"\x1b[D", {k(Key::kLeft)}},
      {"\x1bOC", {k(Key::kRight)}},  // application cursor mode
      {"\x1b[H", {k(Key::kHome)}},
      {"\x1bOH", {k(Key::kHome)}},
      {"\x1b[1~", {k(Key::kHome)}},
      {"\x1b[7~", {k(Key::kHome)}},
      {"\x1b[F", {k(Key::kEnd)}},
      {"\x1b[4~", {k(Key::kEnd)}},
      {"\x1b[8~", {k(Key::kEnd)}},
      {"\x1b[2~", {k(Key::kIns)}},
      {"\x1b[3~", {k(Key::kDel)}},
      {"\x1b[1;5D", {k(Key::kCtrlLeft)}},
      {"\x1b[1;5C", {k(Key::kCtrlRight)}},
      {"\x1b[1;5F", {k(Key::kCtrlEnd)}},
      {"\x1b[1;2D", {k(Key::kLeft)}},   // Shift does not change a cursor key
      {"\x1b[1;3D", {k(Key::kBell)}},   // Alt+Left
      {"\x1b[1;5H", {k(Key::kBell)}},   // Ctrl+Home has no function
      {"\x1b[A\x1b[B", {k(Key::kBell), k(Key::kBell)}},
      {"\x1b[5~\x1b[6~", {k(Key::kBell), k(Key::kBell)}},
      {"\x1b[Z", {c(254)}},  // Shift+Tab
      {"\x1bOP\x1bOS", {k(Key::kIgnored), k(Key::kIgnored)}},
      {"\x1b[1;2P", {k(Key::kIgnored)}},
      {"\x1b[15~\x1b[24~", {k(Key::kIgnored), k(Key::kIgnored)}},
      {"\x1b[11~", {k(Key::kIgnored)}},
      {"\x1b[[A", {k(Key::kIgnored)}},  // Linux console F1
      {"\x1bOM", {k(Key::kEnter)}},     // keypad Enter
      {"\x1bOq", {c('1')}},            // keypad 1
      {"\x1b[99X", {k(Key::kBell)}},    // unknown sequence
      {"\x1b[Dx\x1b[C", {k(Key::kLeft), c('x'), k(Key::kRight)}},
  });
}

TEST(KeyDecoder, EscapeAndBrokenSequences) {
  check({
      {"\x1b", {k(Key::kEsc)}},                   // lone Esc, told by the wait
      {"\x1b\x1b", {k(Key::kEsc), k(Key::kEsc)}},  // Esc twice
      {"\x1b\x1b[D", {k(Key::kEsc), k(Key::kLeft)}},
      {"\x1b" "a", {k(Key::kBell)}},              // Alt+a
      {"\x1b\xc3\xa9", {k(Key::kBell)}},          // Alt+é
      {"\x1b[", {k(Key::kBell)}},                 // Alt+[ or a cut sequence
      {"\x1bO", {k(Key::kBell)}},
      {"\x1b[1;5", {k(Key::kBell)}},
      {"\x1b[1\r", {k(Key::kBell), k(Key::kEnter)}},  // the breaking byte counts
      {"\x1b[?1u", {}},                             // the terminal's replies
      {"\x1b[?62;22c", {}},
  });
}

TEST(KeyDecoder, LoneEscNeedsTheTimeout) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(0x1b).empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(show(d.timeout()), show({k(Key::kEsc)}));
  EXPECT_TRUE(d.timeout().empty());  // nothing pending: nothing to end

  // A complete sequence is a key at once, without waiting.
  EXPECT_EQ(show(d.feed("\x1b[D")), show({k(Key::kLeft)}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  check({
      {"\xc3\x87", {c(128)}},                // Ç
      {"\xc3\xa9", {c(130)}},                // é
      {"\xe2\x94\x9c", {c(195)}},            // ├
      {"\xe2\x96\xa0", {c(254)}},            // ■
      {"\xc2\xa0", {c(255)}},                // no-break space
      {"\xce\xb1\xc3\x9f", {c(224), c(225)}},  // αß
      {"\xe2\x82\xac", {k(Key::kBell)}},      // € is not in the set
      {"\xe2\x98\xba", {k(Key::kBell)}},      // ☺ is code 1, no character key
      {"\xf0\x9f\x98\x80", {k(Key::kBell)}},  // an emoji
      {"\x80", {k(Key::kBell)}},              // stray continuation byte
      {"\xff", {k(Key::kBell)}},
      {"\xc3", {k(Key::kBell)}},              // cut off by the wait
      {"\xc3" "a", {k(Key::kBell), c('a')}},
  });
}

TEST(KeyDecoder, KittyReports) {
  check({
      {"\x1b[99;5u", {k(Key::kBreak)}},          // Ctrl+C
      {"\x1b[27u", {k(Key::kEsc)}},
      {"\x1b[13u\x1b[9u\x1b[127u", {k(Key::kEnter), k(Key::kTab), k(Key::kBackspace)}},
      {"\x1b[9;2u", {c(254)}},                  // Shift+Tab
      {"\x1b[13;5u", {k(Key::kLineFeed)}},       // Ctrl+Enter is Ctrl+J
      {"\x1b[97;5u\x1b[100;5u", {c(1), c(4)}},  // Ctrl+A, Ctrl+D
      {"\x1b[97;6u", {c(1)}},                   // Ctrl+Shift+A
      {"\x1b[107;5u\x1b[110;5u", {k(Key::kHome), k(Key::kEnd)}},
      {"\x1b[116;5u", {k(Key::kLabelToggle)}},
      {"\x1b[117;5u", {k(Key::kEsc)}},
      {"\x1b[92;5u\x1b[93;5u", {k(Key::kRight), k(Key::kLeft)}},
      {"\x1b[50;5u", {c(254)}},                 // Ctrl+2
      {"\x1b[106;5u", {k(Key::kLineFeed)}},      // Ctrl+J
      {"\x1b[97;3u", {k(Key::kBell)}},           // Alt+a
      {"\x1b[49;5u", {k(Key::kBell)}},           // Ctrl+1
      {"\x1b[97;2u", {c('A')}},
      {"\x1b[49:33;2u", {c('!')}},              // shifted alternate key
      {"\x1b[97u", {c('a')}},
      {"\x1b[233u", {c(130)}},                  // é by code point
      {"\x1b[57362;5u", {k(Key::kCtrlBreak)}},   // Ctrl+Pause
      {"\x1b[57362u", {k(Key::kHold)}},          // Pause
      {"\x1b[57362;7u", {}},                    // Ctrl+Alt+Pause
      {"\x1b[57360;5u", {k(Key::kHold)}},        // Ctrl+NumLock
      {"\x1b[57360u", {}},                      // Num Lock alone
      {"\x1b[57361;5u", {k(Key::kPrinterEcho)}},  // Ctrl+PrtSc
      {"\x1b[57441u\x1b[57442;5u", {}},         // Shift, Ctrl pressed
      {"\x1b[57358u", {}},                      // Caps Lock
      {"\x1b[99;5:3u", {}},                     // a release
      {"\x1b[99;5:2u", {k(Key::kBreak)}},        // a repeat
      {"\x1b[99;133u", {k(Key::kBreak)}},        // Ctrl+C with Num Lock on
      {"\x1b[1;5:1D", {k(Key::kCtrlLeft)}},
      {"\x1b[57399u\x1b[57414u", {c('0'), k(Key::kEnter)}},  // keypad
      {"\x1b[57417;5u", {k(Key::kCtrlLeft)}},
      {"\x1b[57376u", {k(Key::kIgnored)}},       // F13
      {"\x1b[57363u", {k(Key::kBell)}},          // Menu
      {"\x1b[27;5;99~", {k(Key::kBreak)}},       // xterm modifyOtherKeys
  });
}

TEST(Cp437, GlyphsBothWays) {
  EXPECT_EQ(cp437_glyph(0), " ");
  EXPECT_EQ(cp437_glyph('A'), "A");
  EXPECT_EQ(cp437_glyph(1), "\u263A");
  EXPECT_EQ(cp437_glyph(7), "\u2022");
  EXPECT_EQ(cp437_glyph(127), "\u2302");
  EXPECT_EQ(cp437_glyph(128), "\u00C7");
  EXPECT_EQ(cp437_glyph(195), "\u251C");
  EXPECT_EQ(cp437_glyph(254), "\u25A0");
  EXPECT_EQ(cp437_glyph(255), "\u00A0");
  EXPECT_EQ(cp437_code(U'\u20AC'), -1);
  EXPECT_EQ(cp437_code(U' '), 32);
  // Every code but 0 has a glyph of its own that leads back to it.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(cp437_code(cp437_code_point(static_cast<std::uint8_t>(code))), code) << code;
  }
}

}  // namespace
}  // namespace nomen
