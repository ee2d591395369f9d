// The RECTNOM program as a whole.
#pragma once

namespace nomen {

class Terminal;

// Runs RECTNOM on `term`, or on the process's console when null; returns
// the exit status.
int run_rectnom(Terminal* term = nullptr);

}  // namespace nomen
