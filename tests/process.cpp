/*
 * Starts programs for the tests and collects what they write and how they end. Both ways of
 * starting one prepare the environment and argument arrays before fork, then redirect and exec in
 * the child. One works through files in a scratch directory and returns when the process is over;
 * the other keeps pipes open for a running dialogue. Both end in the same polling wait, which
 * kills a process that overstays its deadline.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace nomen::e2e {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened yields an empty string, so callers can poll for one that does not
  // exist yet.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the template must
  // be a writable string.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/nomen_e2e_XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

int exit_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A process ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

namespace {

// The environment of a started process: the test's own without NO87 and
// TMUX, and the extra entries.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("NO87=", 0) != 0 && v.rfind("TMUX=", 0) != 0) vars.push_back(v);
  }
  // Added after the filter, so a test can still set NO87 or TMUX itself.
  vars.insert(vars.end(), extra.begin(), extra.end());
  return vars;
}

// The result points into `strings`, which must outlive it and stay unchanged; the closing null
// ends the array for exec and environ.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Waits for pid's end until the deadline, then kills it: the exit status,
// or -1 when it was killed.
int wait_for(pid_t pid, Clock::time_point deadline) {
  int ws = 0;
  while (::waitpid(pid, &ws, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &ws, 0);
      // Already reaped by the blocking waitpid, so no zombie stays behind; the result is -1 rather
      // than 137.
      return -1;
    }
    std::this_thread::sleep_for(2ms);
  }
  return exit_status(ws);
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  const TempDir dir;
  const std::string in = dir.file("in");
  const std::string out = options.out_path.empty() ? dir.file("out") : options.out_path;
  const std::string err = options.err_to_out ? out : dir.file("err");
  write_file(in, options.input);
  // Created up front because the child opens its outputs without O_CREAT; a caller's out_path must
  // likewise exist.
  write_file(dir.file("out"), "");
  write_file(dir.file("err"), "");

  std::vector<std::string> vars = environment(options.env);
  std::vector<char*> envp = pointers(vars);
  std::vector<std::string> arg_strings = argv;
  std::vector<char*> args = pointers(arg_strings);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_TRUNC);
    // Sharing one descriptor shares the file offset, so the two streams follow each other instead
    // of overwriting.
    const int e = options.err_to_out ? o : ::open(err.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::environ = envp.data();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  RunResult r;
  r.status = wait_for(pid, Clock::now() + options.timeout);
  if (options.out_path.empty()) r.out = read_file(out);
  if (!options.err_to_out) r.err = read_file(err);
  return r;
}

PipedProcess::PipedProcess(const std::vector<std::string>& argv, const std::function<void()>& in_child) {
  int to[2], from[2];
  // Close-on-exec drops the child's spare pipe ends; a leftover write end of its own input would
  // keep it from ever seeing end of input.
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> vars = environment({});
  std::vector<char*> envp = pointers(vars);
  std::vector<std::string> arg_strings = argv;
  std::vector<char*> args = pointers(arg_strings);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    // Runs after the pipes are on 0 and 1, so it can change or replace them.
    if (in_child) in_child();
    ::environ = envp.data();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(to[0]);
  ::close(from[1]);
  to_ = to[1];
  from_ = from[0];
}

PipedProcess::~PipedProcess() {
  close_input();
  if (from_ >= 0) ::close(from_);
  // Even a zero timeout checks once first, so a process that has already ended is just reaped.
  if (pid_ > 0) wait(0ms);
}

void PipedProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(to_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the process");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PipedProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // One read may bring several lines: from "a\nb\n" this call returns "a\n" and the next finds
    // "b\n" without reading.
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end + 1);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{from_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buf[4096];
    const ssize_t n = ::read(from_, buf, sizeof buf);
    if (n <= 0) break;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
  return std::exchange(buffered_, {});
}

void PipedProcess::close_input() {
  if (to_ >= 0) ::close(to_);
  // Makes a second call harmless, as when the destructor follows an explicit close.
  to_ = -1;
}

int PipedProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const int status = wait_for(pid_, Clock::now() + timeout);
  // The pid may be reused once reaped, so it is forgotten; a later wait returns -1.
  pid_ = -1;
  return status;
}

}  // namespace nomen::e2e
