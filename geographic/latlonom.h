// The LATLONOM program as a whole.
#pragma once

namespace nomen {

class Terminal;

// Runs LATLONOM on `term`, or on the process's console when null; returns
// the exit status.
int run_latlonom(Terminal* term = nullptr);

}  // namespace nomen
