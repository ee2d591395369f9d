// The console on a POSIX terminal: the only code of the console that
// talks to the operating system, with the printer device, the terminal's
// state (terminal_state.h) and the signals (signals.h) beside it. Every
// byte for the terminal's screen is made by the renderers of
// console/ansi_display.h; this file sends them.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/ansi_display.h"
#include "console/posix/printer_device.h"
#include "console/posix/process_terminal.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_state.h"
#include "console/runtime.h"

namespace nomen {
namespace {

// Whether bytes hold a device attributes answer, CSI ? digits and ; then c.
bool has_device_attributes(const std::string& s) {
  for (std::size_t i = s.find("\x1b[?"); i != std::string::npos; i = s.find("\x1b[?", i + 1)) {
    std::size_t j = i + 3;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
    if (j < s.size() && s[j] == 'c') return true;
  }
  return false;
}

class PosixTerminal final : public Terminal, public OutputSink, public ByteSource {
 public:
  PosixTerminal();
  ~PosixTerminal() override { restore(); }

  // In the plain mode the terminal is standard input and output like a
  // file: plain lines out, lines from its own line editing in.
  bool stdin_is_console() const override { return stdin_tty_ && !plain_; }
  bool stdout_is_console() const override { return stdout_tty_ && !plain_; }
  bool shows_typed_lines() const override { return plain_ && stdin_tty_ && stdout_tty_; }
  Display* display() override {
    if (screen_fd_ < 0) return nullptr;
    if (state_.relative) return &typing_;
    return &display_;
  }
  std::pair<int, int> start_position() const override { return start_; }
  std::pair<int, int> size() const override;
  OutputSink& output() override { return *this; }
  ByteSource& input() override { return *this; }
  Printer& printer() override { return printer_; }

  std::string read_keyboard(int timeout_ms) override;
  void discard_typeahead() override;
  void set_line_editing(bool on) override;
  void set_cursor(Cursor shape) override;
  void write_direct(std::string_view text) override;
  void flush() override;
  void restore() override;
  Clock::time_point now() const override { return Clock::now(); }
  void sleep(std::chrono::milliseconds how_long) override { std::this_thread::sleep_for(how_long); }
  bool take_interrupt() override;
  bool take_redraw() override;

  // OutputSink: the redirected standard output.
  void write(std::string_view bytes) override {
    // The console hands over its buffer whole: that goes out as it is,
    // without another copy; smaller pieces are gathered first.
    if (out_.empty() && bytes.size() >= kWriteThrough) return send_output(bytes);
    out_.append(bytes);
    if (out_.size() >= kFlushAt) flush_output();
  }
  // ByteSource: the redirected standard input.
  int next_byte() override;
  std::string_view buffered() override { return {in_buf_.get() + in_pos_, in_len_ - in_pos_}; }
  void skip(std::size_t n) override { in_pos_ += n; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  static constexpr std::size_t kWriteThrough = 1 << 14;

  void flush_output();
  void send_output(std::string_view bytes);
  [[noreturn]] void output_failed();
  void flush_screen();
  // take_redraw's work once a stop or a resize has come; kept out of line so
  // that the check before each statement stays cheap.
  [[gnu::noinline]] bool redraw_after_signal();
  // The terminal has gone: nothing more is sent to it.
  [[noreturn]] void hang_up();
  // Every change of state_ is copied for the backstop.
  void publish() { set_backstop(state_); }
  bool query_terminal();
  void go_plain();
  termios mode(bool editing) const;

  // How long the start-up query waits for the terminal's answer.
  static constexpr int kAnswerWait = 500;

  bool stdin_tty_ = false;
  bool stdout_tty_ = false;
  bool plain_ = false;  // no escape sequences: TERM says so, or no answer
  int key_fd_ = -1;     // where keys come from (standard input, a terminal)
  int screen_fd_ = -1;  // where the screen is drawn
  bool own_screen_fd_ = false;
  bool restored_ = false;
  bool gone_ = false;
  TerminalState state_;
  std::pair<int, int> start_{1, 1};
  std::string screen_out_;
  AnsiDisplay display_{screen_out_};
  RelativeDisplay typing_{screen_out_};
  std::string out_;
  std::string typeahead_;  // keyboard bytes read while asking the terminal
  // Redirected input is read a mebibyte at a time (the system reads a
  // file with less work in large pieces).
  static constexpr std::size_t kInputSize = 1 << 20;
  std::unique_ptr<char[]> in_buf_ = std::make_unique_for_overwrite<char[]>(kInputSize);
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool in_end_ = false;
  PrinterDevice printer_;
};

// Terminals that cannot take escape sequences: the plain mode.
bool is_dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

PosixTerminal::PosixTerminal() {
  stdin_tty_ = ::isatty(STDIN_FILENO) == 1;
  stdout_tty_ = ::isatty(STDOUT_FILENO) == 1;
  install_handlers();
  set_signal_mark(&g_signal_mark);
  ::signal(SIGPIPE, SIG_IGN);
  plain_ = (stdin_tty_ || stdout_tty_) && is_dumb_terminal();
  if (plain_) return;  // the terminal is left as it is
  if (stdin_tty_) key_fd_ = STDIN_FILENO;
  if (stdout_tty_) {
    screen_fd_ = STDOUT_FILENO;
  } else if (stdin_tty_) {
    // The typing is shown on the terminal the keyboard belongs to.
    screen_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    own_screen_fd_ = screen_fd_ >= 0;
  }
  if (key_fd_ >= 0) {
    state_.fd = key_fd_;
    if (::tcgetattr(key_fd_, &state_.original) != 0) {
      throw std::runtime_error(std::string("cannot read the terminal settings: ") +
                               std::strerror(errno));
    }
    state_.have_termios = true;
    state_.running = mode(false);
    publish();
    if (::tcsetattr(key_fd_, TCSANOW, &state_.running) != 0) {
      throw std::runtime_error(std::string("cannot set up the terminal: ") + std::strerror(errno));
    }
  }
  if (screen_fd_ >= 0) {
    state_.screen_fd = screen_fd_;
    if (key_fd_ >= 0 && !query_terminal()) {
      go_plain();
      return;
    }
    state_.screen_set_up = true;
    state_.relative = !stdout_tty_;
    if (!state_.relative) {
      const auto [rows, columns] = size();
      state_.windowed = display_.set_size(rows, columns, false);
    }
    publish();
    set_up_screen(state_);
    install_resize_handler();
    // The scroll-region set-up homes the cursor on some terminals; put it
    // back where the screen model starts.
    display()->cursor(std::min(start_.first, 24), std::min(start_.second, 80));
  }
}

// A terminal that did not answer the start-up query is taken as one that
// knows no escape sequences: its settings go back as they were, and the
// keys typed meanwhile are the start of the input.
void PosixTerminal::go_plain() {
  plain_ = true;
  ::tcsetattr(key_fd_, TCSANOW, &state_.original);
  state_ = TerminalState{};
  publish();
  if (own_screen_fd_) ::close(screen_fd_);
  own_screen_fd_ = false;
  key_fd_ = screen_fd_ = -1;
  in_len_ = std::min(typeahead_.size(), kInputSize);
  typeahead_.copy(in_buf_.get(), in_len_);
  typeahead_.clear();
}

termios PosixTerminal::mode(bool editing) const {
  termios t = state_.original;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  if (editing) {
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  } else {
    t.c_lflag |= ISIG;
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Asks the cursor position and the kitty keyboard protocol in one round
// trip; bytes typed meanwhile are kept as typed-ahead keys. False when the
// terminal does not answer.
bool PosixTerminal::query_terminal() {
  for (const char* s : {ansi::kAskPosition, ansi::kAskKeyboard, ansi::kAskAttributes}) write_str(screen_fd_, s);
  std::string got;
  while (!has_device_attributes(got)) {
    const std::string more = read_keyboard(kAnswerWait);
    if (more.empty()) break;  // a terminal that does not answer
    got += more;
  }
  const bool answered = has_device_attributes(got);
  std::string rest;
  for (std::size_t i = 0; i < got.size();) {
    if (got.compare(i, 2, "\x1b[") == 0) {
      std::size_t j = i + 2;
      while (j < got.size() && (got[j] < 0x40 || got[j] > 0x7e)) ++j;
      if (j < got.size()) {
        const std::string body = got.substr(i + 2, j - i - 2);
        const char fin = got[j];
        if (fin == 'R') {
          int l = 1, c = 1;
          if (std::sscanf(body.c_str(), "%d;%d", &l, &c) == 2) start_ = {l > 25 ? 25 : l, c};
          i = j + 1;
          continue;
        }
        if (fin == 'u' && !body.empty() && body[0] == '?') {
          state_.kitty = true;
          i = j + 1;
          continue;
        }
        if (fin == 'c' && !body.empty() && body[0] == '?') {
          i = j + 1;
          continue;
        }
      }
    }
    rest += got[i++];
  }
  typeahead_ += rest;
  return answered;
}

std::string PosixTerminal::read_keyboard(int timeout_ms) {
  flush();
  std::string got;
  if (!typeahead_.empty()) {
    got.swap(typeahead_);
    timeout_ms = 0;
  }
  if (key_fd_ < 0) return got;
  pollfd p{key_fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return got;  // nothing yet, or a signal
  char buf[256];
  const ssize_t n = ::read(key_fd_, buf, sizeof buf);
  if (n > 0) {
    got.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    // In raw mode a read of nothing, like EIO, means the terminal has
    // gone (POLLHUP or POLLERR make the poll return at once).
    if (got.empty()) hang_up();
  }
  return got;
}

void PosixTerminal::hang_up() {
  gone_ = true;
  throw TerminalGone{};
}

void PosixTerminal::discard_typeahead() {
  typeahead_.clear();
  if (key_fd_ >= 0) ::tcflush(key_fd_, TCIFLUSH);
}

void PosixTerminal::set_line_editing(bool on) {
  if (key_fd_ < 0) return;
  state_.running = mode(on);
  publish();
  ::tcsetattr(key_fd_, TCSANOW, &state_.running);
}

void PosixTerminal::set_cursor(Cursor shape) {
  if (screen_fd_ < 0) return;
  switch (shape) {
    case Cursor::kDefault: screen_out_ += ansi::kCursorDefault; break;
    case Cursor::kOverwrite: screen_out_ += ansi::kCursorUnderline; break;
    case Cursor::kInsert: screen_out_ += ansi::kCursorBlock; break;
  }
}

void PosixTerminal::write_direct(std::string_view text) {
  out_.append(text);
  flush_output();
}

void PosixTerminal::flush() {
  flush_screen();
  flush_output();
}

void PosixTerminal::flush_screen() {
  if (screen_fd_ >= 0) display_.render();
  if (screen_out_.empty()) return;
  // A terminal that has gone takes nothing; its hang-up is noticed where
  // a key is awaited.
  if (screen_fd_ >= 0 && !gone_) write_all(screen_fd_, screen_out_.data(), screen_out_.size());
  screen_out_.clear();
}

void PosixTerminal::flush_output() {
  if (out_.empty()) return;
  const bool ok = write_all(STDOUT_FILENO, out_.data(), out_.size());
  out_.clear();
  if (!ok) output_failed();
}

void PosixTerminal::send_output(std::string_view bytes) {
  if (!write_all(STDOUT_FILENO, bytes.data(), bytes.size())) output_failed();
}

void PosixTerminal::output_failed() {
  if (errno == EPIPE) throw ReaderGone{};
  if (stdout_tty_ && terminal_hung_up(STDOUT_FILENO, errno)) hang_up();
  throw OutputFailed{std::string("cannot write to standard output: ") + std::strerror(errno)};
}

int PosixTerminal::next_byte() {
  if (in_pos_ == in_len_) {
    if (in_end_) return kEnd;
    flush();
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, in_buf_.get(), kInputSize);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A descriptor inherited in non-blocking mode: wait for the input.
        if (errno != EINTR && wait_ready(STDIN_FILENO, POLLIN)) continue;
        if (g_interrupt || g_stop) return kInterrupted;
        continue;
      }
      if (n <= 0) {
        // The terminal's end of file (Ctrl+D) is an end of input; its
        // hang-up is not.
        if (stdin_tty_ && terminal_hung_up(STDIN_FILENO, n < 0 ? errno : 0)) hang_up();
        in_end_ = true;
        return kEnd;
      }
      in_pos_ = 0;
      in_len_ = static_cast<std::size_t>(n);
      break;
    }
  }
  return static_cast<unsigned char>(in_buf_[in_pos_++]);
}

void PosixTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  try {
    flush();
  } catch (const OutputFailed&) {
  } catch (const ReaderGone&) {
  } catch (const TerminalGone&) {
  }
  if (!gone_) give_back_all(state_);
  state_.screen_set_up = false;
  state_.have_termios = false;
  publish();
  if (own_screen_fd_) ::close(screen_fd_);
}

std::pair<int, int> PosixTerminal::size() const {
  winsize w{};
  if (screen_fd_ >= 0 && ::ioctl(screen_fd_, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
    return {w.ws_row, w.ws_col};
  }
  return {25, 80};
}

bool PosixTerminal::take_interrupt() {
  if (!g_interrupt) return false;
  g_interrupt = 0;
  return true;
}

bool PosixTerminal::take_redraw() {
  // Asked before every statement: the common answer costs two loads.
  if (!g_stop && !g_resized) return false;
  return redraw_after_signal();
}

bool PosixTerminal::redraw_after_signal() {
  bool redraw = false;
  if (g_stop) {
    g_stop = 0;
    // The terminal goes back as it was found while the process is stopped,
    // and is taken over again when it continues.
    give_back_all(state_);
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    install_stop_handler();
    if (state_.have_termios) ::tcsetattr(state_.fd, TCSANOW, &state_.running);
    set_up_screen(state_);
    redraw = true;
  }
  if (g_resized) {
    g_resized = 0;
    if (state_.screen_set_up && !state_.relative) {
      const auto [rows, columns] = size();
      state_.windowed = display_.set_size(rows, columns, true);
      publish();
      flush_screen();
      set_up_scrolling(state_);
      redraw = true;
    }
  }
  return redraw;
}

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed,
// before anything else takes its number: the terminal opened on a closed
// descriptor 1 would get the transcript. It is opened for reading only, so
// that a write to a closed standard output still fails.
bool open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", O_RDONLY);
    if (got != fd) return false;
  }
  return true;
}

}  // namespace

int run_on_process_terminal(std::string_view name, const std::function<int(Terminal&)>& run) {
  const std::string program(name);
  if (!open_missing_standard_descriptors()) {
    std::fprintf(stderr, "%s: cannot open /dev/null: %s\n", program.c_str(), std::strerror(errno));
    return kExitError;
  }
  std::unique_ptr<PosixTerminal> term;
  try {
    term = std::make_unique<PosixTerminal>();
  } catch (const TerminalGone&) {
    return kExitHangUp;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return kExitError;
  }
  return run(*term);
}

}  // namespace nomen
