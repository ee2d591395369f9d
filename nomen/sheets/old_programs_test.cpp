// Agreement with the old program LATLONOM: for points below 60° away from
// every border, its designation lines are nomen's names in the old
// programs' form; where the two differ by design, one case shows each.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "nomen/sheets.h"
#include "tests/process.h"

namespace nomen::sheets {
namespace {

namespace e2e = nomen::e2e;

constexpr const char* kScaleAnswers[] = {"10", "5", "3", "2", "1", "0.5", "0.25"};
constexpr Scale kOldScales[] = {Scale::k1000000, Scale::k500000, Scale::k300000, Scale::k200000,
                                Scale::k100000,  Scale::k50000,  Scale::k25000};

// A point as typed into LATLONOM: degrees and minutes of each coordinate.
struct Answers {
  std::string dg, dm, shg, shm;
};

// Runs LATLONOM on the points, asking for every scale at each, and returns
// its designation lines, seven per point.
std::vector<std::string> designations(const std::vector<Answers>& points) {
  std::string input;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Answers& a = points[k];
    input += a.dg + "\n" + a.dm + "\n" + a.shg + "\n" + a.shm + "\n";
    for (int s = 0; s < 7; ++s) input += std::string(kScaleAnswers[s]) + (s < 6 ? "\ny\n" : "\nn\n");
    input += k + 1 < points.size() ? "y\n" : "n\n";
  }
  e2e::RunOptions options;
  options.input = input;
  const e2e::RunResult run = e2e::run_process({LATLONOM_PATH}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& transcript = run.out;

  // Each point's first "Eto" line is the key after the entry; then one per
  // scale.
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  int index = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Eto ", 0) != 0) continue;
    if (index++ % 8 != 0) lines.push_back(line);
  }
  return lines;
}

// The line LATLONOM prints for nomen's sheet, written in the old form.
std::string line_of(const Sheet& s) {
  if (s.scale() == Scale::k1000000) return "Eto list " + name(s, Spelling::kOldPrograms);
  // The 1:300,000 number is printed with its sign place, a blank.
  return std::string("Eto fragment lista ") + (s.scale() == Scale::k300000 ? " " : "") +
         name(s, Spelling::kOldPrograms);
}

// The exact point nomen reads from the same answers.
Point point_of(const Answers& a) {
  return parse_point(a.dg + " " + a.dm, a.shg + " " + a.shm);
}

// Random points below 60° north and east of Greenwich, at least 1e-4°
// from every border of 1:25,000 and smaller scales (which also keeps them
// clear of the old programs' single-precision rounding). Minutes have four
// decimals: a coordinate is then a whole number of 1e-4 units.
TEST(OldPrograms, AgreeAwayFromBorders) {
  std::mt19937_64 rng(60);
  const auto away = [](std::int64_t tenthousandths_of_units, std::int64_t spacing_units) {
    const std::int64_t r = tenthousandths_of_units % (spacing_units * 10000);
    return r >= 7200 && r <= spacing_units * 10000 - 7200;  // 1e-4° = 0.72 units
  };
  std::vector<Answers> points;
  while (points.size() < 3000) {
    const int dg = static_cast<int>(rng() % 180), shg = static_cast<int>(rng() % 60);
    const int dm = static_cast<int>(rng() % 600000), shm = static_cast<int>(rng() % 600000);
    if (!away(dg * 72000000LL + dm * 120LL, 900) || !away(shg * 72000000LL + shm * 120LL, 600)) continue;
    char dm_text[16], shm_text[16];
    std::snprintf(dm_text, sizeof dm_text, "%d.%04d", dm / 10000, dm % 10000);
    std::snprintf(shm_text, sizeof shm_text, "%d.%04d", shm / 10000, shm % 10000);
    points.push_back({std::to_string(dg), dm_text, std::to_string(shg), shm_text});
  }
  const std::vector<std::string> lines = designations(points);
  ASSERT_EQ(lines.size(), 7 * points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point p = point_of(points[k]);
    for (int s = 0; s < 7; ++s) {
      const std::string& line = lines[7 * k + s];
      const Sheet sheet = sheet_at(p, kOldScales[s]);
      ASSERT_EQ(line_of(sheet), line) << points[k].dg << " " << points[k].dm << " " << points[k].shg << " "
                                      << points[k].shm;
      // And nomen reads what LATLONOM prints.
      ASSERT_EQ(parse_name(line), sheet) << line;
    }
  }
}

// The differences by design, one case each.
TEST(OldPrograms, DifferencesByDesign) {
  const std::vector<Answers> points = {
      {"37", "37", "55", "45"},    // on the 1:25,000 border 55°45'
      {"37", "40", "65", "37"},    // 60° and north: doubled sheets
      {"37", "40", "78", "37"},    // 76° and north: quadrupled and tripled sheets
      {"-10", "-30", "40", "30"},  // west of Greenwich
      {"37", "30", "-10", "-30"},  // south of the equator
  };
  const std::vector<std::string> lines = designations(points);
  ASSERT_EQ(lines.size(), 35u);
  // LATLONOM's line of a point at a scale (its index among the lines), and
  // the name nomen gives the same point at that scale.
  const struct {
    std::size_t line;
    const char* old_line;
    const char* lon;
    const char* lat;
    Scale scale;
    const char* name;
  } cases[] = {
      // Exact borders: a border belongs to the sheet north of it; the old
      // programs' single-precision row heights put it in the sheet south of
      // it.
      {6, "Eto fragment lista N-37-4-V-v (0.25km)", "37 37", "55 45", Scale::k25000, "N-37-4-В-а"},
      // From 60°: the old programs name one 1:1,000,000 sheet, and pair the
      // 1:100,000 numbers under one 1:50,000 or 1:25,000 quarter; nomen
      // names the published doubled sheets. The 1:500,000, 1:200,000 and
      // 1:100,000 pairs are the same sheets.
      {7, "Eto list Q-37", "37 40", "65 37", Scale::k1000000, "Q-37,38"},
      {8, "Eto fragment lista Q-37-VG (5km)", "37 40", "65 37", Scale::k500000, "Q-37-В,Г"},
      {12, "Eto fragment lista Q-37-87,88-A (0.5km)", "37 40", "65 37", Scale::k50000, "Q-37-88-А,Б"},
      {13, "Eto fragment lista Q-37-87,88-A-b (0.25km)", "37 40", "65 37", Scale::k25000, "Q-37-88-А-а,б"},
      // From 76°: the old programs still pair; nomen quadruples (1:200,000:
      // triples).
      {15, "Eto fragment lista T-37-AB (5km)", "37 40", "78 37", Scale::k500000, "T-37-А,Б,38-А,Б"},
      {17, "Eto fragment lista T-37-13,14 (2km)", "37 40", "78 37", Scale::k200000, "T-37-XIII,XIV,XV"},
      // 1:300,000: an Arabic number and a blank before the key; nomen
      // writes a Roman numeral and a hyphen (and reads both, below).
      {2, "Eto fragment lista  1 N-37 (3km)", "37 37", "55 45", Scale::k300000, "I-N-37"},
      // West of Greenwich the old programs' column is 31 + trunc(λ / 6), one
      // too far east, and the quarters are counted from the wrong side.
      {21, "Eto list K-30", "-10.5", "40.5", Scale::k1000000, "K-29"},
      // South of the equator the old programs' row letter is
      // chr(65 + trunc(φ / 4)).
      {28, "Eto list ?-37", "37.5", "-10.5", Scale::k1000000, "C-37 (Ю. П.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_line);
    EXPECT_EQ(lines[c.line], c.old_line);
    EXPECT_EQ(name(sheet_at(parse_point(c.lon, c.lat), c.scale)), c.name);
  }
  EXPECT_EQ(parse_name(lines[2]), parse_name("I-N-37"));
}

}  // namespace
}  // namespace nomen::sheets
