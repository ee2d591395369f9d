/*
 * Turns signals into flags to be looked at later, or, for those that end the run, gives the
 * terminal back from g_backstop inside the handler. Until set_backstop() is called, the default
 * state makes that step do nothing.
 */
#include "console/posix/signals.h"

#include <signal.h>

namespace nomen {

volatile std::sig_atomic_t g_interrupt = 0;
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_signal_mark = 1;

namespace {

// The terminal as the backstop gives it back.
TerminalState g_backstop;

void on_interrupt(int) {
  g_interrupt = 1;
  // The mark comes after the flag, so whoever sees the mark set finds the reason already recorded.
  g_signal_mark = 1;
}
void on_stop(int) {
  g_stop = 1;
  g_signal_mark = 1;
}
void on_resize(int) {
  g_resized = 1;
  g_signal_mark = 1;
}

void on_fatal_signal(int sig) {
  give_back_all(g_backstop);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void install_stop_handler() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, nullptr);
}

void install_handlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_interrupt;
  ::sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_fatal_signal;
  // Set only after SIGINT is installed, so SIGINT keeps its handler, while a second SIGTERM,
  // SIGHUP or SIGQUIT meets the default action.
  sa.sa_flags = SA_RESETHAND;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGQUIT, &sa, nullptr);
  install_stop_handler();
}

void install_resize_handler() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize;
  ::sigaction(SIGWINCH, &sa, nullptr);
}

void set_backstop(const TerminalState& s) { g_backstop = s; }

}  // namespace nomen
