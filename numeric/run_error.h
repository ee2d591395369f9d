// Run-time errors: the one way the program logic fails.
//
// A run-time error is raised by throwing RunError with its number. The only
// place that catches it short of the top of the program is prompted input,
// which refuses the typed line and asks again; everywhere else it ends the
// run through the error report.
#pragma once

#include <string_view>

namespace nomen {

// The error numbers the programs can meet, with the texts of error_text().
enum class Err : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIOError = 57,
  kInputPastEndOfFile = 62,
};

// Thrown to raise a run-time error.
struct RunError {
  int number;
  explicit RunError(Err e) : number(static_cast<int>(e)) {}
  explicit RunError(int n) : number(n) {}
};

// The message text of an error number; "Unprintable error" for a number
// without a text of its own.
constexpr std::string_view error_text(int number) {
  switch (number) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 57: return "Device I/O error";
    case 62: return "Input past end of file";
    default: return "Unprintable error";
  }
}

}  // namespace nomen
