// Prompted input: a prompt in the question-mark form, one typed line, one
// item read from it. A line that does not read as exactly one item of the
// wanted kind is refused with "Redo from start" and the prompt is shown
// again; the caller only ever sees a good value.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "numeric/extended.h"

namespace nomen {

// Where input lines come from (the line editor on the terminal, or a
// redirected standard input).
class LineReader {
 public:
  virtual ~LineReader() = default;
  // Reads one line after the prompt. The typed line is shown where it
  // belongs and the line end follows it, so the cursor ends at column 1 of
  // the next line. The line stays as it is until the next read.
  virtual std::string_view read_line() = 0;
};

class PromptedInput {
 public:
  PromptedInput(Console& console, LineReader& reader) : console_(console), reader_(reader) {}

  // Shows "prompt? " and reads a Single: "" -> 0, "1 2" -> 12, "55,5" and
  // "12abc" refused, "1E39" refused after "Overflow".
  Single single(std::string_view prompt);
  // Shows "prompt? " and reads a text: " y " -> "y", "y,n" refused.
  Text text(std::string_view prompt);

 private:
  template <class Item>
  auto ask(std::string_view prompt, Item read_item);

  Console& console_;
  LineReader& reader_;
};

}  // namespace nomen
