// The printer echo's device.
//
// Failures are run-time errors:
//   the device is missing, busy or not ready in time  -> 24 "Device timeout"
//   the device reports a write fault (EIO)            -> 25 "Device fault"
//   the device is out of paper (ENOSPC)               -> 27 "Out of paper"
//   any other failure                                 -> 57 "Device I/O error"
#pragma once

#include <cstddef>
#include <string>

#include "console/printer.h"

namespace nomen {

class PrinterDevice final : public Printer {
 public:
  // The standard printer is /dev/lp0; tests pass a stand-in device.
  explicit PrinterDevice(std::string path = "/dev/lp0", int timeout_ms = 2000)
      : path_(std::move(path)), timeout_ms_(timeout_ms) {}
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // Opens the device at the first character.
  void write(unsigned char ch) override;

 private:
  void put(const char* bytes, std::size_t n);

  std::string path_;
  int timeout_ms_;
  int fd_ = -1;
};

// The error number of a printer failure with this errno.
int printer_error(int err);

}  // namespace nomen
