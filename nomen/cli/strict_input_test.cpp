// nomen run as a program on input that can be read more than one way, or
// not at all: what it answers, and what it refuses with which message.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  std::string out, err;
  int status = -1;
};

std::string temp_path(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  std::string p = std::string(dir ? dir : "/tmp") + "/nomen_strict_" + what + "_XXXXXX";
  int fd = ::mkstemp(p.data());
  if (fd >= 0) ::close(fd);
  return p;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs nomen with `input` on standard input; standard output goes to
// `device` when one is given.
Result nomen(std::vector<std::string> args, const std::string& input = "", const std::string& device = "") {
  std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, device.empty() ? out.c_str() : device.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_TRUNC, 0);
  args.insert(args.begin(), NOMEN_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Result r;
  if (posix_spawn(&pid, NOMEN_PATH, &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = slurp(out);
  r.err = slurp(err);
  for (auto& p : {in, out, err}) ::unlink(p.c_str());
  return r;
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

struct Case {
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string out, err;
};

// Runs each case and checks its whole output, error text and status.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Result r = nomen(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << joined(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joined(c.args);
    EXPECT_EQ(r.err, c.err) << joined(c.args);
  }
}

TEST(Options, ARepeatableScaleTakesOneValueAUse) {
  check({
      {{"sheet", "--scale", "25000", "37.6173", "55.7558"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "--scale=25k", "37.6173", "55.7558"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "-s", "25k", "-s", "1M", "37.6173", "55.7558", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,sheet_1000000\n37.6173,55.7558,N-37-4-В-а,N-37\n", ""},
  });
}

TEST(Coordinates, ExponentsAreReadAndOutOfRangeSaysSo) {
  check({
      {{"sheet", "37.6", "1e-05", "-s", "1M"}, "", 0, "A-37\n", ""},
      {{"sheet", "3.76173E1", "5.57558e+1", "-s", "25k"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "1e400", "55", "-s", "1M"}, "", 1, "",
       "nomen: 1e400: out of range: a longitude lies within ±180°\n"},
      {{"sheet", "--grid", "7.412e6", "6.17e6", "-s", "100k", "-f", "csv"}, "", 0,
       "easting,northing,sheet_100000,datum,zone,grid,sk42_lon,sk42_lat\n"
       "7.412e6,6.17e6,N-37-16,SK-42,7,EPSG:28407,37.602347637,55.644712047\n", ""},
      {{"sheet", "--grid", "1e400", "6170000", "-s", "1M"}, "", 1, "",
       "nomen: «1e400» is out of range (the easting)\n"},
  });
}

}  // namespace
