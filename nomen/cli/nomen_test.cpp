// The built nomen program end to end: arguments, standard input, output,
// standard error and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/process.h"

namespace {

using nomen::e2e::RunOptions;
using nomen::e2e::TempDir;
using Result = nomen::e2e::RunResult;

// Runs nomen with `input` on standard input; standard output goes to
// `device` when one is given.
Result nomen(std::vector<std::string> args, const std::string& input = "",
             const std::string& device = "") {
  args.insert(args.begin(), NOMEN_PATH);
  RunOptions options;
  options.input = input;
  options.out_path = device;
  return nomen::e2e::run_process(args, options);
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
    std::string err = "";
  } cases[] = {
      {{"sheet", "37.6173", "55.7558", "--scale", "25000"}, "N-37-4-В-а\n"},
      {{"name", "N-37-4-V-v"}, "N-37-4-В-в\n"},
      {{"name", "N-37-4-В-в", "--latin"}, "N-37-4-V-v\n"},
      {{"parent", "N-37-4-В", "--scale", "200000"}, "N-37-II\n"},
      {{"children", "N-37-4", "--scale", "50000"}, "N-37-4-А\nN-37-4-Б\nN-37-4-В\nN-37-4-Г\n"},
      // Without --scale: the sheet the name is built on, the next scale down.
      {{"parent", "N-37-4-В"}, "N-37-4\n"},
      {{"children", "N-37"}, "N-37-А\nN-37-Б\nN-37-В\nN-37-Г\n"},
      {{"neighbours", "N-37-144"},
       "N-37-131  NW\nN-37-132  N\nN-38-121  NE\nN-38-133  E\nM-38-1    SE\nM-37-12   S\nM-37-11   SW\n"
       "N-37-143  W\n"},
      {{"bounds", "N-37-4-В-в", "--format", "csv"},
       "input,name,scale,west,south,east,north,centre_lon,centre_lat,nw,ne,se,sw,datum\n"
       "N-37-4-В-в,N-37-4-В-в,25000,37.5000000000,55.6666666667,37.6250000000,55.7500000000,"
       "37.5625000000,55.7083333333,37.5000000000 55.7500000000,37.6250000000 55.7500000000,"
       "37.6250000000 55.6666666667,37.5000000000 55.6666666667,SK-42\n"},
      // Read exactly: 55°40' is the southern border of N-37-4, held by it.
      // On a border the datum decides, and the output says so.
      {{"sheet", "37.5", "55°40'", "--scale", "50000"}, "N-37-4-В\n",
       "nomen: warning: on WGS 84 (as from a GPS) the point is in N-37-16-А; the answer is for SK-42 (--datum "
       "wgs84 reads the point as WGS 84)\n"},
  };
  for (const auto& c : cases) {
    Result r = nomen(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err);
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
  // Without --scale: every scale, one line each, and the datum.
  Result all = nomen({"sheet", "37.6173", "55.7558"});
  ASSERT_EQ(lines(all.out).size(), 11u) << all.out;
  EXPECT_EQ(lines(all.out)[0], "1:1,000,000  N-37");
  EXPECT_EQ(lines(all.out)[10], "datum        SK-42");
  // In the polar cap only the cap itself has a sheet.
  Result cap = nomen({"sheet", "10", "89"});
  EXPECT_EQ(cap.status, 0) << cap.err;
  EXPECT_EQ(cap.out, "1:1,000,000  Z\ndatum        SK-42\n");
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
  Result full = nomen({"sheet", "37.3", "55.3", "-s", "1M"}, "", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "nomen: cannot write the output: No space left on device\n");
  const std::string more = "\nRun with --help for more information.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           // Bad input: 1, one line naming it.
           {{"name", "N-37-145"}, 1, "nomen: N-37-145: the 1:100,000 number is 1..144\n"},
           {{"sheet", "137", "91"}, 1, "nomen: 91: out of range: a latitude lies within ±90°\n"},
           {{"sheet", "37"}, 1, "nomen: «37» is not a point: give it as two arguments LON LAT, or as one «LAT, LON»\n"},
           // A wrong command line: 2, what is wrong and where to look.
           {{}, 2, "A subcommand is required" + more},
           {{"frobnicate"}, 2, "A subcommand is required" + more},
           {{"sheet", "37", "55", "--bogus"}, 2, "The following argument was not expected: --bogus" + more},
           {{"sheet", "37", "55", "--scale", "12345"}, 2,
            "--scale: 1:12345 is not a scale of the sheet system (1:1,000,000, 1:500,000, 1:300,000, "
            "1:200,000, 1:100,000, 1:50,000, 1:25,000, 1:10,000, 1:5,000, 1:2,000)" + more},
           {{"sheet", "37", "55", "--format", "xml"}, 2,
            "--format: Check xml value in {csv->1,geojson->3,jsonl->2,text->0,wkt->4} OR {1,3,2,0,4} FAILED" + more},
           {{"children", "N-37", "--scale", "1:123"}, 2,
            "--scale: 1:123 is not a scale of the sheet system (1:1,000,000, 1:500,000, 1:300,000, "
            "1:200,000, 1:100,000, 1:50,000, 1:25,000, 1:10,000, 1:5,000, 1:2,000)" + more},
           {{"sheet", "37", "55", "--latin", "--old"}, 2, "--latin excludes --old" + more},
           {{"sheet", "1", "2", "--input", "-"}, 2, "point excludes --input" + more},
       }) {
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    Result r = nomen(c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
}

TEST(Nomen, HelpOfEveryCommandAndVersion) {
  // Every subcommand the main help lists (the first word of each line of
  // its Subcommands section) has a help of its own.
  Result help = nomen({"--help"});
  EXPECT_EQ(help.status, 0);
  const std::vector<std::string> all = lines(help.out);
  std::vector<std::string> listed;
  const auto section = std::find(all.begin(), all.end(), "Subcommands:");
  ASSERT_NE(section, all.end()) << help.out;
  for (auto it = section + 1; it != all.end() && it->rfind("  ", 0) == 0; ++it) {
    listed.push_back(it->substr(2, it->find_first_of(", ", 2) - 2));
  }
  for (const char* known : {"sheet", "bounds", "neighbours", "parent", "children", "name", "grid", "corners", "cover"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), known), listed.end()) << known << " is not listed";
  }
  for (const std::string& cmd : listed) {
    Result r = nomen({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_EQ(r.err, "") << cmd;
    EXPECT_NE(r.out.find("Usage: nomen " + cmd + " "), std::string::npos) << r.out;
  }
  // The version is the project's.
  Result v = nomen({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "nomen " NOMEN_VERSION "\n");
}

TEST(Nomen, BatchAnswersEveryRowInOrderAndReportsTheBadOneAtItsLine) {
  std::string input = "lon,lat\n37.6173,55.7558\n181,55\n-73.98,40.75\n\n37°37'02.3\",55 45.3\n";
  Result r = nomen({"sheet", "--input", "-", "--scale", "1:1000000", "--format", "csv"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "lon,lat,sheet_1000000,datum,if_wgs84\n"
            "37.6173,55.7558,N-37,SK-42,\n"
            "181,55,,,\n"
            "-73.98,40.75,K-18,SK-42,\n"
            ",,,,\n"
            "\"37°37'02.3\"\"\",55 45.3,N-37,SK-42,\n");
  EXPECT_EQ(r.err,
            "line 3: 181: out of range: a longitude lies within ±180° (separator «,», decimal point)\n"
            "line 5: no point (separator «,», decimal point)\n");

  // From a file, names, text: the bad one an empty line in place.
  const TempDir dir;
  const std::string path = dir.file("names");
  nomen::e2e::write_file(path, "N-37\r\nN-37-145\r\nP-47, 48\r\n");
  Result names = nomen({"name", "--latin", "--input", path});
  EXPECT_EQ(names.status, 1);
  EXPECT_EQ(names.out, "N-37\n\nP-47,48\n");
  EXPECT_EQ(names.err, "line 2: N-37-145: the 1:100,000 number is 1..144\n");

  // No control byte of the input reaches the terminal.
  Result esc = nomen({"name", "--input", "-", "--format", "csv"}, "N-\x1b[2J37\n");
  EXPECT_EQ(esc.status, 1);
  EXPECT_EQ(esc.err, "line 1: N-\uFFFD[2J37: «\uFFFD» is not part of a sheet name\n");
  EXPECT_EQ(esc.out.find('\x1b'), std::string::npos) << esc.out;
}

TEST(Nomen, ABatchFromAPipeAnswersEachRowBeforeTheNextArrives) {
  nomen::e2e::PipedProcess p({NOMEN_PATH, "sheet", "--input", "-", "--scale", "1M"});
  // The first row's answer comes while the input is still open.
  p.write("37.6 55.7\n");
  EXPECT_EQ(p.read_line(), "N-37\n");
  p.close_input();
  EXPECT_EQ(p.wait(), 0);
}

TEST(Nomen, NeighboursSayTheirDirectionInEveryFormat) {
  // A doubled sheet over single ones: two of them below it (S), one at
  // each lower corner.
  const std::vector<std::string> names = {"Q-45,46", "Q-47,48", "Q-49,50", "P-49,50", "O-49",
                                          "O-48",    "O-47",    "O-46",    "P-45,46"};
  const std::vector<std::string> directions = {"NW", "N", "NE", "E", "SE", "S", "S", "SW", "W"};
  Result j = nomen({"neighbours", "P-47,48", "--format", "jsonl"});
  ASSERT_EQ(j.status, 0) << j.err;
  const auto row = nlohmann::json::parse(j.out);
  EXPECT_EQ(row["neighbours"].get<std::vector<std::string>>(), names);
  EXPECT_EQ(row["directions"].get<std::vector<std::string>>(), directions);

  Result c = nomen({"neighbours", "--input", "-", "--format", "csv"}, "name\n\"P-47,48\"\n");
  EXPECT_EQ(c.out, "input,neighbours,directions,datum\n\"P-47,48\",\"Q-45,46;Q-47,48;Q-49,50;P-49,50;O-49;O-48;"
                   "O-47;O-46;P-45,46\",NW;N;NE;E;SE;S;S;SW;W,SK-42\n");

  Result g = nomen({"neighbours", "P-47,48", "--format", "geojson"});
  ASSERT_EQ(g.status, 0) << g.err;
  const auto doc = nlohmann::json::parse(g.out);
  ASSERT_EQ(doc["features"].size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(doc["features"][i]["properties"]["name"], names[i]);
    EXPECT_EQ(doc["features"][i]["properties"]["direction"], directions[i]);
  }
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
  // The outline is on WGS 84, some 100 m (under 0.005°) from the SK-42
  // borders it follows.
  ASSERT_GE(ring.size(), 21u);
  EXPECT_EQ(ring.front(), ring.back());
  constexpr double kShift = 0.005;
  auto near = [](double a, double b) { return std::abs(a - b) < kShift; };
  for (std::size_t i = 0; i < ring.size(); ++i) {
    double x = ring[i][0], y = ring[i][1];
    EXPECT_TRUE(near(x, w) || near(x, e) || near(y, s) || near(y, n)) << x << " " << y;
    if (i) {
      double dx = x - double(ring[i - 1][0]), dy = y - double(ring[i - 1][1]);
      EXPECT_TRUE(std::abs(dx) < 1e-4 || std::abs(dy) < 1e-4) << "a step leaves its meridian or parallel";
      EXPECT_LE(std::abs(dx) + std::abs(dy), 0.5 + 1e-4);
    }
  }
  // The same outline in WKT is on SK-42, exactly on the borders, and says so.
  Result wkt = nomen({"name", "N-37-Б", "--format", "wkt", "--densify", "0.5"});
  EXPECT_EQ(wkt.out.rfind("SRID=4284;POLYGON ((39 54, 39.5 54, ", 0), 0u) << wkt.out;
}

}  // namespace
