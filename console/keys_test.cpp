#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"

namespace nomen {
namespace {

KeyEvent k(Key key) { return {key, 0}; }
KeyEvent c(int ch) { return {Key::Char, static_cast<std::uint8_t>(ch)}; }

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
    s += "{" + std::to_string(static_cast<int>(e.key)) + "," + std::to_string(e.ch) + "}";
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
      {"\x02\x06", {k(Key::CtrlLeft), k(Key::CtrlRight)}},
      {"\x03", {k(Key::Break)}},
      {"\x05", {k(Key::CtrlEnd)}},
      {"\x08\x7f", {k(Key::Backspace), k(Key::Backspace)}},
      {"\t", {k(Key::Tab)}},
      {"\n", {k(Key::LineFeed)}},
      {"\r", {k(Key::Enter)}},
      {"\x0b\x0e", {k(Key::Home), k(Key::End)}},
      {"\x12", {k(Key::Ins)}},
      {"\x14", {k(Key::LabelToggle)}},
      {"\x15", {k(Key::Esc)}},
      {"\x1c\x1d", {k(Key::Right), k(Key::Left)}},
      {"\x07\x0c\x1e\x1f", {k(Key::Bell), k(Key::Bell), k(Key::Bell), k(Key::Bell)}},
      {" a~", {c(' '), c('a'), c('~')}},
  });
}

TEST(KeyDecoder, LegacySequences) {
  check({
      {"\x1b[D", {k(Key::Left)}},
      {"\x1bOC", {k(Key::Right)}},  // application cursor mode
      {"\x1b[H", {k(Key::Home)}},
      {"\x1bOH", {k(Key::Home)}},
      {"\x1b[1~", {k(Key::Home)}},
      {"\x1b[7~", {k(Key::Home)}},
      {"\x1b[F", {k(Key::End)}},
      {"\x1b[4~", {k(Key::End)}},
      {"\x1b[8~", {k(Key::End)}},
      {"\x1b[2~", {k(Key::Ins)}},
      {"\x1b[3~", {k(Key::Del)}},
      {"\x1b[1;5D", {k(Key::CtrlLeft)}},
      {"\x1b[1;5C", {k(Key::CtrlRight)}},
      {"\x1b[1;5F", {k(Key::CtrlEnd)}},
      {"\x1b[1;2D", {k(Key::Left)}},   // Shift does not change a cursor key
      {"\x1b[1;3D", {k(Key::Bell)}},   // Alt+Left
      {"\x1b[1;5H", {k(Key::Bell)}},   // Ctrl+Home has no function
      {"\x1b[A\x1b[B", {k(Key::Bell), k(Key::Bell)}},
      {"\x1b[5~\x1b[6~", {k(Key::Bell), k(Key::Bell)}},
      {"\x1b[Z", {c(254)}},  // Shift+Tab
      {"\x1bOP\x1bOS", {k(Key::Ignored), k(Key::Ignored)}},
      {"\x1b[1;2P", {k(Key::Ignored)}},
      {"\x1b[15~\x1b[24~", {k(Key::Ignored), k(Key::Ignored)}},
      {"\x1b[11~", {k(Key::Ignored)}},
      {"\x1b[[A", {k(Key::Ignored)}},  // Linux console F1
      {"\x1bOM", {k(Key::Enter)}},     // keypad Enter
      {"\x1bOq", {c('1')}},            // keypad 1
      {"\x1b[99X", {k(Key::Bell)}},    // unknown sequence
      {"\x1b[Dx\x1b[C", {k(Key::Left), c('x'), k(Key::Right)}},
  });
}

TEST(KeyDecoder, EscapeAndBrokenSequences) {
  check({
      {"\x1b", {k(Key::Esc)}},                   // lone Esc, told by the wait
      {"\x1b\x1b", {k(Key::Esc), k(Key::Esc)}},  // Esc twice
      {"\x1b\x1b[D", {k(Key::Esc), k(Key::Left)}},
      {"\x1b" "a", {k(Key::Bell)}},              // Alt+a
      {"\x1b\xc3\xa9", {k(Key::Bell)}},          // Alt+é
      {"\x1b[", {k(Key::Bell)}},                 // Alt+[ or a cut sequence
      {"\x1bO", {k(Key::Bell)}},
      {"\x1b[1;5", {k(Key::Bell)}},
      {"\x1b[1\r", {k(Key::Bell), k(Key::Enter)}},  // the breaking byte counts
      {"\x1b[?1u", {}},                             // the terminal's replies
      {"\x1b[?62;22c", {}},
  });
}

TEST(KeyDecoder, LoneEscNeedsTheTimeout) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(0x1b).empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(show(d.timeout()), show({k(Key::Esc)}));
  EXPECT_TRUE(d.timeout().empty());  // nothing pending: nothing to end

  // A complete sequence is a key at once, without waiting.
  EXPECT_EQ(show(d.feed("\x1b[D")), show({k(Key::Left)}));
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
      {"\xe2\x82\xac", {k(Key::Bell)}},      // € is not in the set
      {"\xe2\x98\xba", {k(Key::Bell)}},      // ☺ is code 1, no character key
      {"\xf0\x9f\x98\x80", {k(Key::Bell)}},  // an emoji
      {"\x80", {k(Key::Bell)}},              // stray continuation byte
      {"\xff", {k(Key::Bell)}},
      {"\xc3", {k(Key::Bell)}},              // cut off by the wait
      {"\xc3" "a", {k(Key::Bell), c('a')}},
  });
}

TEST(KeyDecoder, KittyReports) {
  check({
      {"\x1b[99;5u", {k(Key::Break)}},          // Ctrl+C
      {"\x1b[27u", {k(Key::Esc)}},
      {"\x1b[13u\x1b[9u\x1b[127u", {k(Key::Enter), k(Key::Tab), k(Key::Backspace)}},
      {"\x1b[9;2u", {c(254)}},                  // Shift+Tab
      {"\x1b[13;5u", {k(Key::LineFeed)}},       // Ctrl+Enter is Ctrl+J
      {"\x1b[97;5u\x1b[100;5u", {c(1), c(4)}},  // Ctrl+A, Ctrl+D
      {"\x1b[97;6u", {c(1)}},                   // Ctrl+Shift+A
      {"\x1b[107;5u\x1b[110;5u", {k(Key::Home), k(Key::End)}},
      {"\x1b[116;5u", {k(Key::LabelToggle)}},
      {"\x1b[117;5u", {k(Key::Esc)}},
      {"\x1b[92;5u\x1b[93;5u", {k(Key::Right), k(Key::Left)}},
      {"\x1b[50;5u", {c(254)}},                 // Ctrl+2
      {"\x1b[106;5u", {k(Key::LineFeed)}},      // Ctrl+J
      {"\x1b[97;3u", {k(Key::Bell)}},           // Alt+a
      {"\x1b[49;5u", {k(Key::Bell)}},           // Ctrl+1
      {"\x1b[97;2u", {c('A')}},
      {"\x1b[49:33;2u", {c('!')}},              // shifted alternate key
      {"\x1b[97u", {c('a')}},
      {"\x1b[233u", {c(130)}},                  // é by code point
      {"\x1b[57362;5u", {k(Key::CtrlBreak)}},   // Ctrl+Pause
      {"\x1b[57362u", {k(Key::Hold)}},          // Pause
      {"\x1b[57362;7u", {}},                    // Ctrl+Alt+Pause
      {"\x1b[57360;5u", {k(Key::Hold)}},        // Ctrl+NumLock
      {"\x1b[57360u", {}},                      // Num Lock alone
      {"\x1b[57361;5u", {k(Key::PrinterEcho)}},  // Ctrl+PrtSc
      {"\x1b[57441u\x1b[57442;5u", {}},         // Shift, Ctrl pressed
      {"\x1b[57358u", {}},                      // Caps Lock
      {"\x1b[99;5:3u", {}},                     // a release
      {"\x1b[99;5:2u", {k(Key::Break)}},        // a repeat
      {"\x1b[99;133u", {k(Key::Break)}},        // Ctrl+C with Num Lock on
      {"\x1b[1;5:1D", {k(Key::CtrlLeft)}},
      {"\x1b[57399u\x1b[57414u", {c('0'), k(Key::Enter)}},  // keypad
      {"\x1b[57417;5u", {k(Key::CtrlLeft)}},
      {"\x1b[57376u", {k(Key::Ignored)}},       // F13
      {"\x1b[57363u", {k(Key::Bell)}},          // Menu
      {"\x1b[27;5;99~", {k(Key::Break)}},       // xterm modifyOtherKeys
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
