// The RECTNOM program as a whole.
#pragma once

namespace nomen {

class Terminal;

// Runs RECTNOM on `term` (the process's console, or a scripted one in
// tests); returns the exit status.
int run_rectnom(Terminal& term);

}  // namespace nomen
