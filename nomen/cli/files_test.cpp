// nomen's files under stress, through the built program: layers replaced
// whole or not at all (existing files, failures, full disks, signals, two
// runs at once), long lines, pipes, and a progress line on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A scratch directory of the test's own.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp ? tmp : "/tmp") + "/nomen_files_XXXXXX";
    if (!::mkdtemp(p.data())) throw std::runtime_error("mkdtemp");
    dir_ = p;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }
  const fs::path& dir() const { return dir_; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path dir_;
};

// A running nomen, for what the shared runner (which waits for the end)
// cannot do: signals in the middle of a run, two runs at once, standard
// input a pipe the test writes, standard error a terminal. Standard output
// and error go to files (or standard error to a descriptor).
class Child {
 public:
  struct Io {
    std::string in_path;  // empty: a pipe, written with feed()
    std::string out_path, err_path;
    int err_fd = -1;  // instead of err_path
  };

  Child(std::vector<std::string> args, const Io& io) {
    int in[2] = {-1, -1};
    if (io.in_path.empty() && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (io.in_path.empty())
      posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    else
      posix_spawn_file_actions_addopen(&fa, 0, io.in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, io.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (io.err_fd >= 0)
      posix_spawn_file_actions_adddup2(&fa, io.err_fd, 2);
    else
      posix_spawn_file_actions_addopen(&fa, 2, io.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), NOMEN_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, NOMEN_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (io.in_path.empty()) {
      ::close(in[0]);
      feed_ = in[1];
    }
  }
  ~Child() {
    close_input();
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  // Writes to the child's standard input; false once it reads no more.
  bool feed(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(feed_, text.data(), text.size());
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  int input_fd() const { return feed_; }
  void close_input() {
    if (feed_ >= 0) ::close(feed_);
    feed_ = -1;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  bool running() {
    if (status_ >= 0) return false;
    int ws = 0;
    if (::waitpid(pid_, &ws, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return false;
  }
  // The exit status, or 128 + the signal that ended it; killed after 60 s.
  int wait() {
    for (auto end = std::chrono::steady_clock::now() + 60s; running();) {
      if (std::chrono::steady_clock::now() > end) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(2ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int feed_ = -1;
  int status_ = -1;
};

struct Result {
  std::string out, err;
  int status = -1;
};

// Runs nomen to its end with the shared process runner.
Result run(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), NOMEN_PATH);
  nomen::e2e::RunOptions options;
  options.input = input;
  options.timeout = 60s;
  const nomen::e2e::RunResult r = nomen::e2e::run_process(args, options);
  return {r.out, r.err, r.status};
}

// The feature count ogrinfo reports for the file's first layer (or the
// layer named), -1 when it cannot read it.
long features(const std::string& path, const std::string& layer = "") {
  std::string out;
  const std::string cmd = std::string(OGRINFO) + " -so -ro " + path + " " + layer + (layer.empty() ? " -al" : "") + " 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return -1;
  }
  const auto at = out.find("Feature Count: ");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 15));
}

// The four formats, and the files a layer of each consists of.
struct Format {
  const char* file;
  std::vector<std::string> parts;
  std::vector<std::string> datum;  // KML needs WGS 84
};
const Format kFormats[] = {
    {"l.gpkg", {"l.gpkg"}, {}},
    {"l.geojson", {"l.geojson"}, {}},
    {"l.kml", {"l.kml"}, {"--datum", "wgs84"}},
    {"l.shp", {"l.cpg", "l.dbf", "l.prj", "l.shp", "l.shx"}, {}},
};

// A cover of `sheets` 1:100,000 sheets (a row of them along 55°20'-55°40').
std::vector<std::string> cover(const Format& f, int sheets, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"cover", "-s", "100k", "--box", "36.1", "55.5",
                                   std::to_string(36.1 + 0.5 * (sheets - 1)), "55.5",
                                   "--layer", "PATH"};
  args.insert(args.end(), f.datum.begin(), f.datum.end());
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> at(std::vector<std::string> args, const std::string& path) {
  for (auto& a : args)
    if (a == "PATH") a = path;
  return args;
}

// The bytes of every file of a layer.
std::string layer_bytes(const Scratch& dir, const Format& f) {
  std::string all;
  for (const auto& p : f.parts) all += p + ":" + slurp(dir / p) + "\n";
  return all;
}

// Makes a layer of two sheets of the format in `dir`, lets `spoil` (given
// the layer's path) try to replace it and fail, and checks that the layer's
// files are byte for byte as they were and nothing is left beside them.
void expect_layer_kept(const Scratch& dir, const Format& f,
                       const std::function<void(const std::string& path)>& spoil) {
  const std::string path = dir / f.file;
  ASSERT_EQ(run(at(cover(f, 2), path)).status, 0);
  const std::string before = layer_bytes(dir, f);
  ASSERT_NO_FATAL_FAILURE(spoil(path));
  EXPECT_EQ(layer_bytes(dir, f), before);
  EXPECT_EQ(dir.names(), f.parts);
}

TEST(Layers, AnExistingFileIsReplacedOrAddedToOnlyWhenAsked) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    const std::string path = dir / f.file;
    Result made = run(at(cover(f, 2), path));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(features(path), 2);
    const std::string before = layer_bytes(dir, f);

    Result again = run(at(cover(f, 3), path));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "nomen: " + path + ": exists; --overwrite replaces it, --append adds to it\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(layer_bytes(dir, f), before);

    Result over = run(at(cover(f, 3, {"--overwrite"}), path));
    EXPECT_EQ(over.status, 0) << over.err;
    EXPECT_EQ(features(path), 3);

    Result added = run(at(cover(f, 4, {"--append"}), path));
    if (std::string(f.file) == "l.kml") {
      EXPECT_EQ(added.status, 1);
      EXPECT_EQ(added.err, "nomen: " + path + ": a KML file cannot be added to, only replaced\n");
      EXPECT_EQ(features(path), 3);
    } else {
      EXPECT_EQ(added.status, 0) << added.err;
      EXPECT_EQ(features(path), 7);
    }
    // Nothing is left beside the layer.
    EXPECT_EQ(dir.names(), f.parts);
  }
}

TEST(Layers, AppendAddsALayerPerNameToAGeoPackageAndKeepsTheSchema) {
  Scratch dir;
  const std::string path = dir / "l.gpkg";
  ASSERT_EQ(run(at(cover(kFormats[0], 2, {"--append", "--layer-name", "s100k"}), path)).status, 0);
  ASSERT_EQ(run({"cover", "-s", "50k", "--box", "36.1", "55.45", "36.1", "55.45", "--layer", path, "--append",
                      "--layer-name", "s50k"}).status,
            0);
  ASSERT_EQ(run(at(cover(kFormats[0], 3, {"--append", "--layer-name", "s100k"}), path)).status, 0);
  EXPECT_EQ(features(path, "s100k"), 5);
  EXPECT_EQ(features(path, "s50k"), 1);
  // A layer on another datum is not mixed in.
  Result other = run(at(cover(kFormats[0], 2, {"--append", "--layer-name", "s100k", "--crs", "wgs84"}), path));
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err,
            "nomen: " + path + ": its layer «s100k» has other fields or another datum than a layer of sheets\n");
  EXPECT_EQ(features(path, "s100k"), 5);
  // A file that is no layer is not taken for one.
  put(dir / "package.json", "{\"name\": \"x\"}\n");
  Result json = run(at(cover(kFormats[1], 2, {"--append"}), dir / "package.json"));
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(slurp(dir / "package.json"), "{\"name\": \"x\"}\n");
}

TEST(Layers, ADirectoryIsRefusedAndKeepsItsFiles) {
  Scratch dir;
  fs::create_directory(dir / "x.shp");
  put(dir / "x.shp/keep.shp", "keep");
  for (const char* option : {"--overwrite", "--append"}) {
    Result r = run(at(cover(kFormats[3], 2, {option}), dir / "x.shp"));
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "nomen: " + (dir / "x.shp") + ": is a directory\n") << option;
  }
  EXPECT_EQ(slurp(dir / "x.shp/keep.shp"), "keep");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"x.shp"});
}

// A shapefile is several files: a .dbf (or .shx, .prj, .cpg) of the user's
// own beside a .shp not yet there is not replaced by the layer's.
TEST(Layers, APartOfAShapefileIsNotReplacedUnlessAsked) {
  Scratch dir;
  for (const char* part : {"v.dbf", "v.prj"}) {
    put(dir / part, "user data");
    Result r = run(at(cover(kFormats[3], 2), dir / "v.shp"));
    EXPECT_EQ(r.status, 1) << part;
    EXPECT_EQ(r.err, "nomen: " + (dir / "v.shp") + ": " + (dir / part) +
                         " exists without it and would be replaced by the layer's own; --overwrite replaces it\n");
    EXPECT_EQ(slurp(dir / part), "user data");
    EXPECT_EQ(dir.names(), std::vector<std::string>{part});
    fs::remove(dir / part);
  }
  put(dir / "v.dbf", "user data");
  EXPECT_EQ(run(at(cover(kFormats[3], 2, {"--overwrite"}), dir / "v.shp")).status, 0);
  EXPECT_NE(slurp(dir / "v.dbf"), "user data");
}

TEST(Layers, AFailureWhileWritingLeavesTheOldLayer) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    ASSERT_NO_FATAL_FAILURE(expect_layer_kept(dir, f, [&f](const std::string& path) {
      // An outline step this small is refused when the first outline is made.
      Result r = run(at(cover(f, 2, {"--overwrite", "--densify", "0.0000001"}), path));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "nomen: " + path +
                           ": an outline step that small gives more than 2,000,000 vertices; the file is left "
                           "as it was\n");
    }));
  }
}

// A tmpfs of `kib` KiB mounted at a directory of the test's, or nothing
// where mounting is not allowed.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir, int kib) : dir_(dir) {
    const std::string options = "size=" + std::to_string(kib) + "k";
    if (::mount("nomen-test", dir.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

TEST(Layers, AFullDiskIsAFailedWriteThatLeavesTheOldLayer) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    SmallDisk disk(dir.dir().string(), 512);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs to fill: " << disk.why();
    ASSERT_NO_FATAL_FAILURE(expect_layer_kept(dir, f, [&f](const std::string& path) {
      // About 9,000 sheets: a layer of megabytes.
      std::vector<std::string> args = {"cover", "-s", "25k", "--box", "36", "52", "44", "56", "--layer", path,
                                       "--overwrite"};
      args.insert(args.end(), f.datum.begin(), f.datum.end());
      Result r = run(args);
      EXPECT_EQ(r.status, 1) << r.err;
      // Said as the disk's trouble, not as what the driver made of it.
      EXPECT_EQ(r.err,
                "nomen: " + path + ": cannot write it: No space left on device; the file is left as it was\n");
    }));
  }
}

// The kilometre grid on a full disk: refused in every format, naming the
// user's file, and nothing left (GeoJSON and KML once came out cut short,
// with status 0).
TEST(Layers, AKilometreGridOnAFullDiskIsAFailedWrite) {
  for (const char* name : {"k.gpkg", "k.geojson", "k.kml", "k.shp"}) {
    SCOPED_TRACE(name);
    Scratch dir;
    SmallDisk disk(dir.dir().string(), 64);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs to fill: " << disk.why();
    const std::string path = dir / name;
    Result r = run({"kmgrid", "--box", "36", "52", "38", "54", "--layer", path});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "nomen: " + path + ": cannot write it: No space left on device\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
  }
}

// The same of a scan's VRT, on a disk already full.
TEST(Layers, AVrtOnAFullDiskIsAFailedWrite) {
  Scratch scans;
  put(scans / "scan.pgm", std::string("P5 2 2 255\n") + std::string(4, '\x80'));
  Scratch dir;
  SmallDisk disk(dir.dir().string(), 64);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs to fill: " << disk.why();
  put(dir / "fill", std::string(64 * 1024, 'x'));
  const std::string vrt = dir / "scan.vrt";
  const Result r = run({"corners", "N-37-4", "--scan", scans / "scan.pgm", "--vrt", vrt, "--pixels", "0", "0", "2",
                        "0", "2", "2", "0", "2"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "nomen: " + vrt + ": cannot write it: No space left on device\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"fill"});
}

// A symbolic link at a layer's path is neither replaced by a file nor
// written through, whatever is asked: the link and the file it leads to
// stay as they were.
TEST(Layers, ASymbolicLinkAtTheLayersPathIsRefused) {
  Scratch dir;
  const std::string target = dir / "real.gpkg";
  ASSERT_EQ(run(at(cover(kFormats[0], 2), target)).status, 0);
  const std::string before = slurp(target);
  fs::create_symlink("real.gpkg", dir / "l.gpkg");
  fs::create_symlink("real.gpkg", dir / "v.dbf");
  const std::string refused = ": is a symbolic link (to «real.gpkg»), which is not replaced: give the file it "
                              "leads to, or another name\n";
  struct Try {
    std::vector<std::string> args;
    std::string err;
  };
  const Try tries[] = {
      {at(cover(kFormats[0], 3), dir / "l.gpkg"), "nomen: " + (dir / "l.gpkg") + refused},
      {at(cover(kFormats[0], 3, {"--overwrite"}), dir / "l.gpkg"), "nomen: " + (dir / "l.gpkg") + refused},
      {at(cover(kFormats[0], 3, {"--append"}), dir / "l.gpkg"), "nomen: " + (dir / "l.gpkg") + refused},
      {{"kmgrid", "N-37-4-В", "--layer", dir / "l.gpkg", "--overwrite"},
       "nomen: «" + (dir / "l.gpkg") + "»" + refused},
      // A shapefile's other files are renamed with it.
      {at(cover(kFormats[3], 3, {"--overwrite"}), dir / "v.shp"),
       "nomen: " + (dir / "v.shp") + ": " + (dir / "v.dbf") + " is a symbolic link (to «real.gpkg»), which is not "
       "replaced: give the file it leads to, or another name\n"},
      {{"kmgrid", "N-37-4-В", "--layer", dir / "v.shp", "--overwrite"},
       "nomen: " + (dir / "v.shp") + ": " + (dir / "v.dbf") + " is a symbolic link, which is not replaced: give the "
       "file it leads to, or another name\n"},
  };
  for (const Try& t : tries) {
    const Result r = run(t.args);
    EXPECT_EQ(r.status, 1) << t.args[0];
    EXPECT_EQ(r.err, t.err);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "l.gpkg"));
  EXPECT_TRUE(fs::is_symlink(dir / "v.dbf"));
  EXPECT_EQ(slurp(target), before);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"l.gpkg", "real.gpkg", "v.dbf"}));
}

TEST(Layers, TwoRunsAtOnceLeaveOneWholeLayer) {
  // Replacing: the last to finish wins, whole.
  for (const Format& f : {kFormats[0], kFormats[1], kFormats[3]}) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    const std::string path = dir / f.file;
    ASSERT_EQ(run(at(cover(f, 2), path)).status, 0);
    put(dir / "in", "");
    {
      Child a(at(cover(f, 120, {"--overwrite"}), path), {dir / "in", dir / "a.out", dir / "a.err"});
      Child b(at(cover(f, 119, {"--overwrite"}), path), {dir / "in", dir / "b.out", dir / "b.err"});
      EXPECT_EQ(a.wait(), 0) << slurp(dir / "a.err");
      EXPECT_EQ(b.wait(), 0) << slurp(dir / "b.err");
    }
    const long n = features(path);
    EXPECT_TRUE(n == 120 || n == 119) << n;
  }
  // Making a new file: one run makes it, the other is refused.
  for (const Format& f : {kFormats[0], kFormats[1], kFormats[3]}) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    const std::string path = dir / f.file;
    put(dir / "in", "");
    int a_status, b_status;
    {
      Child a(at(cover(f, 120), path), {dir / "in", dir / "a.out", dir / "a.err"});
      Child b(at(cover(f, 119), path), {dir / "in", dir / "b.out", dir / "b.err"});
      a_status = a.wait();
      b_status = b.wait();
    }
    const long n = features(path);
    if (a_status == 0) {
      EXPECT_EQ(b_status, 1);
      EXPECT_EQ(n, 120);
      EXPECT_NE(slurp(dir / "b.err").find(path + ": exists"), std::string::npos) << slurp(dir / "b.err");
    } else {
      EXPECT_EQ(b_status, 0) << slurp(dir / "b.err");
      EXPECT_EQ(a_status, 1);
      EXPECT_EQ(n, 119);
    }
  }
}

TEST(Layers, AnAppendWhileAnotherRunAddsToTheFileIsRefused) {
  Scratch dir;
  const std::string path = dir / "l.gpkg";
  ASSERT_EQ(run(at(cover(kFormats[0], 2), path)).status, 0);
  // This process holds the lock an appending run takes.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Result r = run(at(cover(kFormats[0], 3, {"--append"}), path));
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nomen: " + path + ": another run is adding to it; try again when it has finished\n");
  EXPECT_EQ(features(path), 2);
  EXPECT_EQ(run(at(cover(kFormats[0], 3, {"--append"}), path)).status, 0);
  EXPECT_EQ(features(path), 5);
}

TEST(Input, ALineOverOneMebibyteIsARowThatFails) {
  Scratch dir;
  const std::string big(std::size_t{2} << 20, '7');
  Result points = run({"sheet", "-s", "1M", "-i", "-"}, "37 55\n" + big + "\r\n-73.98 40.75\n");
  EXPECT_EQ(points.status, 1);
  EXPECT_EQ(points.out, "N-37\n\nK-18\n");
  EXPECT_EQ(points.err, "line 2: the line is longer than 1 MiB (1,048,576 bytes) (separator blanks, decimal point or comma)\n");
  Result names = run({"name", "-i", "-"}, "N-37\r" + big + "\rM-38\r");
  EXPECT_EQ(names.status, 1);
  EXPECT_EQ(names.out, "N-37\n\nM-38\n");
  EXPECT_EQ(names.err, "line 2: the line is longer than 1 MiB (1,048,576 bytes)\n");
}

const char* kArea = R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
  "geometry": {"type": "LineString", "coordinates": [[37.2, 55.5], [37.7, 55.5]]}}]})";

TEST(Input, CoverReadsStandardInputAndAPipeToTheirEnd) {
  Scratch dir;
  put(dir / "area.geojson", kArea);
  Result want = run({"cover", "-s", "100k", dir / "area.geojson"});
  ASSERT_EQ(want.status, 0) << want.err;
  ASSERT_EQ(want.out.substr(0, 7), "N-37-15");
  for (const char* file : {"-", "/dev/stdin"}) {
    // Standard input a pipe: what a shell's | gives.
    Child c({"cover", "-s", "100k", file}, {"", dir / "out", dir / "err"});
    c.feed(kArea);
    c.close_input();
    EXPECT_EQ(c.wait(), 0) << file << ": " << slurp(dir / "err");
    EXPECT_EQ(slurp(dir / "out"), want.out) << file;
  }
  // A named pipe whose writer has finished.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Child c({"cover", "-s", "100k", dir / "fifo"}, {dir / "area.geojson", dir / "out", dir / "err"});
  {
    std::ofstream fifo(dir / "fifo");
    fifo << kArea;
  }
  EXPECT_EQ(c.wait(), 0) << slurp(dir / "err");
  EXPECT_EQ(slurp(dir / "out"), want.out);
}

// A cover long enough to be stopped in the middle of its layer: 77,000
// sheets of 1:10,000.
std::vector<std::string> long_cover(const Format& f, const std::string& path) {
  std::vector<std::string> args = {"cover", "-s", "10k", "--box", "30", "50", "50", "60", "--layer", path,
                                   "--overwrite"};
  args.insert(args.end(), f.datum.begin(), f.datum.end());
  return args;
}

// True once a temporary directory beside the layer holds a file.
bool writing_started(const Scratch& dir) {
  for (const auto& e : fs::directory_iterator(dir.dir())) {
    if (!e.is_directory() || !e.path().filename().string().starts_with(".l.")) continue;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(e.path(), ec))
      if (fs::file_size(f.path(), ec) > 0) return true;
  }
  return false;
}

TEST(Layers, ASignalWhileWritingLeavesTheOldLayerAndNoTemporaryFiles) {
  int sig = SIGINT;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    Scratch dir;
    ASSERT_NO_FATAL_FAILURE(expect_layer_kept(dir, f, [&](const std::string& path) {
      put(dir / "in", "");
      Child c(long_cover(f, path), {dir / "in", dir / "out", dir / "err"});
      while (c.running() && !writing_started(dir)) std::this_thread::sleep_for(1ms);
      ASSERT_TRUE(c.running()) << "the cover ended before it could be stopped";
      c.signal(sig);
      EXPECT_EQ(c.wait(), 128 + sig);
      fs::remove(dir / "in");
      fs::remove(dir / "out");
      fs::remove(dir / "err");
    }));
    sig = sig == SIGINT ? SIGTERM : SIGINT;
  }
}

TEST(Signals, ABatchStoppedByASignalHasWrittenWholeRows) {
  std::signal(SIGPIPE, SIG_IGN);  // the feeder's write to a batch that has gone
  for (int sig : {SIGINT, SIGTERM}) {
    Scratch dir;
    Child c({"sheet", "-s", "25k", "-i", "-", "-f", "csv"}, {"", dir / "out", dir / "err"});
    // Rows keep coming until the signal has ended the batch.
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      std::string rows;
      for (int i = 0; i < 1000; ++i) rows += "37." + std::to_string(1000 + i) + " 55." + std::to_string(2000 + i) + "\n";
      while (!stop && c.feed(rows)) {
      }
    });
    while (c.running() && fs::file_size(dir / "out") < (std::uintmax_t{1} << 20)) std::this_thread::sleep_for(1ms);
    c.signal(sig);
    EXPECT_EQ(c.wait(), 128 + sig);
    stop = true;
    feeder.join();  // its write fails once the batch has gone
    c.close_input();
    const std::string out = slurp(dir / "out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "lon,lat,sheet_25000,datum,if_wgs84");
    // The letters are two bytes each: А..Г is D0 90..93, а..г D0 B0..B3.
    const std::string sheet = "N-37-\\d+-\xD0[\x90-\x93]-\xD0[\xB0-\xB3]";
    const std::regex row("37\\.\\d{4},55\\.\\d{4}," + sheet + ",SK-42,(" + sheet + ")?");
    long n = 0;
    while (std::getline(lines, line)) {
      ++n;
      if (!std::regex_match(line, row)) {
        ADD_FAILURE() << "row " << n << " cut: «" << line << "»";
        break;
      }
    }
    EXPECT_GT(n, 1000);
    EXPECT_EQ(slurp(dir / "err"), "");
  }
}

// Everything the child writes to the terminal until it ends.
std::string drain(int master, Child& c) {
  std::string got;
  char buf[4096];
  while (true) {
    pollfd p{master, POLLIN, 0};
    const bool alive = c.running();
    if (::poll(&p, 1, 20) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (!alive) return got;
  }
}

TEST(ProgressLine, ABatchOverASecondShowsItsRowsOnATerminalOnly) {
  struct Case {
    std::vector<std::string> more;
    bool terminal;
    bool shown;
  } cases[] = {{{}, true, true}, {{"--quiet"}, true, false}, {{}, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.terminal) + (k.more.empty() ? "" : " --quiet"));
    Scratch dir;
    int master = -1, slave = -1;
    if (k.terminal) {
      ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    }
    std::vector<std::string> args = {"sheet", "-s", "1M", "-i", "-"};
    args.insert(args.end(), k.more.begin(), k.more.end());
    Child c(args, {"", dir / "out", dir / "err", slave});
    if (slave >= 0) ::close(slave);
    c.feed("37 55\n");
    // The line shows only once the batch has taken a second: from the first
    // row's answer (the batch has started by then), more than a second.
    for (auto end = std::chrono::steady_clock::now() + 30s;
         slurp(dir / "out").empty() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(1200ms);
    c.feed("38.3 56.3\n");
    std::this_thread::sleep_for(100ms);
    c.close_input();
    const std::string seen = k.terminal ? drain(master, c) : (c.wait(), slurp(dir / "err"));
    if (master >= 0) ::close(master);
    EXPECT_EQ(c.wait(), 0);
    EXPECT_EQ(slurp(dir / "out"), "N-37\nO-37\n");
    if (k.shown) {
      EXPECT_TRUE(std::regex_search(seen, std::regex("\r\x1b\\[K2 rows, \\d+ rows/s"))) << seen;
      EXPECT_TRUE(seen.ends_with("\r\x1b[K")) << seen;
    } else {
      EXPECT_EQ(seen, "");
    }
  }
}

}  // namespace
