// Runs a built program with a redirected standard input and output, for
// transcript tests.
#pragma once

#include <string>
#include <vector>

namespace nomen::testing {

struct RunResult {
  std::string out;   // everything written to standard output
  std::string err;   // everything written to standard error
  int status = -1;   // exit status, or 128 + signal
};

// Runs `path` with `input` as its standard input; `env` entries
// ("NAME=value") are added to the environment. Gives up after 20 seconds.
RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& env = {});

// As run_program, with standard output going to the file or device
// `out_path` (RunResult::out stays empty).
RunResult run_program_to(const std::string& path, const std::string& input,
                         const std::string& out_path);

}  // namespace nomen::testing
