// The printer echo's device: every character the console writes to the
// screen while the echo is on goes there too, a carriage return followed by
// a line feed.
//
// Failures are run-time errors:
//   the device is missing, busy or not ready in time  -> 24 "Device timeout"
//   the device reports a write fault (EIO)            -> 25 "Device fault"
//   the device is out of paper (ENOSPC)               -> 27 "Out of paper"
//   any other failure                                 -> 57 "Device I/O error"
#pragma once

#include <string>

namespace nomen {

class Printer {
 public:
  // The standard printer is /dev/lp0; tests pass a stand-in device.
  explicit Printer(std::string path = "/dev/lp0", int timeout_ms = 2000)
      : path_(std::move(path)), timeout_ms_(timeout_ms) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Writes one character (CR becomes CR LF); opens the device at the first
  // character. Throws RunError on a failure.
  void write(unsigned char ch);

 private:
  void put(const char* bytes, std::size_t n);

  std::string path_;
  int timeout_ms_;
  int fd_ = -1;
};

// The error number of a printer failure with this errno.
int printer_error(int err);

}  // namespace nomen
