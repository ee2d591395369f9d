// Start-up, the statement check, the error report, the break stop and the
// termination sequence, over the process's Terminal.
#include "console/runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/keyboard_watch.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/printer.h"
#include "console/redirected_keys.h"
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

// How the keyboard watch sorts a decoded key.
WatchKey watch_key(const KeyEvent& k) {
  switch (k.key) {
    case Key::CtrlBreak: return WatchKey::kCtrlBreak;
    case Key::Hold: return WatchKey::kCtrlNumLock;
    case Key::PrinterEcho: return WatchKey::kCtrlPrtSc;
    case Key::Ins: return WatchKey::kLockOrIns;
    default: return WatchKey::kOther;
  }
}

// How long a started escape sequence waits for its next byte before it is
// taken as a lone Esc.
constexpr auto kEscapeWait = std::chrono::milliseconds(50);

class Session;

// Keys for the line editor from the keyboard, with the statement check
// running while it waits.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(Session& s) : s_(s) {}
  KeyEvent next() override;
  void insert_mode(bool on) override;

 private:
  Session& s_;
};

// Bytes of a redirected standard input; a SIGINT while it waits is a break.
class InputBytes : public ByteSource {
 public:
  InputBytes(Session& s, ByteSource& in) : s_(s), in_(in) {}
  int next_byte() override;
  std::string_view buffered() override { return in_.buffered(); }
  void skip(std::size_t n) override { in_.skip(n); }

 private:
  Session& s_;
  ByteSource& in_;
};

class Session : public LineReader {
 public:
  Session(const Module& module, Terminal& term);

  int run(const ProgramBuilder& build);

  // The statement check: printer echo, hold, break.
  void check();
  // Reads and sorts keyboard bytes for up to timeout_ms.
  void poll_keyboard(int timeout_ms);
  std::deque<KeyEvent>& typed() { return typed_; }
  Terminal& term() { return term_; }

  Text read_line() override;

 private:
  // After Enter: the line end, and the line itself wherever it was not
  // shown yet.
  void end_line(const Text& line, Screen* shown);
  void start_up();
  void report(int number);
  void break_stop();
  void key_wait();
  void toggle_echo();

  const Module& module_;
  Terminal& term_;
  std::unique_ptr<Screen> screen_;       // the console's screen, when stdout is the terminal
  std::unique_ptr<Screen> echo_screen_;  // the keyboard's terminal, when only stdout is redirected
  std::unique_ptr<Console> console_;
  std::unique_ptr<PromptedInput> input_;
  std::unique_ptr<Program> program_;
  KeyboardWatch watch_;
  KeyDecoder decoder_;
  std::deque<KeyEvent> typed_;  // keys typed ahead, for the next prompt
  std::chrono::steady_clock::time_point last_byte_{};
  bool keyboard_ = false;  // standard input is the terminal
  Printer printer_;
  bool echo_on_ = false;
  bool editing_ = false;
  TerminalKeys terminal_keys_{*this};
  std::unique_ptr<InputBytes> input_bytes_;
  std::unique_ptr<RedirectedKeys> redirected_keys_;
};

Session::Session(const Module& module, Terminal& term)
    : module_(module), term_(term), keyboard_(term.stdin_is_console()) {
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

  input_ = std::make_unique<PromptedInput>(*console_, *this);
  if (!term_.stdin_is_console()) {
    input_bytes_ = std::make_unique<InputBytes>(*this, term_.input());
    redirected_keys_ = std::make_unique<RedirectedKeys>(*input_bytes_);
  }
}

void Session::toggle_echo() {
  echo_on_ = !echo_on_;
  if (echo_on_) {
    console_->set_echo([this](std::uint8_t ch) { printer_.write(ch); });
  } else {
    console_->set_echo(nullptr);
  }
}

void Session::poll_keyboard(int timeout_ms) {
  if (!keyboard_) return;
  const auto now = std::chrono::steady_clock::now();
  if (decoder_.pending()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        last_byte_ + kEscapeWait - now).count();
    if (timeout_ms < 0 || timeout_ms > left) timeout_ms = left > 0 ? static_cast<int>(left) : 0;
  }
  const std::string bytes = term_.read_keyboard(timeout_ms);
  std::vector<KeyEvent> keys;
  if (!bytes.empty()) {
    last_byte_ = std::chrono::steady_clock::now();
    keys = decoder_.feed(bytes);
  } else if (decoder_.pending() && std::chrono::steady_clock::now() - last_byte_ >= kEscapeWait) {
    keys = decoder_.timeout();
  }
  for (const KeyEvent& k : keys) {
    // Outside line editing Ctrl+C is a break request like Ctrl+Break.
    const bool is_break = !editing_ && k.key == Key::Break;
    const WatchKey w = is_break ? WatchKey::kCtrlBreak : watch_key(k);
    if (watch_.on_key(w)) typed_.push_back(k);
  }
}

void Session::check() {
  if (Terminal::take_resumed()) {
    if (screen_) screen_->repaint();
    if (echo_screen_) echo_screen_->repaint();
  }
  poll_keyboard(0);
  if (Terminal::take_interrupt()) watch_.on_interrupt();
  if (watch_.take_echo_request()) toggle_echo();
  if (watch_.take_hold_request()) {
    watch_.hold();
    if (screen_) screen_->show_cursor();
    while (watch_.held()) {
      poll_keyboard(100);
      if (Terminal::take_interrupt()) watch_.on_interrupt();
    }
    if (watch_.take_echo_request()) toggle_echo();
  }
  if (watch_.take_break_request()) throw BreakRequested{};
}

KeyEvent TerminalKeys::next() {
  for (;;) {
    if (!s_.typed().empty()) {
      const KeyEvent k = s_.typed().front();
      s_.typed().pop_front();
      return k;
    }
    s_.check();
    s_.poll_keyboard(50);
  }
}

void TerminalKeys::insert_mode(bool on) {
  s_.term().set_cursor(on ? Terminal::Cursor::kInsert : Terminal::Cursor::kOverwrite);
}

int InputBytes::next_byte() {
  for (;;) {
    const int b = in_.next_byte();
    if (b != -2) return b;  // -2: interrupted by a signal while waiting
    s_.check();
  }
}

Text Session::read_line() {
  if (!term_.stdin_is_console()) {
    // Redirected input: typed as keys, shown on the screen if there is one.
    // A plain line that is already read in is taken whole when nothing has
    // to be shown.
    std::optional<Text> plain;
    if (!screen_) plain = redirected_keys_->take_plain_line();
    const Text line = plain ? *std::move(plain) : edit_line(*redirected_keys_, screen_.get());
    end_line(line, screen_.get());
    return line;
  }
  Screen* echo = screen_ ? screen_.get() : echo_screen_.get();
  Text line;
  {
    // Raw keys and the editor's cursor while the line is edited.
    struct Editing {
      Session& s;
      explicit Editing(Session& session) : s(session) {
        s.editing_ = true;
        s.term_.set_line_editing(true);
        s.term_.set_cursor(Terminal::Cursor::kOverwrite);
      }
      ~Editing() {
        s.editing_ = false;
        s.term_.set_line_editing(false);
        s.term_.set_cursor(Terminal::Cursor::kDefault);
      }
    } editing(*this);
    line = edit_line(terminal_keys_, echo);
  }
  end_line(line, echo);
  return line;
}

void Session::end_line(const Text& line, Screen* shown) {
  if (shown && shown == screen_.get()) {
    // The typed line stays on the console's screen as typed; the printer
    // echo gets it whole.
    if (echo_on_) {
      for (char c : line) printer_.write(static_cast<std::uint8_t>(c));
    }
    console_->line_end();
    return;
  }
  // Standard output is redirected: the whole line and its end go there, so
  // it holds a transcript, and the screen that showed the typing (if any)
  // moves on too.
  if (shown) {
    shown->new_line();
    shown->show_cursor();
  }
  console_->write(line);
  console_->line_end();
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

void Session::report(int number) {
  const std::size_t at = program_ ? program_->current() : 0;
  const int label = program_ ? program_->label_at(at) : 0;
  if (screen_) screen_->show_cursor();
  std::string line = "\n";
  line += error_report(number, label, module_, at);
  line += '\n';
  term_.write_direct(line);
}

void Session::break_stop() {
  typed_.clear();
  term_.discard_typeahead();
  if (screen_) {
    // At the cursor on the screen, wrapping at column 80 like any text.
    for (char c : std::string_view("*Break*")) screen_->put_printable(static_cast<std::uint8_t>(c));
    screen_->show_cursor();
    term_.flush();
  } else {
    term_.write_direct("*Break*");
  }
}

void Session::key_wait() {
  if (!(term_.stdin_is_console() && term_.stdout_is_console())) return;
  term_.write_direct("\nHit any key to return to system");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  typed_.clear();
  term_.discard_typeahead();
  editing_ = true;  // every key counts, Ctrl+C included
  term_.set_line_editing(true);
  watch_.clear();
  for (bool got = false; !got;) {
    poll_keyboard(-1);
    got = !typed_.empty();
    typed_.clear();
  }
  term_.write_direct("\n");
}

int Session::run(const ProgramBuilder& build) {
  int status = kExitNormal;
  try {
    start_up();
    Io io{*console_, *input_};
    program_ = std::make_unique<Program>(build(io));
    program_->run([this] { check(); });
  } catch (const RunError& e) {
    report(e.number);
    status = kExitError;
  } catch (const BreakRequested&) {
    break_stop();
    status = kExitBreak;
  }
  if (status != kExitNormal) key_wait();
  // The terminal's cursor goes where the console's stands, so whatever
  // comes after the run starts there.
  if (screen_) screen_->show_cursor();
  if (echo_screen_) echo_screen_->show_cursor();
  term_.flush();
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
  }
}

int run_program(const Module& module, const ProgramBuilder& build) {
  std::unique_ptr<Terminal> term;
  try {
    term = Terminal::open();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(module.name).c_str(), e.what());
    return kExitError;
  }
  return run_program(module, build, *term);
}

}  // namespace nomen
