// Texts: 0 to 32767 characters of 8 bits, with value semantics.
//
// A Text is a std::string used as a sequence of 8-bit codes; no operation
// changes a text in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nomen {

using Text = std::string;

// Longest text the programs can hold.
inline constexpr std::size_t kMaxTextLength = 32767;

// The text without its leading blanks (code 32 only; a tab stays):
// " 37" -> "37", "   " -> "".
Text left_trim(std::string_view t);

// The one-character text of a code 0..255; any other code is
// "Illegal function call".
Text chr(std::int16_t code);

// a followed by b; a result over 32767 characters is "Illegal function call".
Text concat(std::string_view a, std::string_view b);

// Equal when the codes agree one by one and the lengths are equal: no case
// folding, no trimming ("y" == "y", "y" != "Y", "y" != "y ").
inline bool text_equal(std::string_view a, std::string_view b) { return a == b; }

}  // namespace nomen
