// Reading one item from a typed input line.
//
// Prompted input shows a prompt, takes one edited line and turns it into one
// value, a Single or a text. These two readers do the turning; the caller
// refuses the line with "Redo from start" when a reader returns nullopt, and
// shows the error text first when a reader throws RunError.
//
// The item must be followed only by blanks (code 32) up to the end of the
// line. A blank is code 32 only: a tab is an ordinary character.
//
// Single items. Blanks before the item and anywhere inside a number are
// ignored. A decimal number is an optional sign, digits with at most one
// point, then optionally an exponent letter E or D (either case) with an
// optional sign and digits. A character where that grammar has no place ends
// the number, and the line is refused unless only blanks follow.
//
//     "1 2"      -> 12            " 12 "     -> 12
//     "- 5"      -> -5            "5 E 3"    -> 5000
//     "55.5"     -> 55.5          ".5", "5E-1", "5D-1", "+0.5" -> 0.5
//     "1.5E"     -> 1.5           (an exponent letter without digits is E0)
//     ""         -> 0             "+", ".", "E5" -> 0 (no digits: 0)
//     "1E-50"    -> 0             (too small for a Single, no message)
//     "55,5"     -> nullopt       (a comma starts a second item)
//     "12abc", "abc", "1.2.3", "1+2" -> nullopt
//     "1E39"     -> throws Overflow (too large for a Single)
//
// Only the first 18 significant digits count; further digits before the
// point still raise the magnitude, further digits after it are dropped. The
// decimal value is rounded to the nearest double and that double to the
// nearest Single (two roundings, on purpose). A zero result is +0, whatever
// the sign typed.
//
// One type suffix may follow the number (blanks before it are ignored):
//
//     "5!", "5#"  -> 5            "1.5!"     -> 1.5
//     "5%"        -> 5            (a whole number in -32768..32767)
//     "-70000&"   -> -70000       (a whole number that fits 32 bits)
//     "1.5%", "40000%", "5E0%", "2147483648&" -> throws TypeMismatch
//
// "&H" with hexadecimal digits, or "&O" or "&" with octal digits, is a whole
// number; a blank ends its digits. A value that fits 16 bits is read as a
// signed 16-bit number, a larger one as a signed 32-bit number, and one over
// 32 bits is refused as an overflow. No sign and no suffix belongs to it.
//
//     "&HFFFF"    -> -1           "&H10000"  -> 65536
//     "&H1F"      -> 31           "&17", "&O17" -> 15
//     "&HFFFFFFFF" -> -1          "&H", "&"  -> 0
//     "&H100000000" -> throws Overflow
//     "&H-1", "-&H1", "&H1F%", "&O8" -> nullopt
//
// When a line both breaks a limit and has stray characters after the
// number, the error wins: "1E39x" throws Overflow.
//
// Text items. Blanks before the item are skipped. A text that starts with a
// double quote runs to the next double quote (or to the end of the line) and
// keeps its blanks and commas; only blanks may follow the closing quote.
// Otherwise the text runs to the end of the line with its trailing blanks
// removed, a double quote inside it is ordinary, and a comma starts a second
// item, which refuses the line.
//
//     " y "       -> "y"          "\"y \""   -> "y "
//     "yes"       -> "yes"        ""         -> ""
//     "   "       -> ""           "a\"b"     -> "a\"b"
//     "\"a,b\" "  -> "a,b"        "\"ab  "   -> "ab  " (never closed)
//     "y,n"       -> nullopt      "\"y\"n"   -> nullopt
#pragma once

#include <optional>
#include <string_view>

#include "console/text.h"
#include "numeric/extended.h"
#include "numeric/run_error.h"

namespace nomen {

// Reads a Single item from a typed line. Returns the value, or nullopt when
// the line is refused without a message (a second item, characters that do
// not belong to the item). A number out of range for double precision or
// for a Single throws RunError(Err::kOverflow); a "%" or "&" suffix on a
// number outside its limits throws RunError(Err::kTypeMismatch).
std::optional<Single> read_single_item(std::string_view line);

// The same without throwing: the value, nothing, or the number of the
// run-time error read_single_item throws (then no value). Prompted input
// refuses a line through this, so a refusal costs no exception.
struct SingleItem {
  std::optional<Single> value;
  int error = 0;
};
SingleItem read_single(std::string_view line);

// The common answer: 1 to 15 characters, digits with at most one point and
// nothing else (but blanks after them), read into `value` to the value
// read_single gives it. False, with nothing read, for any other line.
bool read_plain_decimal(std::string_view line, Single& value);

// Reads a text item from a typed line, as a part of it; nullopt when the
// line is refused.
std::optional<std::string_view> read_text_item(std::string_view line);

}  // namespace nomen
