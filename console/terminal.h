// The process's console, behind one small interface.
//
// Everything that touches the operating system or speaks escape sequences
// lives behind this interface (posix_terminal.cpp): whether standard input
// and output are the terminal, drawing the screen, reading keyboard bytes,
// raw mode for line editing, the buffered standard output, the redirected
// standard input, and giving the terminal back at the end. Code above it
// deals in screen operations, bytes of keys and texts only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/display.h"

namespace nomen {

// A failed write to the redirected standard output; ends the run with
// status 1 and a message on standard error.
struct OutputFailed {
  std::string message;
};

// Bytes of a redirected standard input (redirected_keys.h).
class ByteSource;

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard input / standard output is the terminal.
  virtual bool stdin_is_console() const = 0;
  virtual bool stdout_is_console() const = 0;

  // The terminal's screen, or null when no terminal shows anything.
  virtual Display* display() = 0;
  // Where the terminal's cursor stood at the start (line, column).
  virtual std::pair<int, int> start_position() const = 0;

  // The redirected standard output.
  virtual OutputSink& output() = 0;
  // The redirected standard input.
  virtual ByteSource& input() = 0;

  // Keyboard bytes that arrive within timeout_ms (0: only those already
  // there; negative: wait for at least one). Empty when none came.
  virtual std::string read_keyboard(int timeout_ms) = 0;
  // Drops keyboard bytes typed ahead and not yet read.
  virtual void discard_typeahead() = 0;
  // Raw mode (no signals from keys, every byte a key) while a line is
  // edited; otherwise keys are not echoed and Ctrl+C, Ctrl+Z act as signals.
  virtual void set_line_editing(bool on) = 0;
  // Cursor shapes: the terminal's own outside line editing, an underline in
  // overwrite mode, a block in insert mode. The terminal's own comes back
  // at the end.
  enum class Cursor { kDefault, kOverwrite, kInsert };
  virtual void set_cursor(Cursor shape) = 0;

  // Writes straight to standard output, outside the console's handling
  // (the error report, "*Break*", the key wait).
  virtual void write_direct(std::string_view text) = 0;
  // Sends everything buffered.
  virtual void flush() = 0;
  // Gives the terminal back as it was found.
  virtual void restore() = 0;

  // Whether SIGINT arrived since the last call (and clears it).
  static bool take_interrupt();
  // Whether the process was stopped and continued since the last call (and
  // clears it): the screen must be drawn again.
  static bool take_resumed();
  // Opens the process's console; throws std::runtime_error when it cannot
  // be set up.
  static std::unique_ptr<Terminal> open();
};

}  // namespace nomen
