/*
 * Runs a program with its standard streams on files and collects what it wrote and how it ended.
 * Both public functions go through one helper, which fills the input file before forking and reads
 * the scratch files back only once the child has been waited for. With files instead of pipes,
 * parent and child cannot block on each other however long the transcript is.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nomen::testing {

namespace {

std::string temp_file(const std::string& content) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/nomen_run_XXXXXX";
  // mkstemp writes the chosen name over the X's in place, so path names the real file afterwards.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  if (!content.empty() && ::write(fd, content.data(), content.size()) !=
                              static_cast<ssize_t>(content.size())) {
    throw std::runtime_error("write");
  }
  ::close(fd);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

namespace {

RunResult run(const std::string& path, const std::string& input,
              const std::vector<std::string>& env, const std::string* out_path) {
  const std::string in = temp_file(input);
  const std::string out = out_path ? *out_path : temp_file("");
  const std::string err = temp_file("");
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    // An inherited NO87 is dropped, so the program sees it only when env sets it; rfind at
    // position 0 is a prefix test.
    if (std::string(*e).rfind("NO87=", 0) != 0) vars.emplace_back(*e);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // These pointers refer into vars, which must not change from here until execve.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: the program sees only files
    const int i = ::open(in.c_str(), O_RDONLY);
    // Without O_CREAT the target has to exist already, as a scratch file or device does.
    const int o = ::open(out.c_str(), O_WRONLY | O_TRUNC);
    const int e = ::open(err.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  RunResult r;
  int ws = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls, since a blocking waitpid could not keep the deadline.
  while (::waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &ws, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A run killed at the deadline gives 128 + 9 = 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  // A caller's out_path is neither read nor deleted.
  if (!out_path) {
    r.out = slurp(out);
    ::unlink(out.c_str());
  }
  r.err = slurp(err);
  ::unlink(in.c_str());
  ::unlink(err.c_str());
  return r;
}

}  // namespace

RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& env) {
  return run(path, input, env, nullptr);
}

RunResult run_program_to(const std::string& path, const std::string& input,
                         const std::string& out_path) {
  return run(path, input, {}, &out_path);
}

}  // namespace nomen::testing
