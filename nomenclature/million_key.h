// The million-sheet key: row letter for the 4-degree band of latitude, "-",
// and the column number of the 6-degree column of longitude, as in "N-37".
//
// Key forming is three statements of the program logic, so each step is a
// function of its own: row index, row letter, key.
#pragma once

#include <string_view>

#include "console/text.h"
#include "numeric/extended.h"

namespace nomen {

// Row index: latitude / 4, truncated toward zero as it leaves the division.
// 55.75 -> 13, -3.9 -> 0, -4 -> -1.
Single row_index(Single latitude);

// Row letter: the character of code 65 + row index (13 -> "N"). Outside
// -32768..32767 the code is "Overflow"; outside 0..255 it is "Illegal
// function call".
Text row_letter(Single row_index);

// Key: row letter, "-", the column number's number text without its leading
// blanks ("N", 37 -> "N-37"; "A", 100000032 -> "A-1E+08").
Text million_key(const Text& row_letter, Single column_number);

// The fragment line's leading text, printed before the key.
inline constexpr std::string_view kFragmentPrefix = "Eto fragment lista ";

}  // namespace nomen
