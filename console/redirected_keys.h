// Keys from a redirected standard input.
//
// When standard input is a file or a pipe, the line editor takes its bytes
// one by one as keys. A line ends with LF, CR or CR LF (the LF after a CR is
// swallowed when it comes, so a CR at the very end needs no further byte).
// Backspace (8 and 127), Esc (27) and Tab (9) edit as typed keys; NUL is
// skipped; every other byte 1..255 is a character, control codes included
// (byte 3 is no break here). At the end of the input, with or without a
// line begun, the run-time error "Input past end of file" is raised.
//
//     "12\r\n34\n56\r" -> "12", "34", "56", then Input past end of file
//     "ab\bc\n"        -> "ac"
//     "7"              -> Input past end of file (no line end)
#pragma once

#include <string_view>

#include "console/keys.h"
#include "console/terminal.h"
#include "console/text.h"

namespace nomen {

class RedirectedKeys : public KeySource {
 public:
  explicit RedirectedKeys(ByteSource& bytes) : RedirectedKeys(bytes, bytes) {}
  // `read_in`: the bytes that `bytes` has read in, the same as its own
  // buffered(), taken without the work `bytes` does around a wait (the
  // whole-line path waits for nothing).
  RedirectedKeys(ByteSource& bytes, ByteSource& read_in) : bytes_(bytes), read_in_(read_in) {}
  // The next key; throws RunError(Err::kInputPastEndOfFile) at the end.
  KeyEvent next() override;
  // The next line when it is already read in whole and holds no byte that
  // edits (Backspace, Esc, Tab, NUL): the line that typing it key by key
  // would give, its first 255 characters, into `line`: a view of the
  // bytes read in, good until the next byte is asked for. Otherwise nothing
  // is taken and the result is false.
  bool take_plain_line(std::string_view& line);

 private:
  ByteSource& bytes_;
  ByteSource& read_in_;
  bool after_cr_ = false;  // the last line ended with CR: an LF next is its
};

}  // namespace nomen
