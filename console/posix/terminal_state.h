// What the process's terminal was found as and how it is set up now, and
// the steps that set it up and give it back. The giving back is
// async-signal-safe, so that the handlers of the signals that end the run
// can do it too (signals.h).
#pragma once

#include <termios.h>

#include <cstddef>

namespace nomen {

struct TerminalState {
  int fd = -1;         // the keyboard's descriptor (termios), -1 when none
  int screen_fd = -1;  // where escape sequences go, -1 when nowhere
  bool have_termios = false;
  termios original{};
  termios running{};
  bool screen_set_up = false;
  bool windowed = false;  // smaller than 80x25: the window view draws
  bool relative = false;  // only the typing is shown: no scrolling set up
  bool kitty = false;
};

// Waits until fd is ready for `events` (a descriptor inherited in
// non-blocking mode says EAGAIN instead of waiting itself). False when a
// signal ended the wait.
bool wait_ready(int fd, short events);

// Whether the terminal on fd has hung up, after a read of nothing or a
// failure with error `err`.
bool terminal_hung_up(int fd, int err);

// Writes everything; async-signal-safe. False (with errno) on a failure.
bool write_all(int fd, const char* p, std::size_t n);
void write_str(int fd, const char* s);

// The scrolling for the model: lines 1..24 at 80x25 or more; the whole
// screen, scrolled by the window view itself, on a smaller terminal.
void set_up_scrolling(const TerminalState& s);
// The scrolling and the kitty keyboard protocol, where the screen is set up.
void set_up_screen(const TerminalState& s);
// Gives the screen and the keyboard back as they were found;
// async-signal-safe.
void give_back_all(const TerminalState& s);

}  // namespace nomen
