// A console held in memory: standard input and output are both
// "redirected", the input is a given text and the output is collected. It
// lets a whole program run in-process, for fuzzing and tests.
#pragma once

#include <string>

#include "console/redirected_keys.h"
#include "console/terminal.h"

namespace nomen {

class MemoryTerminal final : public Terminal, public OutputSink, public ByteSource {
 public:
  explicit MemoryTerminal(std::string input) : input_(std::move(input)) {}

  // Everything the program wrote to its standard output.
  const std::string& output_text() const { return output_; }

  bool stdin_is_console() const override { return false; }
  bool stdout_is_console() const override { return false; }
  Display* display() override { return nullptr; }
  std::pair<int, int> start_position() const override { return {1, 1}; }
  OutputSink& output() override { return *this; }
  ByteSource& input() override { return *this; }
  std::string read_keyboard(int) override { return {}; }
  void discard_typeahead() override {}
  void set_line_editing(bool) override {}
  void set_cursor(Cursor) override {}
  void write_direct(std::string_view text) override { output_.append(text); }
  void flush() override {}
  void restore() override {}

  void write(std::string_view bytes) override { output_.append(bytes); }
  int next_byte() override {
    return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_++]) : -1;
  }
  std::string_view buffered() override { return std::string_view(input_).substr(pos_); }
  void skip(std::size_t n) override { pos_ += n; }

 private:
  std::string input_;
  std::size_t pos_ = 0;
  std::string output_;
};

}  // namespace nomen
