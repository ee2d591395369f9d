// The command line run as a program, for tests: a run with standard input,
// an added environment and standard output to a device, and tables of
// cases each checked whole (output, error text and status).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process.h"

namespace nomen::cli_test {

using Result = nomen::e2e::RunResult;

// Runs nomen with `input` on standard input and `env` added to its
// environment; standard output goes to `device` when one is given.
inline Result nomen(std::vector<std::string> args, const std::string& input = "", const std::string& device = "",
                    const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), NOMEN_PATH);
  nomen::e2e::RunOptions options;
  options.input = input;
  options.out_path = device;
  options.env = env;
  return nomen::e2e::run_process(args, options);
}

inline std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

struct Case {
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string out, err;
};

// Runs each case and checks its whole output, error text and status.
inline void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Result r = nomen(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << joined(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joined(c.args);
    EXPECT_EQ(r.err, c.err) << joined(c.args);
  }
}

}  // namespace nomen::cli_test
