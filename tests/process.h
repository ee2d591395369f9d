// Running commands and the built programs from the tests: the one process
// runner, and the file and waiting helpers the process tests share.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nomen::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long any single expected event may take to show up.
constexpr auto kDeadline = 10s;

// Polls `done` until it holds or `timeout` has passed; true if it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDeadline);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view content);

// A scratch directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Exit status of a waitpid status: the code, or 128 + the signal.
int exit_status(int wstatus);

struct RunOptions {
  std::string input;             // the whole standard input (a file)
  std::vector<std::string> env;  // "NAME=value" entries added to the environment
  std::string out_path;          // standard output goes to this file or device
                                 // instead of being collected
  bool err_to_out = false;       // standard error collected with standard output
  std::chrono::milliseconds timeout = 20s;
};

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status or 128 + signal; -1 when killed at the timeout
};

// Runs argv[0] (looked up in PATH) with argv, in a session of its own
// without a controlling terminal, so that it sees only files. NO87 and
// TMUX are removed from its environment.
RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// A process whose standard input and output are pipes the test holds, for
// what must happen while the input is still open (standard error is the
// test's own). Started as run_process starts one; `in_child` runs in the
// child just before the program starts (more redirections, descriptor
// modes). Killed at the end if it still runs.
class PipedProcess {
 public:
  explicit PipedProcess(const std::vector<std::string>& argv, const std::function<void()>& in_child = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // Writes all of `bytes` to its standard input.
  void write(std::string_view bytes);
  // Reads its standard output up to and including the next line end; what
  // came (maybe nothing) when the output ends or `timeout` passes first.
  std::string read_line(std::chrono::milliseconds timeout = kDeadline);
  // Ends its standard input.
  void close_input();
  // Waits for its end: the exit status, or 128 + the signal; -1 when it
  // was killed at the timeout.
  int wait(std::chrono::milliseconds timeout = 20s);

  // For tests that work the pipes themselves (non-blocking reads, a writer
  // thread, signals).
  int pid() const { return pid_; }
  int input_fd() const { return to_; }
  int output_fd() const { return from_; }

 private:
  int pid_ = -1;
  int to_ = -1;    // its standard input
  int from_ = -1;  // its standard output
  std::string buffered_;
};

}  // namespace nomen::e2e
