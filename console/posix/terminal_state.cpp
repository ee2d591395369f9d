/*
 * Writes escape sequences and terminal settings straight to descriptors, without buffers or
 * allocation, so that signal handlers can use the same code. A TerminalState says what was set up,
 * and the set-up and give-back functions act only on the parts it marks. All sequences go through
 * write_all(), which retries until everything is out or a real error occurs.
 */
#include "console/posix/terminal_state.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/ansi_display.h"

namespace nomen {

bool wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, -1) >= 0;
}

bool terminal_hung_up(int fd, int err) {
  if (err == EIO) return true;
  pollfd p{fd, POLLIN, 0};
  // A zero timeout looks without waiting. POLLHUP and POLLERR are reported even though only POLLIN
  // is asked for.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The result can be ignored: after a signal the write is simply tried again, and waits
        // again if needed.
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

namespace {

// Undoes the screen set-up; async-signal-safe.
void give_back_screen(const TerminalState& s) {
  if (s.screen_fd < 0 || !s.screen_set_up) return;
  const int fd = s.screen_fd;
  if (s.kitty) write_str(fd, ansi::kKittyKeysOff);
  if (!s.relative) {
    // Changing the scroll region moves the cursor to the top left corner, so the cursor is saved
    // before and restored after it.
    for (const char* seq : {ansi::kSaveCursor, ansi::kWholeScreenScrolls, ansi::kRestoreCursor,
                            ansi::kAutowrapOn}) {
      write_str(fd, seq);
    }
  }
  write_str(fd, ansi::kCursorDefault);
  write_str(fd, ansi::kShowCursor);
}

}  // namespace

void set_up_scrolling(const TerminalState& s) {
  if (s.relative) return;
  for (const char* seq : {ansi::kSaveCursor, s.windowed ? ansi::kWholeScreenScrolls : ansi::kScrollRegion,
                          ansi::kRestoreCursor, ansi::kAutowrapOff}) {
    write_str(s.screen_fd, seq);
  }
}

void set_up_screen(const TerminalState& s) {
  if (s.screen_fd < 0 || !s.screen_set_up) return;
  set_up_scrolling(s);
  if (s.kitty) write_str(s.screen_fd, ansi::kKittyKeysOn);
}

void give_back_all(const TerminalState& s) {
  give_back_screen(s);
  // TCSAFLUSH lets written output drain first, then drops unread input, so leftover keys do not
  // reach the shell. Without have_termios, `original` holds no real settings to restore.
  if (s.have_termios) ::tcsetattr(s.fd, TCSAFLUSH, &s.original);
}

}  // namespace nomen
