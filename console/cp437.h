// The display's character set, code page 437, against Unicode.
//
// The screen shows every code 0..255 as a character: the codes 1..31 and 127
// as the small pictures of the set (1 -> U+263A, 8 -> U+25D8, 127 -> U+2302),
// code 0 as a blank, 32..126 as ASCII and 128..255 as the accented letters,
// box drawing and symbols (128 -> U+00C7, 195 -> U+251C, 254 -> U+25A0,
// 255 -> U+00A0 no-break space). The terminal speaks UTF-8, so the display
// sends glyphs and the key decoder maps typed characters back to codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace nomen {

// The Unicode code point shown for a code.
char32_t cp437_code_point(std::uint8_t code);

// The UTF-8 bytes shown for a code: 65 -> "A", 1 -> "\u263A", 0 -> " ".
std::string_view cp437_glyph(std::uint8_t code);

// The code of a Unicode code point, or -1 when the set has no such
// character: U+00C7 -> 128, U+0041 -> 65, U+263A -> 1, U+20AC -> -1. The
// blank U+0020 gives 32, never 0.
int cp437_code(char32_t cp);

}  // namespace nomen
