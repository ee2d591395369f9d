/*
 * Counts finished units and keeps one status line on a terminal up to date. advance, in the
 * header, adds to the count and, while the line may be shown, calls tick; tick compares the clock
 * with the next due time, and draw builds the text with line and hands it to the terminal's write
 * callback. hide erases what is drawn, and finish also stops later drawing. The quiet flag is
 * shared by the process and read at construction, so it has to be set before a Progress is made.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace nomen::cli {

namespace {

std::atomic<bool> quiet{false};

// Set while a line is on standard error, so that a signal handler can clear
// it (write(2) is async-signal-safe).
volatile std::sig_atomic_t line_on_stderr = 0;

constexpr std::string_view kClear = "\r\x1b[K";

void write_stderr(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, s.data(), s.size());
    // A signal interrupted the call before a byte was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line is not worth failing for
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Standard error is a terminal that does not also show standard output.
bool stderr_shows_progress() {
  if (!::isatty(STDERR_FILENO)) return false;
  if (!::isatty(STDOUT_FILENO)) return true;
  struct stat out{}, err{};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  // st_rdev identifies the terminal device itself; st_dev would only identify the file system
  // holding its node, which two different terminals share.
  return out.st_rdev != err.st_rdev;
}

int stderr_width() {
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before 2
    // (six left) and one before 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string duration_text(std::uint64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

}  // namespace

void Progress::set_quiet(bool q) { quiet = q; }

// The signal handler's part: clears a line left on standard error.
void clear_progress_from_signal() {
  if (line_on_stderr) {
    ::write(STDERR_FILENO, kClear.data(), kClear.size());
    line_on_stderr = 0;
  }
}

Progress::Progress(std::string unit, std::optional<std::uint64_t> total)
    : Progress(std::move(unit), total,
               Terminal{Clock::now,
                        [](std::string_view s) {
                          write_stderr(s);
                          // hide sends exactly kClear, while draw sends kClear with text after it,
                          // so this comparison tells an erased line from a drawn one.
                          line_on_stderr = s != kClear;
                        },
                        stderr_width()}) {
  // The delegated constructor looked at the quiet flag alone; a real terminal must also pass the
  // device check.
  shown_ = !quiet && stderr_shows_progress();
}

Progress::Progress(std::string unit, std::optional<std::uint64_t> total, Terminal terminal)
    : unit_(std::move(unit)), total_(total), terminal_(std::move(terminal)), shown_(!quiet) {
  start_ = terminal_.now();
  next_ = start_ + kFirstAfter;
}

Progress::~Progress() { finish(); }

void Progress::tick() {
  const Clock::time_point now = terminal_.now();
  if (now < next_) return;
  draw(now);
  next_ = now + kRedrawEvery;
}

void Progress::draw(Clock::time_point now) {
  std::optional<double> part;
  if (!total_ && whole_ > 0) part = static_cast<double>(part_) / static_cast<double>(whole_);
  std::string text = line(unit_, done_, total_, now - start_, part);
  // The lower bound of 1 keeps a zero or negative width from turning into a huge unsigned size.
  const auto room = static_cast<std::size_t>(std::max(terminal_.width - 1, 1));
  if (text.size() > room) text.resize(room);
  terminal_.write(std::string(kClear) + text);
  drawn_ = true;
}

void Progress::hide() {
  if (!drawn_) return;
  terminal_.write(kClear);
  drawn_ = false;
}

void Progress::finish() {
  hide();
  shown_ = false;
}

std::string Progress::line(std::string_view unit, std::uint64_t done, std::optional<std::uint64_t> total,
                           Clock::duration elapsed, std::optional<double> part) {
  std::string s = grouped(done);
  // The part done, from 0 to 1, when it is known.
  std::optional<double> fraction;
  if (total) {
    s += " of " + grouped(*total) + " " + std::string(unit);
    // With more done than the total, fraction stays empty, and so no time left is given.
    if (*total >= done) fraction = *total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(*total);
    const std::uint64_t percent = *total == 0 ? 100 : std::min<std::uint64_t>(done * 100 / *total, 100);
    s += " (" + std::to_string(percent) + "%)";
  } else {
    s += ' ';
    s += unit;
    if (part && *part >= 0 && *part <= 1) {
      fraction = *part;
      s += " (" + std::to_string(static_cast<int>(*part * 100)) + "%)";
    }
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    s += ", " + grouped(static_cast<std::uint64_t>(rate)) + " " + std::string(unit) + "/s";
    if (fraction && *fraction > 0) {
      // 10,000 of 40,000 in 2 s gives 2 * 0.75 / 0.25 = 6 s; adding 0.5 below rounds to the
      // nearest second.
      const double left = seconds * (1 - *fraction) / *fraction;
      s += ", " + duration_text(static_cast<std::uint64_t>(left + 0.5)) + " left";
    }
  }
  return s;
}

}  // namespace nomen::cli
