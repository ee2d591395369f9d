// Numbers and JSON values written straight into an output text, without
// building a document: strings, numbers from decimal text, doubles. The bytes are
// those of nlohmann-json's dump (UTF-8 kept, invalid UTF-8 replaced by
// U+FFFD, no blanks), with doubles in their shortest round-trip form.
#pragma once

#include <string>
#include <string_view>

namespace nomen::cli {

// "text", escaped.
void append_json_string(std::string& out, std::string_view text);
// A double: «55.7», «36.0» (a whole value keeps its «.0»), «1e-05»,
// «1.5e+20»; null when it is not finite.
void append_json_double(std::string& out, double v);
// A decimal text as a number: a whole number as it is (to 64 bits), else
// the double nearest to it.
void append_json_number(std::string& out, std::string_view text);

// v with `decimals` places, correctly rounded (ties to even), as printf's
// %.*f writes it («-0.000» included).
void append_fixed(std::string& out, double v, int decimals);
// v rounded to `decimals` places as a JSON number, without trailing zeros:
// «37.5», «55.666666667», «36»; null when it is not finite.
void append_json_rounded(std::string& out, double v, int decimals);

}  // namespace nomen::cli
