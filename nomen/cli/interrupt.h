// SIGINT, SIGTERM and SIGHUP: nomen ends by the signal, as an interrupted
// program should (the shell shows 130, 143, 129), after removing the
// temporary files of a layer being written and clearing a progress line.
//
// Output written with write_lines is never cut inside a line: a signal that
// comes while a piece of output is being written lets the line under way be
// finished first, so whatever reached standard output is whole lines.
#pragma once

#include <string_view>

namespace nomen::cli {

void install_signal_handlers();
// What the handlers undo before the process ends (async-signal-safe).
void set_signal_cleanup(void (*f)() noexcept);

// Writes all of `text` to the descriptor; false (with errno set) when a
// write fails.
bool write_lines(int fd, std::string_view text);

}  // namespace nomen::cli
