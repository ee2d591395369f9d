// The process's console: the terminal a program runs on outside the tests.
#pragma once

#include <functional>
#include <string_view>

#include "console/terminal.h"

namespace nomen {

// Opens the process's console and runs `run` on it, returning its status.
// When the console cannot be set up: "NAME: why" on standard error and
// status 1.
int run_on_process_terminal(std::string_view name, const std::function<int(Terminal&)>& run);

}  // namespace nomen
