// Running the built programs on a real terminal: a pseudo-terminal that
// plays the terminal side of a program (forkpty), and what the terminal
// tests share beside the process runner of process.h.
//
// Everything waits by polling against a deadline rather than sleeping a
// fixed time, so the tests hold up on a slow or busy machine.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace nomen::e2e {

// Single-quotes a word for sh.
inline std::string shell_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Drops escape sequences, CR and BEL from terminal output, keeping the
// characters that show; a cursor move to a line further down counts as a
// line break.
inline std::string visible_text(std::string_view s) {
  std::string v;
  int line = 1;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      if (i + 1 < s.size() && s[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) ++j;
        if (j < s.size() && s[j] == 'H') {
          const std::string_view body = s.substr(i + 2, j - i - 2);
          const int to = body.empty() || body[0] == ';' ? 1 : std::atoi(std::string(body).c_str());
          if (to > line) v += '\n';
          line = to;
        }
        i = j + 1;
      } else {
        i += 2;  // ESC 7, ESC 8
      }
      continue;
    }
    if (s[i] == '\n') ++line;
    if (static_cast<unsigned char>(s[i]) >= 0x20 || s[i] == '\n') v += s[i];
    ++i;
  }
  return v;
}

// The settings of a pseudo-terminal nobody has changed yet.
inline termios fresh_terminal_settings() {
  int master = -1, slave = -1;
  termios t{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::tcgetattr(slave, &t);
  ::close(slave);
  ::close(master);
  return t;
}

inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A program running on a pseudo-terminal of 80 columns and 25 lines, the
// test being the terminal: it reads what the program writes and types the
// bytes a terminal would send.
class PtyProcess {
 public:
  struct Options {
    std::string stdout_file;    // standard output to this file instead
    bool close_stdout = false;  // standard output closed
    std::string stderr_file;    // standard error to this file instead
    std::string term = "xterm-256color";
    bool block_hangup = false;  // SIGHUP blocked, so that only the reads see the hang-up
  };

  // Starts `path` with TERM=xterm-256color (or o.term; empty: no TERM)
  // and without NO87. With `stdout_file`, standard output goes to that
  // file and only standard input (and /dev/tty) is the terminal.
  explicit PtyProcess(const std::string& path, const std::string& stdout_file = "")
      : PtyProcess(path, with_stdout(stdout_file)) {}
  PtyProcess(const std::string& path, const Options& o) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
    if (pid_ == 0) {
      const auto redirect = [](const std::string& file, int to) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(126);
        ::dup2(fd, to);
        ::close(fd);
      };
      if (!o.stdout_file.empty()) redirect(o.stdout_file, 1);
      if (o.close_stdout) ::close(1);
      if (!o.stderr_file.empty()) redirect(o.stderr_file, 2);
      if (o.block_hangup) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
      }
      if (o.term.empty()) {
        ::unsetenv("TERM");
      } else {
        ::setenv("TERM", o.term.c_str(), 1);
      }
      ::unsetenv("NO87");
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProcess() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int ws = 0;
      ::waitpid(pid_, &ws, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  static Options with_stdout(const std::string& file) {
    Options o;
    o.stdout_file = file;
    return o;
  }
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The terminal goes away, as when its window is closed.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }

  // Types bytes, as the terminal sends them, in one write.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t w = ::write(master_, bytes.data(), bytes.size());
      if (w < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          pump(10);
          continue;
        }
        throw std::runtime_error("write to the pseudo-terminal failed");
      }
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
  }

  // Everything the program has written to the terminal so far.
  const std::string& output() const { return out_; }

  // Reads what the program writes for up to timeout_ms.
  void pump(int timeout_ms) {
    if (master_ < 0) return;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        out_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // EIO: the program is gone
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      if (p.revents & (POLLHUP | POLLERR)) {
        // Take what is still buffered, then stop.
        while ((n = ::read(master_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<std::size_t>(n));
        return;
      }
    }
  }

  // Waits until the output from `from` on holds `needle`; true if it came.
  bool wait_output(std::string_view needle, std::size_t from = 0,
                   std::chrono::milliseconds timeout = kDeadline) {
    return wait_until(
        [&] {
          pump(0);
          return out_.find(needle, std::min(from, out_.size())) != std::string::npos;
        },
        timeout);
  }

  // Waits until the visible characters of the output from `from` on hold
  // `needle`.
  bool wait_visible(std::string_view needle, std::size_t from = 0,
                    std::chrono::milliseconds timeout = kDeadline) {
    return wait_until(
        [&] {
          pump(0);
          return visible_text(std::string_view(out_).substr(std::min(from, out_.size())))
                     .find(needle) != std::string::npos;
        },
        timeout);
  }

  // Collects output for a while, for checks that something does not happen.
  void settle(std::chrono::milliseconds for_how_long) {
    const auto end = Clock::now() + for_how_long;
    while (Clock::now() < end) pump(20);
  }

  // The terminal's settings as the program left them.
  termios settings() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }

  // Whether the program is still running.
  bool running() {
    if (status_) return false;
    int ws = 0;
    if (::waitpid(pid_, &ws, WNOHANG) == pid_) status_ = exit_status(ws);
    return !status_;
  }

  // The exit status, once the program has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = kDeadline) {
    wait_until(
        [&] {
          pump(0);
          return !running();
        },
        timeout);
    pump(0);
    return status_;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
  std::optional<int> status_;
};

}  // namespace nomen::e2e
