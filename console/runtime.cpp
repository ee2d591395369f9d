// One run of a program, in the order the run meets its steps: start-up
// (the screens, the console and its line reader, NO87, the arithmetic),
// the program logic under the statement check, then the termination
// (termination.h). The keyboard (keyboard_input.h) and the two line
// readers (line_readers.h) are rooms of their own.
#include "console/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/keyboard_input.h"
#include "console/line_readers.h"
#include "console/termination.h"
#include "console/terminal.h"
#include "numeric/run_error.h"

namespace nomen {

std::string code_address(const Module& module, std::size_t index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", module.segment,
                static_cast<unsigned>(0x0010 + 0x0A * index) & 0xFFFFu);
  return buf;
}

std::string error_report(int number, int label, const Module& module, std::size_t index) {
  std::string field(module.name.substr(0, 8));
  field.resize(8, ' ');
  return std::string(error_text(number)) + " in line " + std::to_string(label) + " of module " +
         field + " at address " + code_address(module, index);
}

namespace {

class Session {
 public:
  Session(const Module& module, Terminal& term);
  int run(const ProgramBuilder& build);

 private:
  void start_up();
  // The statement check, before every statement and while a key or a byte
  // of input is awaited: a stop, the keyboard, SIGINT, then the printer
  // echo, hold and break requests. Without a keyboard to read only a stop,
  // a resize or SIGINT can ask for anything, and SIGINT only for a break:
  // that is all the check looks at then, and only once a signal has come.
  void check() {
    if (keyboard_read_) return keyboard_check();
    if (!term_.take_signal_mark()) return;
    take_stop();
    take_interrupt();
    if (keyboard_.watch().take_break_request()) throw BreakRequested{};
  }
  void keyboard_check();
  void take_stop();
  void take_interrupt();

  const Module& module_;
  Terminal& term_;
  const bool keyboard_read_;  // standard input is the terminal
  std::unique_ptr<Screen> screen_;       // the console's screen, when stdout is the terminal
  std::unique_ptr<Screen> echo_screen_;  // the keyboard's terminal, when only stdout is redirected
  std::unique_ptr<Console> console_;
  KeyboardInput keyboard_;
  std::unique_ptr<PrinterEcho> echo_;
  std::unique_ptr<LineReader> reader_;
  std::unique_ptr<PromptedInput> input_;
  std::unique_ptr<Program> program_;
};

Session::Session(const Module& module, Terminal& term)
    : module_(module), term_(term), keyboard_read_(term.stdin_is_console()), keyboard_(term) {
  if (term_.stdout_is_console()) {
    const auto [line, column] = term_.start_position();
    screen_ = std::make_unique<Screen>(term_.display(), line, column);
    console_ = std::make_unique<Console>(*screen_);
  } else {
    console_ = std::make_unique<Console>(term_.output());
    if (term_.stdin_is_console() && term_.display()) {
      const auto [line, column] = term_.start_position();
      echo_screen_ = std::make_unique<Screen>(term_.display(), line, column);
    }
  }
  echo_ = std::make_unique<PrinterEcho>(*console_, term_.printer());
  Check check = [this] { this->check(); };
  if (term_.stdin_is_console()) {
    Screen* shown = screen_ ? screen_.get() : echo_screen_.get();
    reader_ = std::make_unique<TerminalLineReader>(term_, keyboard_, check, *console_, shown, *echo_);
  } else {
    reader_ = std::make_unique<RedirectedLineReader>(term_.input(), check, *console_, *echo_,
                                                     term_.shows_typed_lines());
  }
  input_ = std::make_unique<PromptedInput>(*console_, *reader_);
}

void Session::start_up() {
  // NO87: its value, without leading blanks, then a line break; nothing
  // else depends on it. It goes through the console, so no control byte
  // in it reaches the terminal raw.
  if (const char* no87 = std::getenv("NO87")) {
    const Text value = left_trim(no87);
    if (!value.empty()) {
      console_->write(value);
      console_->line_end();
    }
  }
  arithmetic_start();
}

void Session::take_stop() { repaint_if_asked(term_, screen_.get(), echo_screen_.get()); }

void Session::take_interrupt() {
  if (term_.take_interrupt()) keyboard_.watch().on_interrupt();
}

void Session::keyboard_check() {
  KeyboardWatch& watch = keyboard_.watch();
  take_stop();
  keyboard_.poll(0);
  take_interrupt();
  if (watch.take_echo_request()) echo_->toggle();
  if (watch.take_hold_request()) {
    watch.hold();
    if (screen_) screen_->show_cursor();
    while (watch.held()) {
      keyboard_.poll(100);
      take_interrupt();
      take_stop();
    }
    if (watch.take_echo_request()) echo_->toggle();
  }
  if (watch.take_break_request()) throw BreakRequested{};
}

int Session::run(const ProgramBuilder& build) {
  Termination end(term_, keyboard_, screen_.get(), echo_screen_.get());
  int status = kExitNormal;
  std::string report;
  try {
    start_up();
    Io io{*console_, *input_};
    program_ = std::make_unique<Program>(build(io));
    program_->run([this] { check(); });
  } catch (const RunError& e) {
    const std::size_t at = program_ ? program_->current() : 0;
    const int label = program_ ? program_->label_at(at) : 0;
    report = nomen::error_report(e.number, label, module_, at);
    status = kExitError;
  } catch (const BreakRequested&) {
    status = kExitBreak;
  }
  // What the program wrote goes out before the texts of its end.
  console_->flush();
  if (status == kExitError) end.error_report(report);
  if (status == kExitBreak) end.break_stop();
  if (status != kExitNormal) end.key_wait();
  end.finish();
  return status;
}

}  // namespace

int run_program(const Module& module, const ProgramBuilder& build, Terminal& term) {
  try {
    Session session(module, term);
    const int status = session.run(build);
    term.restore();
    return status;
  } catch (const OutputFailed& e) {
    term.restore();
    std::fprintf(stderr, "%s: %s\n", std::string(module.name).c_str(), e.message.c_str());
    return kExitError;
  } catch (const ReaderGone&) {
    term.restore();
    return kExitReaderGone;
  } catch (const TerminalGone&) {
    term.restore();
    return kExitHangUp;
  }
}

}  // namespace nomen
