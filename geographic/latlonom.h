// The LATLONOM program as a whole.
#pragma once

namespace nomen {

class Terminal;

// Runs LATLONOM on `term` (the process's console, or a scripted one in
// tests); returns the exit status.
int run_latlonom(Terminal& term);

}  // namespace nomen
