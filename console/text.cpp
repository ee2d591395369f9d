/*
 * Each function returns a new text; a bad code or length throws before anything is built.
 */
#include "console/text.h"

#include "numeric/run_error.h"

namespace nomen {

Text left_trim(std::string_view t) {
  const auto first = t.find_first_not_of(' ');
  // For an empty or all-blank text first is npos, on which substr would throw.
  return first == std::string_view::npos ? Text() : Text(t.substr(first));
}

Text chr(std::int16_t code) {
  if (code < 0 || code > 255) throw RunError(Err::kIllegalFunctionCall);
  return Text(1, static_cast<char>(static_cast<unsigned char>(code)));
}

Text concat(std::string_view a, std::string_view b) {
  // A total of exactly 32767 still passes.
  if (a.size() + b.size() > kMaxTextLength) throw RunError(Err::kIllegalFunctionCall);
  Text r;
  r.reserve(a.size() + b.size());
  r.append(a);
  r.append(b);
  return r;
}

}  // namespace nomen
