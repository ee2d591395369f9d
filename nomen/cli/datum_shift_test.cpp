#include "datum_shift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nomen/geodesy.h>
#include <nomen/sheets.h>
#include <sstream>
#include <string>
#include <vector>

#include "command_cases_test.h"

namespace nomen::cli {
namespace {

namespace geo = nomen::geodesy;
namespace sh = nomen::sheets;

double wrapped(double d) { return d > 180 ? d - 360 : d < -180 ? d + 360 : d; }

// Every point the cells answer for is where PROJ moves it, within the
// bound: over the whole domain, along both sides of every edge of every
// area of use, on 180° and up to the polar caps, for both moves.
TEST(DatumShiftCells, PROJsMoveLiesWithinTheBoundEverywhere) {
  for (const auto move : {DatumShiftCells::Move::kToSk42, DatumShiftCells::Move::kToWgs84}) {
    geo::Geodesy g;
    DatumShiftCells cells(g, move);
    std::vector<geo::Geographic> points;
    // A grid not aligned with the cells (its steps share no factor with
    // 12° and 8°), each point in one pass; then the same again, which the
    // cells, measured by then, answer for.
    std::vector<geo::Geographic> grid;
    for (double lat = -88; lat <= 88; lat += 0.37) {
      for (double lon = -180; lon <= 180; lon += 0.47) grid.push_back({lon, lat});
    }
    points = grid;
    // Across each edge of each area of use, at distances from the margin
    // the cells keep to a few kilometres, along the whole edge.
    for (const geo::AreaOfUse& a : g.areas_of_use()) {
      for (double d : {-0.03, -1e-3, -1e-5, -3e-7, 3e-7, 1e-5, 1e-3, 0.03}) {
        for (int k = 0; k <= 200; ++k) {
          const double f = k / 200.0;
          const double along_lat = a.south + f * (a.north - a.south);
          const double east = a.west > a.east ? a.east + 360 : a.east;
          const double along_lon = wrapped(a.west + f * (east - a.west));
          for (double lon : {a.west + d, a.east + d}) points.push_back({wrapped(lon), along_lat});
          for (double lat : {a.south + d, a.north + d}) points.push_back({along_lon, lat});
        }
      }
    }
    // On 180° and next to it, and towards the caps.
    for (double lat = -88; lat <= 88; lat += 0.5) {
      for (double lon : {-180.0, -180 + 1e-9, -179.9999, 179.9999, 180 - 1e-9, 180.0}) points.push_back({lon, lat});
    }
    for (double lat : {-88.0, -87.9999, -87.5, -84.1, 84.1, 87.5, 87.9999, 88.0}) {
      for (double lon = -180; lon <= 180; lon += 0.1) points.push_back({lon, lat});
    }
    const std::size_t grid_size = grid.size();
    points.insert(points.end(), grid.begin(), grid.end());

    double worst = 0, largest_bound = 0;  // the error as a share of the bound; the bound in degrees
    std::size_t answered_second_pass = 0, beyond = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const geo::Geographic p = points[k];
      const auto m = cells.moved(p.lon, p.lat, DatumShiftCells::cos_of(p.lat));
      if (!m) continue;
      if (k >= points.size() - grid_size) ++answered_second_pass;
      const geo::Geographic q = move == DatumShiftCells::Move::kToSk42 ? g.to_sk42(p) : g.to_wgs84(p);
      const double lat_error = std::abs(q.lat - m->lat) / m->lat_bound;
      const double lon_error = std::abs(wrapped(q.lon - m->lon)) / m->lon_bound;
      if ((lat_error > 1 || lon_error > 1) && ++beyond <= 5) {
        ADD_FAILURE() << "at " << p.lon << " " << p.lat << ": PROJ moves to " << q.lon << " " << q.lat
                      << ", the cells say " << m->lon << " ± " << m->lon_bound << ", " << m->lat << " ± "
                      << m->lat_bound;
      }
      worst = std::max({worst, lat_error, lon_error});
      largest_bound = std::max(largest_bound, m->lat_bound);
    }
    EXPECT_EQ(beyond, 0u) << "points where PROJ moves beyond the bound";
    // Nearly every point of the grid is answered for on its second pass
    // (all but those within the margin of an area's edge): the check above
    // was not vacuous.
    EXPECT_GT(answered_second_pass, grid_size * 999 / 1000);
    // Tight enough to spare PROJ: below 1e-6° (11 cm) everywhere.
    EXPECT_LT(largest_bound, 1e-6);
    std::printf("largest error %.3f of the bound, largest bound %.2e degrees\n", worst, largest_bound);
  }
}

// The batch's datum check, end to end: for points whose move on WGS 84
// ends a millimetre to a metre from a border, on either side, the sheets
// it names are those of the same points read as WGS 84 (which PROJ moves
// point by point), at every scale, at two scales, and with --touching.
TEST(DatumShiftCells, TheBatchNamesTheSheetsOnWGS84OfPointsCloseToABorder) {
  geo::Geodesy g;
  // Where: Moscow, both sides of 180°, 80° N, the fallback operation in
  // the south, next to the edges of two areas of use.
  const std::vector<geo::Geographic> places = {{37.6, 55.7},  {179.93, 65.3}, {-179.97, 66.1}, {58.3, 80.5},
                                               {-60.2, -33.4}, {19.5805, 50.2}, {45.01, 41.1902}};
  std::string input = "lon,lat\n";
  const double metre = 1 / 111320.0;  // degrees of latitude
  for (int pass = 0; pass < 2; ++pass) {
    for (const geo::Geographic& place : places) {
      const geo::Geographic q0 = g.to_sk42(place);
      const sh::Bounds b = sh::bounds(sh::sheet_at(
          {sh::Angle::from_degrees(q0.lon), sh::Angle::from_degrees(q0.lat)}, sh::Scale::k25000));
      const double per_lon = metre / std::cos(q0.lat * 3.141592653589793 / 180);
      for (double d : {-1.0, -0.05, -0.01, -0.001, 0.001, 0.01, 0.05, 1.0}) {
        for (int edge = 0; edge < 2; ++edge) {
          // The moved point's target: d metres east of the sheet's west edge
          // or north of its south edge, then the point PROJ moves there.
          const geo::Geographic target = edge == 0 ? geo::Geographic{b.west.degrees() + d * per_lon, q0.lat}
                                                   : geo::Geographic{q0.lon, b.south.degrees() + d * metre};
          geo::Geographic p = target;
          for (int k = 0; k < 4; ++k) {
            const geo::Geographic q = g.to_sk42(p);
            p = {wrapped(p.lon + wrapped(target.lon - q.lon)), p.lat + (target.lat - q.lat)};
          }
          char line[64];
          std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.lon, p.lat);
          input += line;
        }
      }
    }
  }
  // The rows of a CSV answer by column; a cell in quotes may hold commas.
  const auto table = [](const std::string& csv) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> cells(1);
      bool quoted = false;
      for (char c : line) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ',' && !quoted) {
          cells.emplace_back();
        } else {
          cells.back() += c;
        }
      }
      lines.push_back(cells);
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      std::map<std::string, std::string> row;
      for (std::size_t c = 0; c < lines[0].size() && c < lines[k].size(); ++c) row[lines[0][c]] = lines[k][c];
      rows.push_back(row);
    }
    return rows;
  };
  const auto items = [](const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    std::string s;
    while (std::getline(in, s, ';')) out.push_back(s);
    return out;
  };
  const std::vector<std::vector<std::string>> runs = {
      {}, {"-s", "25000", "-s", "1M"}, {"-s", "2000"}, {"--touching", "-s", "25000", "-s", "2000"}};
  for (const auto& extra : runs) {
    std::vector<std::string> args = {"sheet", "-i", "-", "--format", "csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    const cli_test::Result sk42 = cli_test::nomen(args, input);
    args.insert(args.end(), {"--datum", "wgs84"});
    const cli_test::Result wgs84 = cli_test::nomen(args, input);
    ASSERT_EQ(sk42.status, 0) << sk42.err;
    ASSERT_EQ(wgs84.status, 0) << wgs84.err;
    const auto as_sk42 = table(sk42.out), as_wgs84 = table(wgs84.out);
    ASSERT_EQ(as_sk42.size(), as_wgs84.size());
    int differ = 0;
    for (std::size_t k = 0; k < as_sk42.size(); ++k) {
      std::vector<std::string> expected;
      for (const auto& [column, sheets] : as_sk42[k]) {
        if (!column.starts_with("sheet_")) continue;
        const auto listed = items(sheets);
        for (const std::string& s : items(as_wgs84[k].at(column))) {
          if (std::find(listed.begin(), listed.end(), s) == listed.end()) expected.push_back(s);
        }
      }
      auto said = items(as_sk42[k].at("if_wgs84"));
      std::sort(expected.begin(), expected.end());
      std::sort(said.begin(), said.end());
      EXPECT_EQ(said, expected) << cli_test::joined(extra) << ", row " << k + 2;
      differ += !expected.empty();
    }
    // Both kinds of point are there: some whose sheets differ, some not.
    EXPECT_GT(differ, 0) << cli_test::joined(extra);
    EXPECT_LT(differ, static_cast<int>(as_sk42.size())) << cli_test::joined(extra);
  }
}

}  // namespace
}  // namespace nomen::cli
