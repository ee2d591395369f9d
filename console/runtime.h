// Running one program: start-up, the program logic under the statement
// check, and the termination sequence.
//
// A run ends in one of three ways: the program logic ends (nothing more is
// written, status 0), a run-time error (the error report, status 1) or a
// break (Ctrl+C, Ctrl+Break or SIGINT: "*Break*", status 130). After an
// error or a break at the console the user is asked for a key first.
// Faults of the surroundings end it too: the terminal's hang-up (status
// 129, nothing more written) and the reader of standard output going away
// (status 141, nothing on standard error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/io.h"
#include "console/program.h"

namespace nomen {

struct Module {
  std::string_view name;   // upper case, at most 8 characters: "LATLONOM"
  std::uint16_t segment;   // first half of the code addresses of its statements
};

// Builds the program logic over the run's console and prompted input.
using ProgramBuilder = std::function<Statements(Io&)>;

// Exit statuses.
enum ExitStatus : int {
  kExitNormal = 0,
  kExitError = 1,
  kExitHangUp = 129,      // 128 + SIGHUP: the terminal went away
  kExitBreak = 130,       // 128 + SIGINT
  kExitReaderGone = 141,  // 128 + SIGPIPE: the reader of standard output went away
};

class Terminal;

// Runs the program on the given console (the process's, or a scripted one
// in tests) and returns its exit status.
int run_program(const Module& module, const ProgramBuilder& build, Terminal& term);

// The code address of statement `index` of a module: "SSSS:OOOO".
std::string code_address(const Module& module, std::size_t index);

// The error report line, without the line breaks around it:
// "Overflow in line 10 of module RECTNOM  at address 1F21:006A" (statement 9).
std::string error_report(int number, int label, const Module& module, std::size_t index);

}  // namespace nomen
