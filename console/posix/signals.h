// The process's signals: the handlers only set flags, which the statement
// check takes between statements, except the backstop of the signals that
// end the run (SIGTERM, SIGHUP, SIGQUIT), which gives the terminal back
// from its copy of the terminal's state first and then ends the process by
// the same signal.
#pragma once

#include <csignal>

#include "console/posix/terminal_state.h"

namespace nomen {

// Set by the signal handlers, taken by the statement check.
extern volatile std::sig_atomic_t g_interrupt;  // SIGINT
extern volatile std::sig_atomic_t g_stop;       // SIGTSTP: stop at the next check
extern volatile std::sig_atomic_t g_resized;    // SIGWINCH: draw again at the next check
// Set by each of the three with its own flag: the statement check looks at
// the flags only once this is set. Set at the start, so the first check
// looks at them all.
extern volatile std::sig_atomic_t g_signal_mark;

// The handlers of SIGINT, SIGTSTP and the signals that end the run.
void install_handlers();
// SIGTSTP's handler again, after the process has stopped itself by its
// default action.
void install_stop_handler();
// SIGWINCH's handler, without SA_RESTART, so that a wait for a key ends at
// once.
void install_resize_handler();

// The backstop's copy of the terminal's state: every change of the state
// is copied here.
void set_backstop(const TerminalState& s);

}  // namespace nomen
