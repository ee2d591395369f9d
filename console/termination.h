// The ways a run ends at the console, after the program logic:
//   the normal end    nothing more is written                       status 0
//   a run-time error  the error report on a line of its own         status 1
//   a break           "*Break*" at the cursor                       status 130
// After an error or a break, when both standard input and output are the
// terminal, the key wait asks for a key: keys typed during its first
// 200 ms are dropped, and the first key after them ends it. Last the
// terminal's cursor goes where the console's stands.
#pragma once

#include <string>
#include <string_view>

#include "console/keyboard_input.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace nomen {

// After a stop and its continuation, or a new size of the terminal, the
// screens are painted again from their models; nothing happens otherwise.
void repaint_if_asked(Terminal& term, Screen* screen, Screen* echo_screen);

class Termination {
 public:
  // `screen` is the console's screen and `echo_screen` the screen that
  // shows the typing when only standard output is redirected; either may
  // be null.
  Termination(Terminal& term, KeyboardInput& keyboard, Screen* screen, Screen* echo_screen)
      : term_(term), keyboard_(keyboard), screen_(screen), echo_screen_(echo_screen) {}

  // The error report: a line break, the report line (error_report()), a
  // line break.
  void error_report(const std::string& report_line);
  // "*Break*", after the keys typed ahead are dropped.
  void break_stop();
  // The key wait (nothing unless both standard input and output are the
  // terminal).
  void key_wait();
  // The last step of every run.
  void finish();

 private:
  void show(std::string_view text);

  Terminal& term_;
  KeyboardInput& keyboard_;
  Screen* screen_;
  Screen* echo_screen_;
};

}  // namespace nomen
