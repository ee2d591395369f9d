// Known sheets, among them the example names of the normative text on sheet
// division and naming for 1:10,000 to 1:1,000,000 (its table for the three
// latitude belts: single, doubled, tripled and quadrupled sheets), as
// published at https://meganorm.ru/Data2/1/4293849/4293849307.htm; and
// properties of the grid over many random points and sheets at every scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <tuple>

#include "nomen/sheets.h"

namespace nomen::sheets {
namespace {

Angle lat(std::string_view text) { return parse_angle(text, Axis::kLatitude); }
Angle lon(std::string_view text) { return parse_angle(text, Axis::kLongitude); }

std::string bounds_text(const Bounds& b) {
  return dms_text(b.west) + " " + dms_text(b.south) + " " + dms_text(b.east) + " " + dms_text(b.north);
}

// A point as typed, longitude then latitude, and the name of its sheet at
// the scale.
struct PointCase {
  const char* lon;
  const char* lat;
  Scale scale;
  const char* name;
};

void expect_sheets_at(std::span<const PointCase> cases) {
  for (const PointCase& c : cases) {
    EXPECT_EQ(name(sheet_at(parse_point(c.lon, c.lat), c.scale)), c.name) << c.lon << " " << c.lat;
  }
}

// Names with their outlines: west, south, east, north.
TEST(KnownSheets, NamesAndBounds) {
  const struct {
    const char* name;
    Scale scale;
    const char* bounds;
  } cases[] = {
      // Single sheets at every scale.
      {"N-37", Scale::k1000000, "36°00'00\" 52°00'00\" 42°00'00\" 56°00'00\""},
      {"N-37-Б", Scale::k500000, "39°00'00\" 54°00'00\" 42°00'00\" 56°00'00\""},
      {"IX-N-37", Scale::k300000, "40°00'00\" 52°00'00\" 42°00'00\" 53°20'00\""},
      {"N-37-IV", Scale::k200000, "39°00'00\" 55°20'00\" 40°00'00\" 56°00'00\""},
      {"M-42-XXIII", Scale::k200000, "70°00'00\" 49°20'00\" 71°00'00\" 50°00'00\""},
      {"N-37-12", Scale::k100000, "41°30'00\" 55°40'00\" 42°00'00\" 56°00'00\""},
      {"O-37-25", Scale::k100000, "36°00'00\" 59°00'00\" 36°30'00\" 59°20'00\""},
      {"F-36-144", Scale::k100000, "35°30'00\" 20°00'00\" 36°00'00\" 20°20'00\""},
      {"N-37-4", Scale::k100000, "37°30'00\" 55°40'00\" 38°00'00\" 56°00'00\""},
      {"F-36-144-А", Scale::k50000, "35°30'00\" 20°10'00\" 35°45'00\" 20°20'00\""},
      {"N-37-12-А-а", Scale::k25000, "41°30'00\" 55°55'00\" 41°37'30\" 56°00'00\""},
      {"F-36-144-А-а-4", Scale::k10000, "35°33'45\" 20°15'00\" 35°37'30\" 20°17'30\""},
      {"F-36-34-(234)", Scale::k5000, "34°46'52.5\" 23°01'15\" 34°48'45\" 23°02'30\""},
      {"K-42-102-(132)", Scale::k5000, "68°35'37.5\" 41°08'45\" 68°37'30\" 41°10'00\""},
      {"F-36-34-(234-б)", Scale::k2000, "34°47'30\" 23°02'05\" 34°48'07.5\" 23°02'30\""},
      // Combined sheets, one per scale and latitude belt.
      {"P-47,48", Scale::k1000000, "96°00'00\" 60°00'00\" 108°00'00\" 64°00'00\""},
      {"T-45,46,47,48", Scale::k1000000, "84°00'00\" 76°00'00\" 108°00'00\" 80°00'00\""},
      {"T-33,34,35,36", Scale::k1000000, "12°00'00\" 76°00'00\" 36°00'00\" 80°00'00\""},
      {"V-1,2,3,4", Scale::k1000000, "-180°00'00\" 84°00'00\" -156°00'00\" 88°00'00\""},
      {"P-47-А,Б", Scale::k500000, "96°00'00\" 62°00'00\" 102°00'00\" 64°00'00\""},
      {"T-45-А,Б,46-А,Б", Scale::k500000, "84°00'00\" 78°00'00\" 96°00'00\" 80°00'00\""},
      {"T-37-А,Б,38-А,Б", Scale::k500000, "36°00'00\" 78°00'00\" 48°00'00\" 80°00'00\""},
      {"P-47-I,II", Scale::k200000, "96°00'00\" 63°20'00\" 98°00'00\" 64°00'00\""},
      {"P-37-I,II", Scale::k200000, "36°00'00\" 63°20'00\" 38°00'00\" 64°00'00\""},
      {"T-47-I,II,III", Scale::k200000, "96°00'00\" 79°20'00\" 99°00'00\" 80°00'00\""},
      {"P-47-9,10", Scale::k100000, "100°00'00\" 63°40'00\" 101°00'00\" 64°00'00\""},
      {"T-47-133,134,135,136", Scale::k100000, "96°00'00\" 76°00'00\" 98°00'00\" 76°20'00\""},
      {"P-47-9-А,Б", Scale::k50000, "100°00'00\" 63°50'00\" 100°30'00\" 64°00'00\""},
      {"T-47-133-А,Б,134-А,Б", Scale::k50000, "96°00'00\" 76°10'00\" 97°00'00\" 76°20'00\""},
      {"T-37-25-В,Г,26-В,Г", Scale::k50000, "36°00'00\" 79°00'00\" 37°00'00\" 79°10'00\""},
      {"P-47-9-А-а,б", Scale::k25000, "100°00'00\" 63°55'00\" 100°15'00\" 64°00'00\""},
      {"T-47-12-А-а,б,Б-а,б", Scale::k25000, "101°30'00\" 79°55'00\" 102°00'00\" 80°00'00\""},
      {"P-47-9-А-а-1,2", Scale::k10000, "100°00'00\" 63°57'30\" 100°07'30\" 64°00'00\""},
      {"T-47-12-А-а-1,2,б-1,2", Scale::k10000, "101°30'00\" 79°57'30\" 101°45'00\" 80°00'00\""},
      // 1:300,000, 1:5,000 and 1:2,000 are never combined.
      {"I-P-47", Scale::k300000, "96°00'00\" 62°40'00\" 98°00'00\" 64°00'00\""},
      {"P-47-9-(1)", Scale::k5000, "100°00'00\" 63°58'45\" 100°01'52.5\" 64°00'00\""},
      // The caps and the south, numbered from the north-west as in the north.
      {"Z", Scale::k1000000, "-180°00'00\" 88°00'00\" 180°00'00\" 90°00'00\""},
      {"Z (Ю. П.)", Scale::k1000000, "-180°00'00\" -90°00'00\" 180°00'00\" -88°00'00\""},
      {"A-60 (Ю. П.)", Scale::k1000000, "174°00'00\" -4°00'00\" 180°00'00\" 0°00'00\""},
      {"N-37-В (Ю. П.)", Scale::k500000, "36°00'00\" -56°00'00\" 39°00'00\" -54°00'00\""},
      {"N-37-XXXII (Ю. П.)", Scale::k200000, "37°00'00\" -56°00'00\" 38°00'00\" -55°20'00\""},
      {"A-37-1 (Ю. П.)", Scale::k100000, "36°00'00\" -0°20'00\" 36°30'00\" 0°00'00\""},
      {"P-47-9-А,Б (Ю. П.)", Scale::k50000, "100°00'00\" -60°10'00\" 100°30'00\" -60°00'00\""},
      {"K-18", Scale::k1000000, "-78°00'00\" 40°00'00\" -72°00'00\" 44°00'00\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet s = parse_name(c.name);
    EXPECT_EQ(s.scale(), c.scale);
    EXPECT_EQ(name(s), c.name);
    EXPECT_EQ(bounds_text(bounds(s)), c.bounds);
  }
}

// Points with the names the reference gives for them.
TEST(KnownSheets, PointsToNames) {
  const PointCase cases[] = {
      {"37.6173", "55.7558", Scale::k25000, "N-37-4-В-а"},
      {"37.6173", "55.7558", Scale::k500000, "N-37-А"},  // Moscow
      {"39.74", "54.63", Scale::k500000, "N-37-Б"},      // Ryazan
      {"56.25", "58.01", Scale::k500000, "O-40-А"},      // Perm
      {"32.05", "54.78", Scale::k25000, "N-36-41-В-а"},  // Smolensk
      {"70 56", "50", Scale::k1000000, "M-42"},
      {"-74.0", "40.7", Scale::k1000000, "K-18"},        // New York
      {"37.6", "-55.75", Scale::k500000, "N-37-В (Ю. П.)"},
      {"37.6", "-55.75", Scale::k200000, "N-37-XXXII (Ю. П.)"},
      {"0", "89", Scale::k1000000, "Z"},
      {"-120", "-90", Scale::k1000000, "Z (Ю. П.)"},
      {"100.2", "63.9", Scale::k1000000, "P-47,48"},
      {"101.7", "79.99", Scale::k25000, "T-47-12-А-а,б,Б-а,б"},
      {"101.6", "79.99", Scale::k10000, "T-47-12-А-а-1,2,б-1,2"},
      {"179.9", "87.9", Scale::k1000000, "V-57,58,59,60"},
      {"-179.9", "-87.9", Scale::k500000, "V-1-В,Г,2-В,Г (Ю. П.)"},
  };
  expect_sheets_at(cases);
}

// A corner point of every scale: the chain of names at 37° E 55° N, each
// by the division rules of that normative text, whose point is the
// south-west corner of its sheets at 1:100,000 and larger.
TEST(KnownSheets, ChainAtACorner) {
  const Point p = parse_point("37", "55");
  std::vector<std::string> names;
  for (Scale s : kScales) names.push_back(name(sheet_at(p, s)));
  EXPECT_EQ(names, (std::vector<std::string>{"N-37", "N-37-А", "I-N-37", "N-37-VIII", "N-37-27",
                                              "N-37-27-В", "N-37-27-В-в", "N-37-27-В-в-3",
                                              "N-37-27-(241)", "N-37-27-(241-ж)"}));
}

// The border rule: west and equator-side borders belong to the sheet; the
// equator to the north; 180° E to column 1; 88° and the pole to Z.
TEST(BorderRule, Examples) {
  const PointCase cases[] = {
      {"42", "56", Scale::k1000000, "O-38"},        // the north-east corner of N-37
      {"36", "52", Scale::k1000000, "N-37"},        // its south-west corner
      {"37", "-52", Scale::k1000000, "N-37 (Ю. П.)"},  // equator-side edge in the south
      {"37", "-56", Scale::k1000000, "O-37 (Ю. П.)"},
      {"37", "0", Scale::k1000000, "A-37"},
      {"37", "-0.0000001", Scale::k1000000, "A-37 (Ю. П.)"},
      {"180", "10", Scale::k1000000, "C-1"},
      {"-180", "10", Scale::k1000000, "C-1"},
      {"179.9999999", "10", Scale::k1000000, "C-60"},
      {"0", "0", Scale::k100000, "A-31-133"},
      {"-0.0000001", "-0.0000001", Scale::k100000, "A-30-12 (Ю. П.)"},
      {"0", "88", Scale::k1000000, "Z"},
      {"0", "87.9999999", Scale::k1000000, "V-29,30,31,32"},
      {"0", "-88", Scale::k1000000, "Z (Ю. П.)"},
      {"37 30", "55 40", Scale::k100000, "N-37-4"},  // 55°40' is a border, read exactly
      {"37", "60", Scale::k1000000, "P-37,38"},       // 60° is doubled
      {"37", "76", Scale::k100000, "T-37-133,134,135,136"},
      {"37", "59.9999999", Scale::k1000000, "O-37"},
  };
  expect_sheets_at(cases);
  // The double nearest 55°40' lies below it, and is read as it is.
  EXPECT_EQ(name(sheet_at({lon("37.5"), Angle::from_degrees(55 + 40 / 60.0)}, Scale::k100000)), "N-37-16");
}

// A sheet made from its grid cell is the published sheet that holds the
// cell; cells outside the grid are refused.
TEST(Sheet, OfCellIsThePublishedSheetThatHoldsTheCell) {
  const struct {
    Scale scale;
    std::int32_t row, column;
    const char* name;
  } cases[] = {
      {Scale::k1000000, 13, 36, "N-37"},     {Scale::k1000000, 15, 36, "P-37,38"},
      {Scale::k1000000, 15, 37, "P-37,38"},  {Scale::k1000000, -1, 0, "A-1 (Ю. П.)"},
      // The southernmost row of U-37, a triple from 76°; the south-west
      // corner of the southern grid.
      {Scale::k200000, 20 * 6, 36 * 6 + 4, "U-37-XXXIV,XXXV,XXXVI"},
      {Scale::k2000, -22 * 576, 0, "V-1-133-(241-ж) (Ю. П.)"},
  };
  for (const auto& c : cases) {
    const Sheet s = Sheet::of_cell(c.scale, c.row, c.column);
    EXPECT_EQ(name(s), c.name) << c.row << " " << c.column;
    EXPECT_EQ(s, parse_name(c.name));
  }
  EXPECT_THROW(Sheet::of_cell(Scale::k1000000, 22, 0), Error);  // the cap is Sheet::polar_cap
  EXPECT_THROW(Sheet::of_cell(Scale::k1000000, -23, 0), Error);
  EXPECT_THROW(Sheet::of_cell(Scale::k1000000, 0, 60), Error);
  EXPECT_THROW(Sheet::of_cell(Scale::k25000, 0, -1), Error);
  EXPECT_THROW(Sheet::of_cell(static_cast<Scale>(250000), 0, 0), Error);
  EXPECT_EQ(name(Sheet::polar_cap(false)), "Z");
  EXPECT_EQ(Sheet::polar_cap(true), parse_name("Z (Ю. П.)"));
  EXPECT_EQ(name(Sheet()), "A-1");
}

TEST(SheetAt, RefusesWhatHasNoSheet) {
  EXPECT_THROW(sheet_at(parse_point("0", "88"), Scale::k500000), Error);
  EXPECT_THROW(sheet_at({lon("0"), Angle::from_degrees(90.5)}, Scale::k1000000), Error);
  EXPECT_THROW(sheet_at({Angle::from_degrees(-181), lat("0")}, Scale::k1000000), Error);
  EXPECT_THROW(scale_of(250000), Error);
  EXPECT_EQ(scale_of(25000), Scale::k25000);
  EXPECT_EQ(scale_text(Scale::k1000000), "1:1,000,000");
  EXPECT_EQ(scale_text(Scale::k2000), "1:2,000");
}

// ---- properties --------------------------------------------------------

// A random exact point: whole units plus a random fraction, often none (on
// a border of some scale), at any latitude and longitude.
Point random_point(std::mt19937_64& rng) {
  const auto coordinate = [&](std::int64_t limit) {
    std::int64_t units = static_cast<std::int64_t>(rng() % (2 * limit + 1)) - limit;
    switch (rng() % 4) {
      case 0: units -= units % 450; return Angle::from_units(units);  // a 1:10,000 border
      case 1: return Angle::from_units(units);
      default: return Angle::from_ratio(units * 1000 + static_cast<std::int64_t>(rng() % 1000), 1000);
    }
  };
  return {coordinate(180 * 7200 - 1), coordinate(90 * 7200)};
}

bool inside(const Point& p, const Bounds& b) {
  return b.west <= p.lon && p.lon <= b.east && b.south <= p.lat && p.lat <= b.north;
}

std::optional<Sheet> sheet_at_or_none(const Point& p, Scale s) {
  try {
    return sheet_at(p, s);
  } catch (const Error&) {
    return std::nullopt;
  }
}

TEST(Properties, SheetOfAPointHoldsItUnderTheBorderRule) {
  std::mt19937_64 rng(1);
  for (int k = 0; k < 4000; ++k) {
    const Point p = random_point(rng);
    for (Scale s : kScales) {
      const auto sheet = sheet_at_or_none(p, s);
      if (!sheet) {
        ASSERT_NE(s, Scale::k1000000);
        ASSERT_GE(std::abs(p.lat.floor_units()), 88 * 7200 - 1);
        continue;
      }
      const Bounds b = bounds(*sheet);
      ASSERT_TRUE(inside(p, b)) << name(*sheet) << " " << dms_text(p.lon) << " " << dms_text(p.lat);
      // Not on the eastern border unless that is 180° of a sheet at 180° W
      // (never: column 1 is at 180° W), nor on the poleward one.
      if (!sheet->polar()) {
        ASSERT_TRUE(p.lon < b.east || (p.lon == lon("180") && b.west == lon("-180")));
        ASSERT_TRUE(p.lat >= Angle() ? p.lat < b.north : p.lat > b.south);
      }
      // Every sheet that touches the point has it on its closed outline,
      // and the point's own sheet is one of them.
      const std::vector<Sheet> touching = sheets_touching(p, s);
      ASSERT_NE(std::find(touching.begin(), touching.end(), *sheet), touching.end());
      for (const Sheet& t : touching) {
        const Bounds tb = bounds(t);
        const bool across_180 = p.lon == lon("180") || p.lon == lon("-180");
        ASSERT_TRUE(inside(p, tb) || (across_180 && tb.south <= p.lat && p.lat <= tb.north)) << name(t);
      }
    }
  }
}

// A random sheet of the scale: the sheet of a random point.
Sheet random_sheet(std::mt19937_64& rng, Scale s) {
  for (;;) {
    if (const auto sheet = sheet_at_or_none(random_point(rng), s)) return *sheet;
  }
}

TEST(Properties, CentreMapsBackAndNamesReadBack) {
  std::mt19937_64 rng(2);
  for (int k = 0; k < 3000; ++k) {
    for (Scale s : kScales) {
      const Sheet sheet = random_sheet(rng, s);
      ASSERT_EQ(sheet_at(centre(sheet), s), sheet) << name(sheet);
      for (Spelling spelling : {Spelling::kCyrillic, Spelling::kLatin, Spelling::kOldPrograms}) {
        std::string text;
        try {
          text = name(sheet, spelling);
        } catch (const Error&) {
          ASSERT_EQ(spelling, Spelling::kOldPrograms);  // only the old form lacks sheets
          continue;
        }
        // «N-37-V» is in Latin letters both the 1:200,000 sheet V and the
        // 1:500,000 sheet В: without a hint it is read as the first, with
        // the Latin hint as the second.
        const bool latin_v = spelling == Spelling::kLatin && sheet.span() == 1 &&
                             (s == Scale::k500000 || s == Scale::k200000) &&
                             text.find("-V") != std::string::npos && text.find("-VI") == std::string::npos;
        // A Latin B that nothing else in the name shows to be Latin may be
        // Б or a Cyrillic В typed as its look-alike: without the hint it is
        // refused as reading two ways.
        if (!latin_v || s == Scale::k200000) {
          try {
            ASSERT_EQ(parse_name(text), sheet) << text;
          } catch (const Error& e) {
            ASSERT_EQ(spelling, Spelling::kLatin) << e.what();
            ASSERT_NE(std::string(e.what()).find("Latin B reads two ways"), std::string::npos) << e.what();
          }
        }
        if (!latin_v || s == Scale::k500000) {
          ASSERT_EQ(parse_name(text, spelling), sheet) << text;
        }
      }
    }
  }
}

// A name formed from the name one scale above is the name written whole,
// wherever the sheet lies (south, combined sheets from 60°, the polar
// caps, the border rows), and also when the sheet given as above is not
// the one that holds it.
TEST(Properties, NameBelowIsTheWholeName) {
  std::mt19937_64 rng(4);
  std::uniform_int_distribution<std::int64_t> lon_units(-180 * 7200, 180 * 7200 - 1), lat_units(-90 * 7200, 90 * 7200);
  for (int k = 0; k < 20000; ++k) {
    // A quarter of the points on a grid line of 1:2,000, where the border
    // rule decides.
    std::int64_t x = lon_units(rng), y = lat_units(rng);
    if (k % 4 == 0) {
      x -= x % 75;
      y -= y % 50;
    }
    const Point p{Angle::from_units(x), Angle::from_units(y)};
    for (Scale s : kScales) {
      const std::optional<Scale> above = scale_named_above(s);
      if (!above) continue;
      std::optional<Sheet> sheet, parent;
      try {
        sheet = sheet_at(p, s);
        parent = sheet_at(p, *above);
      } catch (const Error&) {
        continue;  // inside a polar cap
      }
      const Sheet elsewhere = sheet_at(Point{Angle::from_units(x / 2), Angle::from_units(y / 2)}, *above);
      for (Spelling spelling : {Spelling::kCyrillic, Spelling::kLatin, Spelling::kOldPrograms}) {
        std::string whole, parent_name;
        try {
          whole = name(*sheet, spelling);
          parent_name = name(*parent, spelling);
        } catch (const Error&) {
          ASSERT_EQ(spelling, Spelling::kOldPrograms);
          continue;
        }
        std::string below = "kept ";
        append_name_below(below, *sheet, *parent, parent_name, spelling);
        ASSERT_EQ(below, "kept " + whole) << parent_name;
        std::string other;
        append_name_below(other, *sheet, elsewhere, name(elsewhere), spelling);
        ASSERT_EQ(other, whole);
      }
    }
  }
}

TEST(Properties, ChildrenTileTheParent) {
  std::mt19937_64 rng(3);
  int tiled = 0;
  for (int k = 0; k < 300; ++k) {
    const Scale small = kScales[rng() % kScales.size()];
    const Scale large = kScales[rng() % kScales.size()];
    if (static_cast<int>(large) > static_cast<int>(small)) continue;
    if (static_cast<int>(small) / static_cast<int>(large) > 100) continue;  // keep the lists short
    const Sheet sheet = random_sheet(rng, small);
    std::vector<Sheet> kids;
    try {
      kids = children(sheet, large);
    } catch (const Error&) {
      // Only where the grids do not nest: 1:300,000 against 1:500,000 and
      // the 1:200,000 triples against 1:100,000 and 1:300,000.
      const bool not_nested = small == Scale::k300000 || large == Scale::k300000 ||
                              (small == Scale::k200000 && sheet.span() == 3);
      ASSERT_TRUE(not_nested) << name(sheet) << " at " << scale_text(large);
      continue;
    }
    ++tiled;
    const Bounds b = bounds(sheet);
    const auto area = [](const Bounds& x) {
      return (x.east.floor_units() - x.west.floor_units()) * (x.north.floor_units() - x.south.floor_units());
    };
    std::int64_t total = 0;
    for (const Sheet& c : kids) {
      const Bounds cb = bounds(c);
      ASSERT_TRUE(b.west <= cb.west && cb.east <= b.east && b.south <= cb.south && cb.north <= b.north);
      ASSERT_EQ(parent(c, small), sheet);
      total += area(cb);
    }
    // Distinct sheets of one grid do not overlap; inside the parent and
    // with its area, they cover it.
    std::vector<Sheet> sorted = kids;
    std::sort(sorted.begin(), sorted.end(), [](const Sheet& x, const Sheet& y) {
      return std::make_tuple(x.row(), x.column()) < std::make_tuple(y.row(), y.column());
    });
    ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    ASSERT_EQ(total, area(b)) << name(sheet) << " at " << scale_text(large);
  }
  EXPECT_GT(tiled, 100);
}

TEST(Properties, NeighboursAreMutualAndTouch) {
  std::mt19937_64 rng(4);
  for (int k = 0; k < 400; ++k) {
    for (Scale s : kScales) {
      const Sheet sheet = random_sheet(rng, s);
      const std::vector<Sheet> around = neighbours(sheet);
      ASSERT_GE(around.size(), sheet.polar() ? 15u : 3u) << name(sheet);
      for (const Sheet& n : around) {
        const std::vector<Sheet> back = neighbours(n);
        ASSERT_NE(std::find(back.begin(), back.end(), sheet), back.end()) << name(sheet) << " / " << name(n);
        // Each is in the opposite direction from the other.
        const int there = static_cast<int>(direction(sheet, n)), here = static_cast<int>(direction(n, sheet));
        ASSERT_EQ((there + 4) % 8, here) << name(sheet) << " / " << name(n);
      }
      // The sheet a name is built on holds it, whatever the latitude.
      if (s != Scale::k1000000) {
        ASSERT_NO_THROW(parent(sheet)) << name(sheet);
      }
    }
  }
}

// ---- neighbours, parents, children: cases that show the rules ---------

std::vector<std::string> names_of(const std::vector<Sheet>& sheets) {
  std::vector<std::string> out;
  for (const Sheet& s : sheets) out.push_back(name(s));
  return out;
}

using Names = std::vector<std::string>;

TEST(Neighbours, AcrossColumnsRowsCombinedSheets180AndThePole) {
  EXPECT_EQ(names_of(neighbours(parse_name("N-37"))),
            (Names{"O-36", "O-37", "O-38", "N-38", "M-38", "M-37", "M-36", "N-36"}));
  // Below a doubled row, singles; above a quadrupled one, doubles.
  EXPECT_EQ(names_of(neighbours(parse_name("P-47,48"))),
            (Names{"Q-45,46", "Q-47,48", "Q-49,50", "P-49,50", "O-49", "O-48", "O-47", "O-46", "P-45,46"}));
  EXPECT_EQ(names_of(neighbours(parse_name("O-47"))),
            (Names{"P-45,46", "P-47,48", "O-48", "N-48", "N-47", "N-46", "O-46"}));
  // Across 180°.
  EXPECT_EQ(names_of(neighbours(parse_name("N-60"))),
            (Names{"O-59", "O-60", "O-1", "N-1", "M-1", "M-60", "M-59", "N-59"}));
  // The pole: Z around, and Z's neighbours all the row below it.
  EXPECT_EQ(names_of(neighbours(parse_name("V-1,2,3,4"))),
            (Names{"Z", "V-5,6,7,8", "U-5,6,7,8", "U-1,2,3,4", "U-57,58,59,60", "V-57,58,59,60"}));
  EXPECT_EQ(neighbours(parse_name("Z")).size(), 15u);
  EXPECT_EQ(names_of(neighbours(parse_name("Z (Ю. П.)"))).front(), "V-1,2,3,4 (Ю. П.)");
  // Across the equator.
  EXPECT_EQ(names_of(neighbours(parse_name("A-37-133"))),
            (Names{"A-36-132", "A-37-121", "A-37-122", "A-37-134", "A-37-2 (Ю. П.)", "A-37-1 (Ю. П.)",
                   "A-36-12 (Ю. П.)", "A-36-144"}));
  // No 1:500,000 sheet north of row V.
  EXPECT_EQ(neighbours(parse_name("V-1-А,Б,2-А,Б")).size(), 5u);
}

TEST(Neighbours, DirectionsSayWhichSideOrCornerIsShared) {
  const auto directions = [](std::string_view sheet) {
    const Sheet s = parse_name(sheet);
    std::vector<std::string> out;
    for (const Sheet& n : neighbours(s)) out.push_back(name(n) + " " + std::string(direction_text(direction(s, n))));
    return out;
  };
  EXPECT_EQ(directions("N-37"), (Names{"O-36 NW", "O-37 N", "O-38 NE", "N-38 E", "M-38 SE", "M-37 S", "M-36 SW",
                                       "N-36 W"}));
  // A doubled sheet over singles is S of the two under it, and only a
  // corner of the ones beside them; a single under doubles touches the
  // corner of one and the side of the other; across 180° as it touches.
  EXPECT_EQ(directions("P-47,48"), (Names{"Q-45,46 NW", "Q-47,48 N", "Q-49,50 NE", "P-49,50 E", "O-49 SE",
                                          "O-48 S", "O-47 S", "O-46 SW", "P-45,46 W"}));
  EXPECT_EQ(directions("O-47"), (Names{"P-45,46 NW", "P-47,48 N", "O-48 E", "N-48 SE", "N-47 S", "N-46 SW",
                                       "O-46 W"}));
  EXPECT_EQ(directions("N-60"), (Names{"O-59 NW", "O-60 N", "O-1 NE", "N-1 E", "M-1 SE", "M-60 S", "M-59 SW",
                                       "N-59 W"}));
  // The cap is N of the row below it, which is S of the cap.
  EXPECT_EQ(directions("V-1,2,3,4").front(), "Z N");
  const Sheet z = parse_name("Z");
  for (const Sheet& n : neighbours(z)) EXPECT_EQ(direction(z, n), Direction::kS) << name(n);
  EXPECT_THROW(direction(parse_name("N-37"), parse_name("N-39")), Error);
  EXPECT_THROW(direction(parse_name("N-37"), parse_name("N-38-1")), Error);
}

TEST(Touching, CornersBordersAndCombinedSheets) {
  EXPECT_EQ(names_of(sheets_touching(parse_point("37.5", "55.5"), Scale::k1000000)), (Names{"N-37"}));
  EXPECT_EQ(names_of(sheets_touching(parse_point("36", "55.5"), Scale::k1000000)), (Names{"N-36", "N-37"}));
  EXPECT_EQ(names_of(sheets_touching(parse_point("42", "56"), Scale::k1000000)),
            (Names{"O-37", "O-38", "N-37", "N-38"}));
  // Where singles meet a doubled row: three sheets; at 180°, both sides.
  EXPECT_EQ(names_of(sheets_touching(parse_point("102", "60"), Scale::k1000000)),
            (Names{"P-47,48", "O-47", "O-48"}));
  EXPECT_EQ(names_of(sheets_touching(parse_point("180", "2"), Scale::k1000000)), (Names{"A-60", "A-1"}));
  EXPECT_EQ(names_of(sheets_touching(parse_point("0", "88"), Scale::k1000000)),
            (Names{"Z", "V-29,30,31,32"}));
  EXPECT_EQ(sheets_touching(parse_point("0", "90"), Scale::k1000000).size(), 1u);
  EXPECT_THROW(sheets_touching(parse_point("0", "89"), Scale::k500000), Error);
}

TEST(Meeting, BoxesIncluding180) {
  const Bounds box{lon("37.5"), lat("55.5"), lon("42"), lat("56")};
  EXPECT_EQ(names_of(sheets_meeting(box, Scale::k1000000)), (Names{"O-37", "O-38", "N-37", "N-38"}));
  const Bounds across{lon("179"), lat("1"), lon("-179"), lat("2")};
  EXPECT_EQ(names_of(sheets_meeting(across, Scale::k1000000)), (Names{"A-60", "A-1"}));
  EXPECT_TRUE(across.crosses_180());
  EXPECT_FALSE(box.crosses_180());
  EXPECT_FALSE(bounds(parse_name("A-60")).crosses_180());  // it ends at 180°
  EXPECT_THROW(sheets_meeting({lon("37"), lat("56"), lon("38"), lat("55")}, Scale::k1000000), Error);
  const Bounds tiny{lon("37.00001"), lat("55.00001"), lon("37.00002"), lat("55.00002")};
  EXPECT_EQ(names_of(sheets_meeting(tiny, Scale::k2000)), (Names{"N-37-27-(241-ж)"}));
  EXPECT_THROW(sheets_meeting({lon("-180"), lat("-90"), lon("180"), lat("90")}, Scale::k2000), Error);
}

TEST(ParentAndChildren, WhereGridsNestAndWhereNot) {
  EXPECT_EQ(name(parent(parse_name("N-37-4-В-а"), Scale::k200000)), "N-37-II");
  EXPECT_EQ(name(parent(parse_name("N-37-4-(180-и)"), Scale::k5000)), "N-37-4-(180)");
  EXPECT_EQ(name(parent(parse_name("T-47-12-А-а-1,2,б-1,2"), Scale::k1000000)), "T-45,46,47,48");
  EXPECT_EQ(name(parent(parse_name("N-37-4"), Scale::k300000)), "I-N-37");
  EXPECT_EQ(names_of(children(parse_name("N-37-4"), Scale::k50000)),
            (Names{"N-37-4-А", "N-37-4-Б", "N-37-4-В", "N-37-4-Г"}));
  EXPECT_EQ(names_of(children(parse_name("P-47,48"), Scale::k500000)),
            (Names{"P-47-А,Б", "P-48-А,Б", "P-47-В,Г", "P-48-В,Г"}));
  EXPECT_EQ(children(parse_name("N-37"), Scale::k2000).size(), 576u * 576u);
  // The 1:300,000 grid is not nested in the 1:500,000 one, nor the
  // 1:100,000 quadruples in the 1:200,000 triples.
  EXPECT_THROW(parent(parse_name("V-N-37"), Scale::k500000), Error);
  EXPECT_THROW(children(parse_name("N-37-А"), Scale::k300000), Error);
  EXPECT_EQ(name(parent(parse_name("T-47-133,134,135,136"), Scale::k200000)), "T-47-XXXI,XXXII,XXXIII");
  EXPECT_THROW(parent(parse_name("T-47-137,138,139,140"), Scale::k200000), Error);
  EXPECT_THROW(children(parse_name("Z"), Scale::k500000), Error);
  EXPECT_THROW(parent(parse_name("N-37"), Scale::k500000), Error);  // not a smaller scale
}

TEST(ParentAndChildren, WithoutAScaleTheNameChainAndTheNextScaleDown) {
  const std::pair<const char*, const char*> parents[] = {
      {"N-37-4-А", "N-37-4"},  {"N-37-4-В-а-1", "N-37-4-В-а"}, {"N-37-4", "N-37"},
      {"N-37-II", "N-37"},     {"V-N-37", "N-37"},             {"N-37-А", "N-37"},
      {"N-37-4-(1)", "N-37-4"}, {"N-37-4-(1-а)", "N-37-4-(1)"}, {"T-47-12-А-а-1,2,б-1,2", "T-47-12-А-а,б,Б-а,б"},
  };
  for (const auto& [sheet, want] : parents) EXPECT_EQ(name(parent(parse_name(sheet))), want) << sheet;
  EXPECT_EQ(names_of(children(parse_name("N-37-4"))), (Names{"N-37-4-А", "N-37-4-Б", "N-37-4-В", "N-37-4-Г"}));
  EXPECT_EQ(names_of(children(parse_name("N-37"))), (Names{"N-37-А", "N-37-Б", "N-37-В", "N-37-Г"}));
  // The 1:300,000 grid does not tile a 1:500,000 sheet: nine 1:200,000 ones.
  EXPECT_EQ(children(parse_name("N-37-А")).size(), 9u);
  EXPECT_EQ(children(parse_name("N-37-4-(1)")).size(), 9u);
  // 1:300,000 to 1:200,000; from 76° no 1:100,000 tiling of a triple.
  EXPECT_EQ(children(parse_name("V-N-37")).size(), 4u);
  EXPECT_THROW(children(parse_name("T-47-XXXI,XXXII,XXXIII")), Error);
  EXPECT_THROW(parent(parse_name("N-37")), Error);
  EXPECT_THROW(children(parse_name("N-37-4-(1-а)")), Error);
  EXPECT_THROW(children(parse_name("Z")), Error);
}

TEST(Outline, ClosedDensifiedRing) {
  const std::vector<std::array<double, 2>> ring = outline(parse_name("N-37"), 1);
  ASSERT_EQ(ring.size(), 2u * (6 + 4) + 1);
  EXPECT_EQ(ring.front(), ring.back());
  EXPECT_EQ(ring[0], (std::array<double, 2>{36, 52}));
  EXPECT_EQ(ring[1], (std::array<double, 2>{37, 52}));
  EXPECT_EQ(ring[6], (std::array<double, 2>{42, 52}));
  EXPECT_EQ(ring[10], (std::array<double, 2>{42, 56}));
  const std::vector<std::array<double, 2>> cap = outline(parse_name("Z"), 90);
  EXPECT_EQ(cap.size(), 2u * (4 + 1) + 1);
  EXPECT_THROW(outline(parse_name("N-37"), 0), Error);
}

}  // namespace
}  // namespace nomen::sheets
