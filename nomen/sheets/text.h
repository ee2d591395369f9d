// Small text helpers of the naming library: UTF-8 decoding and the quoting
// of user input inside error messages.
#pragma once

#include <string>
#include <string_view>

namespace nomen::sheets {

// Decodes one UTF-8 character at text[i] and advances i; returns -1 (and
// advances one byte) for a byte that does not start a valid character.
char32_t next_char(std::string_view text, std::size_t& i);

// Appends the UTF-8 of c.
void append_utf8(std::string& out, char32_t c);

// The input as it may appear in a message: control characters and invalid
// bytes as "?", at most 80 characters, surrounding blanks dropped.
std::string shown(std::string_view text);

// The shortest text that reads back as the double.
std::string decimal_of_double(double v);

}  // namespace nomen::sheets
