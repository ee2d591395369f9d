// Where the printer echo goes: every character the console writes to the
// screen while the echo is on, and each typed line whole after Enter.
// The process's device is console/posix/printer_device.h; tests record.
#pragma once

namespace nomen {

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints one character; a carriage return is followed by a line feed.
  // Throws RunError on a device failure.
  virtual void write(unsigned char ch) = 0;
};

}  // namespace nomen
