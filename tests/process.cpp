#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nomen::e2e {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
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
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/nomen_e2e_XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int exit_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  const TempDir dir;
  const std::string in = dir.file("in");
  const std::string out = options.out_path.empty() ? dir.file("out") : options.out_path;
  const std::string err = options.err_to_out ? out : dir.file("err");
  write_file(in, options.input);
  write_file(dir.file("out"), "");
  write_file(dir.file("err"), "");

  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("NO87=", 0) != 0 && v.rfind("TMUX=", 0) != 0) vars.push_back(v);
  }
  vars.insert(vars.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_TRUNC);
    const int e = options.err_to_out ? o : ::open(err.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::environ = envp.data();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  RunResult r;
  int ws = 0;
  const auto deadline = Clock::now() + options.timeout;
  while (::waitpid(pid, &ws, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &ws, 0);
      ws = -1;
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  r.status = ws == -1 ? -1 : exit_status(ws);
  if (options.out_path.empty()) r.out = read_file(out);
  if (!options.err_to_out) r.err = read_file(err);
  return r;
}

}  // namespace nomen::e2e
