// The built nomen program end to end: arguments, standard input, output,
// standard error and exit status.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

extern char** environ;

namespace {

struct Result {
  std::string out, err;
  int status = -1;
};

std::string temp_path(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  std::string p = std::string(dir ? dir : "/tmp") + "/nomen_cli_" + what + "_XXXXXX";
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
Result nomen(std::vector<std::string> args, const std::string& input = "",
          const std::string& device = "") {
  std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, device.empty() ? out.c_str() : device.c_str(),
                                   O_WRONLY | O_TRUNC, 0);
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

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

// One query on the command line to each subcommand, answered in the spelling
// and the format asked for.
TEST(Nomen, EachSubcommandAnswersAQuery) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"sheet", "37.6173", "55.7558", "--scale", "25000"}, "N-37-4-В-а\n"},
      {{"name", "N-37-4-V-v"}, "N-37-4-В-в\n"},
      {{"name", "N-37-4-В-в", "--latin"}, "N-37-4-V-v\n"},
      {{"parent", "N-37-4-В", "--scale", "200000"}, "N-37-II\n"},
      {{"children", "N-37-4", "--scale", "50000"}, "N-37-4-А\nN-37-4-Б\nN-37-4-В\nN-37-4-Г\n"},
      {{"neighbours", "N-37-144"},
       "N-37-131\nN-37-132\nN-38-121\nN-38-133\nM-38-1\nM-37-12\nM-37-11\nN-37-143\n"},
      {{"bounds", "N-37-4-В-в", "--format", "csv"},
       "input,name,scale,west,south,east,north,centre_lon,centre_lat,nw,ne,se,sw\n"
       "N-37-4-В-в,N-37-4-В-в,25000,37.5000000000,55.6666666667,37.6250000000,55.7500000000,"
       "37.5625000000,55.7083333333,37.5000000000 55.7500000000,37.6250000000 55.7500000000,"
       "37.6250000000 55.6666666667,37.5000000000 55.6666666667\n"},
      // Read exactly: 55°40' is the southern border of N-37-4, held by it.
      {{"sheet", "37.5", "55°40'", "--scale", "50000"}, "N-37-4-В\n"},
  };
  for (const auto& c : cases) {
    Result r = nomen(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, "");
  }
}

TEST(Nomen, EveryScaleFormAndNegativeNumbers) {
  for (std::string scale : {"25000", "1:25000", "1:25 000", "1:25,000", "25k"}) {
    Result r = nomen({"sheet", "37.6173", "55.7558", "--scale", scale});
    EXPECT_EQ(r.out, "N-37-4-В-а\n") << scale;
  }
  for (auto args : {std::vector<std::string>{"sheet", "-73.98", "40.75", "-s", "1M"},
                    std::vector<std::string>{"sheet", "-s", "1M", "--", "-73.98", "40.75"}}) {
    Result r = nomen(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "K-18\n");
  }
  // Without --scale: every scale, one line each.
  Result all = nomen({"sheet", "37.6173", "55.7558"});
  ASSERT_EQ(lines(all.out).size(), 10u) << all.out;
  EXPECT_EQ(lines(all.out)[0], "1:1,000,000  N-37");
  // In the polar cap only the cap itself has a sheet.
  Result cap = nomen({"sheet", "10", "89"});
  EXPECT_EQ(cap.status, 0) << cap.err;
  EXPECT_EQ(cap.out, "1:1,000,000  Z\n");
  EXPECT_EQ(nomen({"sheet", "10", "89", "--scale", "25k"}).status, 1);
}

TEST(Nomen, TouchingListsEverySheetOfAClosedOutline) {
  Result r = nomen({"sheet", "37.5", "55.75", "--scale", "25000", "--touching", "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  std::vector<std::string> names = j["sheet_25000"];
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"N-37-3-Г-б", "N-37-3-Г-г", "N-37-4-В-а", "N-37-4-В-в"}));
}

TEST(Nomen, ExitStatusOfBadInputAndOfUsage) {
  Result bad = nomen({"name", "N-37-145"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("N-37-145"), std::string::npos) << bad.err;
  EXPECT_EQ(lines(bad.err).size(), 1u);

  EXPECT_EQ(nomen({"sheet", "37", "91"}).status, 1);
  Result full = nomen({"sheet", "37", "55"}, "", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "nomen: cannot write the output: No space left on device\n");
  for (auto args : {std::vector<std::string>{}, {"frobnicate"}, {"sheet", "37"},
                    {"sheet", "37", "55", "--bogus"}, {"sheet", "37", "55", "--scale", "12345"},
                    {"sheet", "37", "55", "--format", "xml"}, {"children", "N-37"},
                    {"sheet", "37", "55", "--latin", "--old"}, {"sheet", "1", "2", "--input", "-"}}) {
    Result r = nomen(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back()) << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

TEST(Nomen, HelpOfEveryCommandAndVersion) {
  for (std::string cmd : {"sheet", "bounds", "neighbours", "parent", "children", "name"}) {
    Result r = nomen({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: nomen " + cmd), std::string::npos) << r.out;
  }
  Result help = nomen({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("children"), std::string::npos);
  Result v = nomen({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("nomen ", 0), 0u) << v.out;
}

TEST(Nomen, BatchAnswersEveryRowInOrderAndReportsTheBadOneAtItsLine) {
  std::string input = "lon,lat\n37.6173,55.7558\n181,55\n-73.98,40.75\n\n37°37'02.3\",55 45.3\n";
  Result r = nomen({"sheet", "--input", "-", "--scale", "1:1000000", "--format", "csv"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "lon,lat,sheet_1000000\n"
            "37.6173,55.7558,N-37\n"
            "181,55,\n"
            "-73.98,40.75,K-18\n"
            ",,\n"
            "\"37°37'02.3\"\"\",55 45.3,N-37\n");
  auto err = lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0].rfind("line 3: ", 0), 0u) << err[0];
  EXPECT_EQ(err[1].rfind("line 5: ", 0), 0u) << err[1];

  // From a file, names, text: the bad one an empty line in place.
  std::string path = temp_path("names");
  std::ofstream(path) << "N-37\r\nN-37-145\r\nP-47, 48\r\n";
  Result names = nomen({"name", "--latin", "--input", path});
  ::unlink(path.c_str());
  EXPECT_EQ(names.status, 1);
  EXPECT_EQ(names.out, "N-37\n\nP-47,48\n");
  EXPECT_EQ(names.err.rfind("line 2: ", 0), 0u) << names.err;

  // No control byte of the input reaches the terminal.
  Result esc = nomen({"name", "--input", "-", "--format", "csv"}, "N-\x1b[2J37\n");
  EXPECT_EQ(esc.status, 1);
  EXPECT_EQ(esc.err.find('\x1b'), std::string::npos) << esc.err;
  EXPECT_EQ(esc.out.find('\x1b'), std::string::npos) << esc.out;
}

TEST(Nomen, ABatchFromAPipeAnswersEachRowBeforeTheNextArrives) {
  int to[2], from[2];
  ASSERT_EQ(::pipe(to), 0);
  ASSERT_EQ(::pipe(from), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from[1], 1);
  posix_spawn_file_actions_addclose(&fa, to[1]);
  posix_spawn_file_actions_addclose(&fa, from[0]);
  std::vector<std::string> args = {NOMEN_PATH, "sheet", "--input", "-", "--scale", "1M"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, NOMEN_PATH, &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(to[0]);
  ::close(from[1]);

  // The first row's answer comes while the input is still open.
  ASSERT_EQ(::write(to[1], "37.6 55.7\n", 10), 10);
  std::string got;
  pollfd p{from[0], POLLIN, 0};
  while (got.find('\n') == std::string::npos && ::poll(&p, 1, 10000) == 1) {
    char buf[64];
    ssize_t n = ::read(from[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "N-37\n");
  ::close(to[1]);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  ::close(from[0]);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

TEST(Nomen, GeojsonOutlinesAreDensifiedAlongTheirEdges) {
  Result r = nomen({"children", "N-37", "--scale", "500000", "--format", "geojson", "--densify", "0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["features"].size(), 4u);
  const auto& f = doc["features"][1];
  EXPECT_EQ(f["properties"]["name"], "N-37-Б");
  EXPECT_EQ(f["properties"]["scale"], 500000);
  double w = f["properties"]["west"], s = f["properties"]["south"];
  double e = f["properties"]["east"], n = f["properties"]["north"];
  EXPECT_EQ(std::vector<double>({w, s, e, n}), std::vector<double>({39, 54, 42, 56}));
  const auto& ring = f["geometry"]["coordinates"][0];
  // 3° and 2° edges at most 0.5° apart: at least 6 + 4 + 6 + 4 vertices.
  ASSERT_GE(ring.size(), 21u);
  EXPECT_EQ(ring.front(), ring.back());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    double x = ring[i][0], y = ring[i][1];
    EXPECT_TRUE(x == w || x == e || y == s || y == n) << x << " " << y;
    if (i) {
      double dx = x - double(ring[i - 1][0]), dy = y - double(ring[i - 1][1]);
      EXPECT_TRUE(dx == 0 || dy == 0) << "a step leaves its meridian or parallel";
      EXPECT_LE(std::abs(dx) + std::abs(dy), 0.5 + 1e-9);
    }
  }
}

}  // namespace
