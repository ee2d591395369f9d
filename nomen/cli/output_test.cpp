/*
 * Pins down the exact text a Writer produces for text, CSV, JSON lines, GeoJSON and WKT. Small
 * helpers build rows by hand with fixed values, a Writer without a stream collects the output, and
 * text() is compared after finish(), which is what closes the GeoJSON collection. Layout and
 * quoting are checked as literal strings, while most GeoJSON cases are parsed first so that they
 * test structure and key order rather than spacing. The last two tests leave the formats aside and
 * cover the reuse of a Row and a stream that refuses its data.
 */
#include "output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nomen::cli {
namespace {

// The columns of a point command at two scales, and of a list result.
std::vector<Column> point_columns() {
  // The order here fixes the value indexes used in the row helpers below. The first two columns
  // are echoes, so the text form leaves them out, and the keys differ from the labels so that a
  // mix-up of the two shows.
  return {{"lon", "lon", Kind::kText, true},
          {"lat", "lat", Kind::kText, true},
          {"sheet_1000000", "1:1,000,000", Kind::kText, false},
          {"west", "west", Kind::kNumber, false},
          {"nw", "north-west", Kind::kNumberPair, false}};
}

// Values are filled by position, so reset(5) has to match the number of columns in
// point_columns(). A pair goes into items, the other kinds used here into text.
Row point_row(std::string lon, std::string lat, std::string name) {
  Row r;
  r.reset(5);
  r.values[0].text = std::move(lon);
  r.values[1].text = std::move(lat);
  r.values[2].text = std::move(name);
  r.values[3].text = "36";
  r.values[4].items = {"36", "56"};
  return r;
}

// Only the echoed values are set; the writer has to supply the empty result for the other three
// columns itself.
Row failed_row(std::string lon, std::string lat) {
  Row r;
  r.reset(5);
  r.values[0].text = std::move(lon);
  r.values[1].text = std::move(lat);
  r.failed = true;
  return r;
}

std::string write_all(Format f, const std::vector<Row>& rows, bool single = false) {
  Writer w(f, point_columns(), nullptr, single);
  for (const auto& r : rows) w.write(r);
  w.finish();
  return w.text();
}

TEST(Output, EveryFormatKeepsOneRowPerInputWithTheFailedOneInPlace) {
  std::vector<Row> rows = {point_row("37.6", "55.7", "N-37"), failed_row("x", "55"),
                           point_row("-73.98", "40.75", "K-18, «q»")};
  EXPECT_EQ(write_all(Format::kText, rows),
            "N-37\t36\t36 56\n"
            "\n"
            "K-18, «q»\t36\t36 56\n");
  // The failed row keeps its two echoes and three empty cells, «x,55,,,», so its cell count
  // matches the header's.
  EXPECT_EQ(write_all(Format::kCsv, rows),
            "lon,lat,sheet_1000000,west,nw\n"
            "37.6,55.7,N-37,36,36 56\n"
            "x,55,,,\n"
            "-73.98,40.75,\"K-18, «q»\",36,36 56\n");
  // The column's kind decides the JSON type, not the look of the value: lon is kText and stays the
  // string "37.6", west is kNumber and loses its quotes. A failed row has null under the keys that
  // are not echoes.
  EXPECT_EQ(write_all(Format::kJsonl, rows),
            "{\"lon\":\"37.6\",\"lat\":\"55.7\",\"sheet_1000000\":\"N-37\",\"west\":36,\"nw\":[36,56]}\n"
            "{\"lon\":\"x\",\"lat\":\"55\",\"sheet_1000000\":null,\"west\":null,\"nw\":null}\n"
            "{\"lon\":\"-73.98\",\"lat\":\"40.75\",\"sheet_1000000\":\"K-18, «q»\",\"west\":36,\"nw\":[36,56]}\n");
}

TEST(Output, CsvQuotesWhatWouldSplitACell) {
  Row r = point_row("a\"b", " 5", "P-47,48");
  r.values[4].items = {"1", "2"};
  EXPECT_EQ(write_all(Format::kCsv, {r}),
            "lon,lat,sheet_1000000,west,nw\n"
            "\"a\"\"b\",\" 5\",\"P-47,48\",36,1 2\n");
  // With no rows the header is still written, so an empty batch remains a table with named
  // columns.
  EXPECT_EQ(write_all(Format::kCsv, {}), "lon,lat,sheet_1000000,west,nw\n");
  // Each character that splits a cell, at every place of a long cell of
  // multi-byte letters; and such a cell without one is left as it is.
  const std::string letters = "Т-45-А-б-в-г-(256-ж)";
  // Positions count bytes, so some insertions land inside a two-byte letter. The cell is then no
  // longer valid UTF-8, and the quoting must still pass its bytes through unchanged. The bound is
  // inclusive to cover the end of the cell.
  for (std::size_t at = 0; at <= letters.size(); ++at) {
    for (char c : {',', '"', '\r', '\n'}) {
      std::string cell = letters;
      cell.insert(at, 1, c);
      std::string quoted = "\"";
      for (char k : cell) quoted += k == '"' ? std::string("\"\"") : std::string(1, k);
      quoted += '"';
      EXPECT_EQ(write_all(Format::kCsv, {point_row("1", "2", cell)}),
                "lon,lat,sheet_1000000,west,nw\n1,2," + quoted + ",36,36 56\n")
          << at;
    }
  }
  EXPECT_EQ(write_all(Format::kCsv, {point_row("1", "2", letters)}),
            "lon,lat,sheet_1000000,west,nw\n1,2," + letters + ",36,36 56\n");
}

// Rows of single texts (a list of at most one item among them), as most
// batch rows are, quoted as any other row: each character that splits a
// cell at every place of cells of every length, one cell quoted between
// others, rows one after another in one output.
TEST(Output, CsvRowsOfSingleTextsQuoteLikeAnyOther) {
  const std::vector<Column> columns = {{"lon", "lon", Kind::kText, true},
                                       {"sheet", "sheet", Kind::kText, false},
                                       {"west", "west", Kind::kNumber, false},
                                       {"other", "other", Kind::kTextList, false}};
  // States the quoting rule independently of the writer: a separator, quote or line break
  // anywhere, or a space at either end, calls for quotes. A space inside does not. The test for
  // empty comes first because front() and back() need at least one character.
  const auto csv_cell = [](const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos && (cell.empty() || (cell.front() != ' ' && cell.back() != ' ')))
      return cell;
    std::string quoted = "\"";
    for (char k : cell) quoted += k == '"' ? std::string("\"\"") : std::string(1, k);
    return quoted + "\"";
  };
  Writer w(Format::kCsv, columns, nullptr, false);
  std::string expected = "lon,sheet,west,other\n";
  const std::string letters = "Т-45-А-б-в-г-(256-ж)";
  for (std::size_t size = 0; size <= letters.size(); ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      // The 'x' is the control that needs no quotes, and the space needs them only when at is 0 or
      // size. For size 0, at 0 and a comma the whole row is «",",N-37,36,».
      for (char c : {',', '"', '\r', '\n', ' ', 'x'}) {
        std::string cell = letters.substr(0, size);
        cell.insert(at, 1, c);
        Row r;
        r.reset(columns.size());
        r.values[0].text = cell;
        // Odd sizes put a second quoted cell beside the first, even ones a plain cell, so quoting
        // one cell must not affect its neighbour.
        r.values[1].text = size % 2 ? "P-47,48" : "N-37";
        r.values[2].text = "36";
        // Even positions leave the list empty, which must give an empty last cell after its comma.
        if (at % 2) r.values[3].items = {cell};
        w.write(r);
        expected += csv_cell(cell) + "," + csv_cell(r.values[1].text) + ",36," + (at % 2 ? csv_cell(cell) : "") + "\n";
      }
    }
  }
  w.finish();
  // Compared once for the whole run, so anything one row leaves behind in the writer would show in
  // the rows after it.
  EXPECT_EQ(w.text(), expected);
}

TEST(Output, SingleTextQueryIsLaidOutForReading) {
  // Labels are padded to the longest one, «1:1,000,000» with 11 characters, plus two spaces, so
  // the values start at the 14th character.
  EXPECT_EQ(write_all(Format::kText, {point_row("1", "2", "N-37")}, true),
            "1:1,000,000  N-37\n"
            "west         36\n"
            "north-west   36 56\n");
  // An empty value drops its whole line instead of leaving a label with nothing beside it.
  Row without = point_row("1", "2", "N-37");
  without.values[3].text.clear();
  EXPECT_EQ(write_all(Format::kText, {without}, true),
            "1:1,000,000  N-37\n"
            "north-west   36 56\n");

  // One answer alone; a list one item a line.
  std::vector<Column> one = {{"input", "input", Kind::kText, true},
                             {"children", "children", Kind::kTextList, false}};
  // With a single shown column the label is left out too, so the output is just the items.
  Writer w(Format::kText, one, nullptr, true);
  Row r;
  r.reset(2);
  r.values[1].items = {"N-37-А", "N-37-Б"};
  w.write(r);
  w.finish();
  EXPECT_EQ(w.text(), "N-37-А\nN-37-Б\n");
}

// Sheets lie side by side, 6 degrees wide: 36 to 42, then 42 to 48. Each ring repeats its first
// vertex at the end, as the writer expects closed outlines. name_lat stays empty, which the
// literal GeoJSON below shows.
Row shape_row(int shapes) {
  Row r = point_row("37", "55", "N-37");
  for (int i = 0; i < shapes; ++i) {
    Shape& s = r.add_shape();
    s.name = i ? "N-38" : "N-37";
    s.scale = 1000000;
    s.west = 36 + 6 * i;
    s.south = 52;
    s.east = 42 + 6 * i;
    s.north = 56;
    s.ring = {{s.west, 52}, {s.east, 52}, {s.east, 56}, {s.west, 56}, {s.west, 52}};
  }
  return r;
}

TEST(Output, WktWritesAPolygonAMultipolygonOrAnEmptyLine) {
  // No CRS is set, so the default 4284 prefixes the line and the vertices come out unmoved. The
  // failed row's line is empty, without even the SRID.
  EXPECT_EQ(write_all(Format::kWkt, {shape_row(1), failed_row("x", "y"), shape_row(2)}),
            "SRID=4284;POLYGON ((36 52, 42 52, 42 56, 36 56, 36 52))\n"
            "\n"
            "SRID=4284;MULTIPOLYGON (((36 52, 42 52, 42 56, 36 56, 36 52)), ((42 52, 48 52, 48 56, 42 56, 42 52)))\n");
}

TEST(Output, GeojsonIsOneCollectionOfOutlinesWithAFailedRowInPlace) {
  std::string text = write_all(Format::kGeojson, {shape_row(2), failed_row("x", "y"), shape_row(1)});
  auto doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc["type"], "FeatureCollection");
  const auto& f = doc["features"];
  // Features follow outlines, not rows: two from the first row, one for the failed row, one from
  // the last. The assertion stops the test before the indexes below could run past the end.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0]["properties"]["name"], "N-37");
  EXPECT_EQ(f[1]["properties"]["name"], "N-38");
  EXPECT_EQ(f[1]["properties"]["scale"], 1000000);
  EXPECT_EQ(f[1]["properties"]["west"], 42.0);
  EXPECT_EQ(f[1]["properties"]["lon"], "37");
  EXPECT_EQ(f[1]["geometry"]["type"], "Polygon");
  EXPECT_EQ(f[1]["geometry"]["coordinates"][0][1], nlohmann::json::array({48.0, 52.0}));
  EXPECT_TRUE(f[2]["geometry"].is_null());
  EXPECT_EQ(f[2]["properties"]["lon"], "x");
  EXPECT_EQ(f[3]["properties"]["name"], "N-37");

  EXPECT_EQ(write_all(Format::kGeojson, {}), "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");

  // Coordinates to 1e-9 degree, no trailing zeros, no negative zero; the
  // bounds as the shortest doubles.
  Row r = shape_row(1);
  r.values[0].text = "3\"7";
  r.shapes[0].west = 55.0 + 2.0 / 3;
  // Each vertex probes the rounding to nine decimals: -1e-10 becomes 0 without a sign, 1e-9 is the
  // smallest step kept, and 179.9999999995 rounds up to 180. The west bound has the same value as
  // the first longitude but keeps its full digits.
  r.shapes[0].ring = {{55.0 + 2.0 / 3, -1e-10}, {37.5, 1e-9}, {-0.0000000004999, 179.9999999995}};
  EXPECT_EQ(write_all(Format::kGeojson, {r}),
            "{\"type\":\"FeatureCollection\",\"features\":[\n"
            "{\"type\":\"Feature\",\"properties\":{\"name\":\"N-37\",\"name_lat\":\"\",\"scale\":1000000,"
            "\"west\":55.666666666666664,\"south\":52.0,\"east\":42.0,\"north\":56.0,\"bounds_crs\":\"SK-42 (EPSG:4284)\","
            "\"operation\":\"\",\"lon\":\"3\\\"7\",\"lat\":\"55\"},\"geometry\":{\"type\":\"Polygon\","
            "\"coordinates\":[[[55.666666667,0],[37.5,1e-09],[0,180]]]}}\n]}\n");
  // An echoed column keyed like an outline's attribute: one key, the
  // outline's value, in the outline's place (first, as a GIS lists it).
  Writer w(Format::kGeojson, {{"name", "name", Kind::kText, true}}, nullptr, false);
  Row named = shape_row(1);
  named.values.resize(1);
  named.values[0].text = "given";
  w.write(named);
  w.finish();
  // ordered_json keeps the keys as written; the plain json type sorts them, which would hide the
  // place of name.
  const auto props = nlohmann::ordered_json::parse(w.text())["features"][0]["properties"];
  EXPECT_EQ(props.begin().key(), "name");
  EXPECT_EQ(props["name"], "N-37");
  // Nine is the sheet's own set: two names, scale, four bounds, bounds_crs and operation. The
  // echoed name adds no tenth.
  EXPECT_EQ(props.size(), 9u);
}

// Outlines moved to WGS 84 name each operation their vertices were moved
// by, once, and the closing vertex is the first one's move.
TEST(Output, GeojsonNamesEveryOperationOfAnOutline) {
  Writer w(Format::kGeojson, point_columns(), nullptr, false);
  int moves = 0;
  double last_lon = 0;
  OutlineCrs crs;
  crs.epsg = 4326;
  crs.from_sk42 = [&](double lon, double lat) {
    ++moves;
    last_lon = lon;
    return std::array<double, 2>{lon + 0.5, lat};
  };
  // The answer depends on the last vertex moved, so the writer must ask after each move. The first
  // sheet has longitudes 36 and 42 and so meets both operations; the second, at 42 and 48, meets
  // only EPSG:2.
  crs.operation = [&] { return std::string(last_lon < 40 ? "EPSG:1" : "EPSG:2"); };
  w.set_outline_crs(crs);
  w.write(shape_row(2));
  w.finish();
  // Two outlines of four distinct vertices; the fifth is copied from the moved first one, which
  // keeps the ring exactly closed.
  EXPECT_EQ(moves, 8);
  const auto doc = nlohmann::json::parse(w.text());
  EXPECT_EQ(doc["features"][0]["properties"]["operation"], "EPSG:1, EPSG:2");
  EXPECT_EQ(doc["features"][1]["properties"]["operation"], "EPSG:2");
  const auto& ring = doc["features"][0]["geometry"]["coordinates"][0];
  EXPECT_EQ(ring.front(), nlohmann::json::array({36.5, 52}));
  EXPECT_EQ(ring.back(), ring.front());
}

// Where keys meet, a key keeps its first place: a further property keyed
// like one of the sheet's takes its value, an input column given twice
// keeps its first value beside an outline and its last one in a failed
// row's feature.
TEST(Output, GeojsonKeysThatMeet) {
  std::vector<Column> columns = {{"id", "id", Kind::kText, true}, {"id", "id", Kind::kText, true}};
  Writer w(Format::kGeojson, columns, nullptr, false);
  Row r = shape_row(1);
  r.values.resize(2);
  r.values[0].text = "first";
  r.values[1].text = "second";
  // The text "big" replaces the number 1000000 in the place of scale, while side is a new key and
  // goes between the bounds and bounds_crs.
  r.shapes[0].properties = {{"scale", "big"}, {"side", "north"}};
  w.write(r);
  // The row still holds its shape, but once it has failed the feature carries the echoed columns
  // alone.
  r.failed = true;
  w.write(r);
  w.finish();
  const auto doc = nlohmann::ordered_json::parse(w.text());
  const auto& props = doc["features"][0]["properties"];
  std::vector<std::string> keys;
  for (auto it = props.begin(); it != props.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "name_lat", "scale", "west", "south", "east", "north", "side",
                                            "bounds_crs", "operation", "id"}));
  EXPECT_EQ(props["scale"], "big");
  EXPECT_EQ(props["id"], "first");
  EXPECT_EQ(doc["features"][1]["properties"], nlohmann::ordered_json({{"id", "second"}}));
}

TEST(Output, ReusedRowsLeaveNothingBehind) {
  Row r = shape_row(2);
  r.reset(5);
  EXPECT_EQ(r.shape_count, 0u);
  EXPECT_TRUE(r.values[4].items.empty());
  EXPECT_TRUE(r.values[2].text.empty());
  EXPECT_FALSE(r.failed);
  // reset() keeps storage, so add_shape() may hand out a Shape used before; it has to come back
  // cleared, or old vertices would leak into the next outline.
  EXPECT_TRUE(r.add_shape().ring.empty());
}

TEST(Output, AFailedWriteIsReported) {
  // On Linux this device opens normally and fails writes with a disk-full error. One short row can
  // wait in a buffer, so the error is expected from finish(), which flushes.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  Writer w(Format::kCsv, point_columns(), full, false);
  w.write(point_row("1", "2", "N-37"));
  EXPECT_THROW(w.finish(), WriteError);
  // The test closes the stream itself, as the Writer only borrows the pointer.
  std::fclose(full);
}

}  // namespace
}  // namespace nomen::cli
