#include "interrupt.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "progress.h"

namespace nomen::cli {

namespace {

volatile std::sig_atomic_t writing = 0;  // write_lines is under way
volatile std::sig_atomic_t pending = 0;  // the signal it is to end by
// What a signal must undo first: the GIS part's temporary layers (set
// there; the rest of nomen writes no layer and does not link GDAL).
void (*cleanup)() noexcept = nullptr;

[[noreturn]] void end_by(int sig) {
  if (cleanup) cleanup();
  clear_progress_from_signal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  _exit(128 + sig);  // not reached: the signal ends the process
}

void on_signal(int sig) {
  if (writing) {
    pending = sig;
    return;
  }
  end_by(sig);
}

// Writes all of the text, through interrupted writes.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void set_signal_cleanup(void (*f)() noexcept) { cleanup = f; }

void install_signal_handlers() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  // No SA_RESTART: a write to a pipe or a terminal that waits returns, so
  // that the line under way is finished and the process ends at once.
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old{};
    // A signal ignored by whoever started nomen (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

bool write_lines(int fd, std::string_view text) {
  writing = 1;
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ok = false;
      break;
    }
    if (pending) {
      if (done > 0 && text[done - 1] != '\n') {
        const std::size_t end = text.find('\n', done);
        write_all(fd, text.substr(done, end == std::string_view::npos ? std::string_view::npos : end + 1 - done));
      }
      end_by(pending);
    }
  }
  writing = 0;
  if (pending) end_by(pending);
  return ok;
}

}  // namespace nomen::cli
