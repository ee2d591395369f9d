// Small text helpers of the naming library: UTF-8 decoding and the quoting
// of user input inside error messages.
#pragma once

#include <string>
#include <string_view>

namespace nomen::sheets {

// What next_char returns for a byte that does not start a valid character.
inline constexpr char32_t kNotUtf8 = static_cast<char32_t>(-1);

// Decodes one UTF-8 character at text[i] and advances i; returns kNotUtf8
// (and advances one byte) for a byte that does not start a valid character.
char32_t next_char(std::string_view text, std::size_t& i);

// Appends the UTF-8 of c.
void append_utf8(std::string& out, char32_t c);

// Text from the input as nomen shows it, on a terminal or in a file: one
// rule everywhere. Control characters (C0, DEL, C1), which could move the
// cursor or recolour a terminal, and bytes that are not UTF-8 each become
// U+FFFD, the character Unicode keeps for what cannot be shown: unlike a
// «?» it cannot be mistaken for a character the user typed, and the text
// stays valid UTF-8 for CSV and JSON readers.
//
// assign_shown: the whole text into `out` (reusing its storage), for data
// (the echoed input of an output row) and for whole message lines.
void assign_shown(std::string& out, std::string_view text);
// The input as it is quoted inside a message: surrounding blanks dropped,
// at most 80 characters and "...".
std::string shown(std::string_view text);

// The shortest text that reads back as the double.
std::string decimal_of_double(double v);

}  // namespace nomen::sheets
