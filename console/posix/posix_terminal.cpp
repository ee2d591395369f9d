// The console on a POSIX terminal: the only code of the console that
// talks to the operating system (with the printer device beside it).
//
// Every escape sequence sent to the terminal is one of the constants below
// (CSI is ESC [), or a cursor move, CSI l;c H, to line l, column c. A line
// end inside the scroll region is LF after a move to the line's start, so
// the region scrolls when the cursor is on line 24.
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

#include "console/cp437.h"
#include "console/posix/printer_device.h"
#include "console/posix/process_terminal.h"
#include "console/runtime.h"
#include "console/window.h"

namespace nomen {
namespace {

constexpr char kHome[] = "\x1b[H";                  // cursor to line 1, column 1
constexpr char kClearScreen[] = "\x1b[2J";          // the whole screen
constexpr char kClearToCursor[] = "\x1b[1J";        // from the top of the screen to the cursor
constexpr char kClearLine[] = "\x1b[2K";            // the cursor's line
constexpr char kScrollRegion[] = "\x1b[1;24r";      // lines 1..24, so line 25 never scrolls
constexpr char kWholeScreenScrolls[] = "\x1b[r";    // scroll region back to the whole screen
constexpr char kAutowrapOff[] = "\x1b[?7l";         // the console makes its own new lines
constexpr char kAutowrapOn[] = "\x1b[?7h";
constexpr char kSaveCursor[] = "\x1b" "7";          // around the scroll-region changes
constexpr char kRestoreCursor[] = "\x1b" "8";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kAskPosition[] = "\x1b[6n";          // answer CSI l;c R
// The kitty keyboard protocol is asked for (answer CSI ? flags u) before
// the device attributes (answer CSI ? ... c), which every terminal answers.
constexpr char kAskKeyboard[] = "\x1b[?u";
constexpr char kAskAttributes[] = "\x1b[c";
// Kitty keyboard flags 1 + 8 + 16: disambiguate keys and report all keys
// as escape codes with their text, so that Ctrl+Pause, Ctrl+Num Lock and
// Ctrl+Print Screen can be seen; CSI < u gives the terminal's flags back.
constexpr char kKittyKeysOn[] = "\x1b[>25u";
constexpr char kKittyKeysOff[] = "\x1b[<u";
constexpr char kCursorUnderline[] = "\x1b[4 q";     // steady underline: overwrite mode
constexpr char kCursorBlock[] = "\x1b[2 q";         // steady block: insert mode
constexpr char kCursorDefault[] = "\x1b[0 q";       // the terminal's own
constexpr char kBell = '\a';

// Set by the signal handlers, taken by the statement check.
volatile std::sig_atomic_t g_interrupt = 0;  // SIGINT
volatile std::sig_atomic_t g_stop = 0;       // SIGTSTP: stop at the next check
volatile std::sig_atomic_t g_resized = 0;    // SIGWINCH: draw again at the next check
// Set by each of the three with its own flag: the statement check looks at
// the flags only once this is set. Set at the start, so the first check
// looks at them all.
volatile std::sig_atomic_t g_signal_mark = 1;

// What the terminal was found as, and how it is set up now.
struct TerminalState {
  int fd = -1;         // the keyboard's descriptor (termios), -1 when none
  int screen_fd = -1;  // where escape sequences go, -1 when nowhere
  bool have_termios = false;
  termios original{};
  termios running{};
  bool screen_set_up = false;
  bool windowed = false;  // smaller than 80x25: the window view draws
  bool relative = false;  // only the typing is shown: no scrolling set up
  bool kitty = false;
};
// A copy of the terminal's state for the handlers of the signals that end
// the run, which give the terminal back from it.
TerminalState g_backstop;

// Waits until fd is ready for `events` (a descriptor inherited in
// non-blocking mode says EAGAIN instead of waiting itself). False when a
// signal ended the wait.
bool wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, -1) >= 0;
}

// Whether the terminal on fd has hung up, after a read of nothing or a
// failure with error `err`.
bool terminal_hung_up(int fd, int err) {
  if (err == EIO) return true;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// Writes everything; async-signal-safe. False (with errno) on a failure.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_ready(fd, POLLOUT);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void write_str(int fd, const char* s) { write_all(fd, s, std::strlen(s)); }

// Whether bytes hold a device attributes answer, CSI ? digits and ; then c.
bool has_device_attributes(const std::string& s) {
  for (std::size_t i = s.find("\x1b[?"); i != std::string::npos; i = s.find("\x1b[?", i + 1)) {
    std::size_t j = i + 3;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
    if (j < s.size() && s[j] == 'c') return true;
  }
  return false;
}

// Undoes the screen set-up; async-signal-safe.
void give_back_screen(const TerminalState& s) {
  if (s.screen_fd < 0 || !s.screen_set_up) return;
  const int fd = s.screen_fd;
  if (s.kitty) write_str(fd, kKittyKeysOff);
  if (!s.relative) {
    for (const char* seq : {kSaveCursor, kWholeScreenScrolls, kRestoreCursor, kAutowrapOn}) {
      write_str(fd, seq);
    }
  }
  write_str(fd, kCursorDefault);
  write_str(fd, kShowCursor);
}

// The scrolling for the model: lines 1..24 at 80x25 or more; the whole
// screen, scrolled by the window view itself, on a smaller terminal.
void set_up_scrolling(const TerminalState& s) {
  if (s.relative) return;
  for (const char* seq : {kSaveCursor, s.windowed ? kWholeScreenScrolls : kScrollRegion,
                          kRestoreCursor, kAutowrapOff}) {
    write_str(s.screen_fd, seq);
  }
}

void set_up_screen(const TerminalState& s) {
  if (s.screen_fd < 0 || !s.screen_set_up) return;
  set_up_scrolling(s);
  if (s.kitty) write_str(s.screen_fd, kKittyKeysOn);
}

// Gives the screen and the keyboard back as they were found;
// async-signal-safe.
void give_back_all(const TerminalState& s) {
  give_back_screen(s);
  if (s.have_termios) ::tcsetattr(s.fd, TCSAFLUSH, &s.original);
}

// The handlers only set flags, except the backstop of the signals that end
// the run: it gives the terminal back from its copy of the state first.
void on_interrupt(int) {
  g_interrupt = 1;
  g_signal_mark = 1;
}
void on_stop(int) {
  g_stop = 1;
  g_signal_mark = 1;
}
void on_resize(int) {
  g_resized = 1;
  g_signal_mark = 1;
}

void on_fatal_signal(int sig) {
  give_back_all(g_backstop);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_stop_handler() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, nullptr);
}

void install_handlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_interrupt;
  ::sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_fatal_signal;
  sa.sa_flags = SA_RESETHAND;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGQUIT, &sa, nullptr);
  install_stop_handler();
}

// A terminal's cells for the window view: cursor moves and glyphs, a
// clear, and line feeds on the bottom row to scroll the whole screen.
class AnsiCanvas final : public Canvas {
 public:
  explicit AnsiCanvas(std::string& out) : out_(out) {}
  void set_rows(int rows) { rows_ = rows; }

  void put(int row, int column, std::uint8_t ch) override {
    go(row, column);
    out_ += cp437_glyph(ch);
    ++column_;
  }
  void clear() override {
    out_ += kHome;
    out_ += kClearScreen;
    row_ = column_ = 1;
  }
  void scroll_up(int rows) override {
    go(rows_, 1);
    out_.append(static_cast<std::size_t>(rows), '\n');
  }
  void bell() override { out_ += kBell; }
  void cursor(int row, int column) override { go(row, column); }

 private:
  void go(int row, int column) {
    if (row == row_ && column == column_) return;
    out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
    row_ = row;
    column_ = column;
  }

  std::string& out_;
  int rows_ = 25;
  int row_ = 0;  // where the terminal's cursor is; 0 = not known
  int column_ = 0;
};

// The ANSI/VT drawing of the screen model: on a terminal of at least 80x25
// straight from the model's changes, at the top left; on a smaller one
// through the window view. Output is collected and sent with one write
// when flushed.
class AnsiDisplay : public Display {
 public:
  explicit AnsiDisplay(std::string& out) : out_(out), canvas_(out), window_(canvas_, 25, 80) {}

  // Sets the terminal's size; true when the window view draws. At the
  // start the terminal is taken as blank from the cursor on, as the model
  // is; after a change of size what it shows is not known.
  bool set_size(int rows, int columns, bool changed) {
    windowed_ = rows < 25 || columns < 80;
    canvas_.set_rows(rows);
    window_.resize(rows, columns, changed);
    line_ = column_ = 0;
    return windowed_;
  }
  // Brings the terminal up to date before a flush.
  void render() {
    if (windowed_) window_.render();
  }

  void put(int line, int column, std::uint8_t ch) override {
    if (windowed_) return window_.put(line, column, ch);
    go(line, column);
    out_ += cp437_glyph(ch);
    column_ = column < 80 ? column + 1 : 80;
  }
  void scroll_print_area() override {
    if (windowed_) return window_.scroll_print_area();
    go_anyway(24, 1);
    out_ += '\n';
    line_ = 0;
  }
  void clear_all() override {
    if (windowed_) return window_.clear_all();
    out_ += kHome;
    out_ += kClearScreen;
    line_ = 1;
    column_ = 1;
  }
  void clear_print_area() override {
    if (windowed_) return window_.clear_print_area();
    go_anyway(24, 80);
    out_ += kClearToCursor;
    out_ += kHome;
    line_ = 1;
    column_ = 1;
  }
  void clear_bottom_line() override {
    if (windowed_) return window_.clear_bottom_line();
    go_anyway(25, 1);
    out_ += kClearLine;
    line_ = 25;
    column_ = 1;
  }
  void bell() override { out_ += kBell; }
  void cursor(int line, int column) override {
    if (windowed_) return window_.cursor(line, column);
    go(line, column);
  }

 private:
  void go(int line, int column) {
    if (line != line_ || column != column_) go_anyway(line, column);
  }
  void go_anyway(int line, int column) {
    out_ += "\x1b[" + std::to_string(line) + ';' + std::to_string(column) + 'H';
    line_ = line;
    column_ = column;
  }

  std::string& out_;
  AnsiCanvas canvas_;
  WindowView window_;
  bool windowed_ = false;
  int line_ = 0;  // where the terminal's cursor is; 0 = not known
  int column_ = 0;
};

// The typing on a terminal that standard output does not go to, and that
// may show that output meanwhile (as with | tee): drawn where the
// terminal's cursor stands, with relative moves only (a line end is CR LF),
// never an absolute position or a clear. The bottom line is not shown, and
// a repaint only takes the model's cursor as where the terminal's is.
class RelativeDisplay final : public Display {
 public:
  explicit RelativeDisplay(std::string& out) : out_(out) {}

  void put(int line, int column, std::uint8_t ch) override {
    if (line >= 25 || repainting_) return;
    go(line, column);
    out_ += cp437_glyph(ch);
    ++column_;
  }
  void scroll_print_area() override {
    out_ += "\r\n";
    column_ = 1;
  }
  void clear_all() override { repainting_ = true; }
  void clear_print_area() override {}
  void clear_bottom_line() override {}
  void bell() override { out_ += kBell; }
  void cursor(int line, int column) override {
    if (line >= 25) return;
    if (repainting_ || line_ == 0) {
      repainting_ = false;
      line_ = line;
      column_ = column;
    }
    go(line, column);
  }

 private:
  void go(int line, int column) {
    for (; line_ < line; ++line_) {
      out_ += "\r\n";
      column_ = 1;
    }
    if (line < line_) out_ += "\x1b[" + std::to_string(line_ - line) + 'A';
    if (column > column_) out_ += "\x1b[" + std::to_string(column - column_) + 'C';
    if (column < column_) out_ += "\x1b[" + std::to_string(column_ - column) + 'D';
    line_ = line;
    column_ = column;
  }

  std::string& out_;
  bool repainting_ = false;
  int line_ = 0;  // the model's place of the terminal's cursor; 0 = not known
  int column_ = 0;
};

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
  void publish() { g_backstop = state_; }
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
    // Without SA_RESTART, so that a wait for a key ends at once.
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_resize;
    ::sigaction(SIGWINCH, &sa, nullptr);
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
  for (const char* s : {kAskPosition, kAskKeyboard, kAskAttributes}) write_str(screen_fd_, s);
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
    case Cursor::kDefault: screen_out_ += kCursorDefault; break;
    case Cursor::kOverwrite: screen_out_ += kCursorUnderline; break;
    case Cursor::kInsert: screen_out_ += kCursorBlock; break;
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
