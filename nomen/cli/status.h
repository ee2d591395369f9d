// The exit statuses of nomen, decided here for every subcommand.
#pragma once

#include <CLI/CLI.hpp>

namespace nomen::cli {

enum class ExitStatus : int {
  kDone = 0,
  // Bad input (reported on standard error; in a batch after every row was
  // answered), an error of the data or a failed write.
  kFailed = 1,
  // A wrong command line.
  kUsage = 2,
  // SIGINT, SIGTERM and SIGHUP end the process by the signal itself (see
  // interrupt.h), which a shell shows as 130, 143 and 129.
};

// Parses the command line and runs the subcommand it names; reports what
// went wrong on standard error and returns the exit status.
int run_app(CLI::App& app, int argc, char** argv);

}  // namespace nomen::cli
