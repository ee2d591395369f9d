// Batches as people bring them, run as a program on real files: the input's
// columns kept beside the answer (and read back by a GIS), spreadsheet CSVs
// with semicolons, tabs, quotes and decimal commas, and points written
// latitude first.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "nomen/cli/command_cases_test.h"
#include "tests/process.h"

namespace {

using nomen::e2e::TempDir;
using Result = nomen::cli_test::Result;

using nomen::cli_test::Case;
using nomen::cli_test::check;
using nomen::cli_test::joined;
using nomen::cli_test::nomen;

// A file of points with the columns a user joins back on; «datum» is also
// one of nomen's own columns, and «name» one of a GeoJSON sheet's fields.
constexpr const char* kPoints =
    "id,name,datum,lon,lat\n"
    "7,Kremlin,wgs84,37.6173,55.7558\n"
    "8,bad,x,181,55\n"
    "9,\"Tver, station\",,35.9176,56.8587\n";

TEST(Keep, EveryColumnOrTheNamedOnesRideWithTheAnswer) {
  const std::string bad = "line 3: 181: out of range: a longitude lies within ±180° (separator «,», decimal point)\n";
  check({
      // Every column but the point's own, which are echoed; «datum» meets
      // nomen's column and is kept as input_datum.
      {{"sheet", "-i", "-", "-s", "100k", "-f", "csv", "--keep"}, kPoints, 1,
       "lon,lat,id,name,input_datum,sheet_100000,datum,if_wgs84\n"
       "37.6173,55.7558,7,Kremlin,wgs84,N-37-4,SK-42,\n"
       "181,55,8,bad,x,,,\n"
       "35.9176,56.8587,9,\"Tver, station\",,O-36-120,SK-42,\n",
       bad},
      {{"sheet", "-i", "-", "-s", "100k", "-f", "jsonl", "--keep", "id, lat"}, kPoints, 1,
       "{\"lon\":\"37.6173\",\"lat\":\"55.7558\",\"id\":\"7\",\"input_lat\":\"55.7558\",\"sheet_100000\":\"N-37-4\","
       "\"datum\":\"SK-42\",\"if_wgs84\":[]}\n"
       "{\"lon\":\"181\",\"lat\":\"55\",\"id\":\"8\",\"input_lat\":\"55\",\"sheet_100000\":null,\"datum\":null,"
       "\"if_wgs84\":null}\n"
       "{\"lon\":\"35.9176\",\"lat\":\"56.8587\",\"id\":\"9\",\"input_lat\":\"56.8587\",\"sheet_100000\":\"O-36-120\","
       "\"datum\":\"SK-42\",\"if_wgs84\":[]}\n",
       bad},
      // grid, sheet --grid and the commands that read names keep them too.
      {{"grid", "-i", "-", "-f", "csv", "--keep", "2"}, "id,station,lon,lat\n1,Kremlin,37.6173,55.7558\n", 0,
       "lon,lat,station,datum,zone,grid,x,y\n37.6173,55.7558,Kremlin,SK-42,7,EPSG:28407,6182348.166,7413187.972\n", ""},
      {{"sheet", "--grid", "-i", "-", "-s", "50k", "-f", "csv", "--keep"}, "x\ty\tplot\n6182348.166\t7413187.972\tA-1\n",
       0,
       "easting,northing,plot,sheet_50000,datum,zone,grid,sk42_lon,sk42_lat\n"
       "7413187.972,6182348.166,A-1,N-37-4-В,SK-42,7,EPSG:28407,37.617300000,55.755799997\n",
       ""},
      {{"parent", "-i", "-", "-f", "csv", "--keep"}, "order;sheet\n12;N-37-4-В\n", 0,
       "input,order,parent,datum\nN-37-4-В,12,N-37-4,SK-42\n", ""},
      // Without a header the cells are kept by number, named column_N.
      {{"sheet", "-i", "-", "-s", "1M", "-f", "csv", "--keep"}, "37.6173 55.7558 7 x\n-73.98 40.75 8\n", 0,
       "lon,lat,column_3,column_4,sheet_1000000,datum,if_wgs84\n"
       "37.6173,55.7558,7,x,N-37,SK-42,\n"
       "-73.98,40.75,8,,K-18,SK-42,\n",
       ""},
      {{"sheet", "-i", "-", "-s", "1M", "-f", "csv", "--keep", "4"}, "37.6173 55.7558 7 x\n", 0,
       "lon,lat,column_4,sheet_1000000,datum,if_wgs84\n37.6173,55.7558,x,N-37,SK-42,\n", ""},
  });
}

TEST(Keep, ColumnsThatAreNotThereAreRefusedBeforeAnyRow) {
  check({
      {{"sheet", "-i", "-", "-f", "csv", "--keep", "id,nmae"}, kPoints, 1, "",
       "nomen: --keep: the header «id», «name», «datum», «lon», «lat» has no column «nmae» (separator «,», "
       "decimal point)\n"},
      {{"sheet", "-i", "-", "-f", "csv", "--keep", "id"}, "37.6173,55.7558,7\n", 1, "",
       "nomen: --keep id: the file has no header line to find «id» in (its first line is data): keep cells by "
       "number (--keep 3), or every cell with --keep alone (separator «,», decimal point)\n"},
      {{"name", "-i", "-", "-f", "csv", "--keep"}, "N-37-4\n", 1, "",
       "nomen: --keep: a file of names without a header line is read one name a line: give it a header line that "
       "names a «name» column, or choose the name's column with --name-column\n"},
      {{"sheet", "-i", "-", "--keep"}, kPoints, 2, "",
       "--keep: the input's columns are kept in csv, jsonl and geojson\nRun with --help for more information.\n"},
      {{"sheet", "37.6", "55.7", "-f", "csv", "--keep"}, "", 2, "",
       "--keep requires --input\nRun with --help for more information.\n"},
  });
}

// The GeoJSON of a batch as a GIS reads it: each feature with the line of
// its row and the kept columns as properties, none hiding a sheet's field.
TEST(Keep, GeoJsonPropertiesAsAGisReadsThem) {
  const TempDir dir;
  const std::string points = dir.file("points.csv"), out = dir.file("sheets.geojson");
  nomen::e2e::write_file(points, kPoints);
  const Result r = nomen({"sheet", "-i", points, "-s", "100k", "-f", "geojson", "--keep"});
  EXPECT_EQ(r.status, 1);
  nomen::e2e::write_file(out, r.out);
  const Result info = nomen::e2e::run_process({OGRINFO, "-ro", "-al", "-q", out});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* field : {"name (String) = N-37-4", "line (Integer) = 2", "id (String) = 7",
                            "input_name (String) = Kremlin", "input_datum (String) = wgs84",
                            "input_name (String) = Tver, station", "line (Integer) = 4"}) {
    EXPECT_NE(info.out.find(std::string("  ") + field + "\n"), std::string::npos) << field << "\n" << info.out;
  }
  nomen::e2e::write_file(dir.file("check.py"), R"(import sys, geopandas
f = geopandas.read_file(sys.argv[1])
assert list(f.line) == [2, 3, 4], list(f.line)
assert list(f.id) == ["7", "8", "9"], list(f.id)
assert list(f.input_name) == ["Kremlin", "bad", "Tver, station"], list(f.input_name)
assert f.name[0] == "N-37-4" and f.name[2] == "O-36-120", list(f.name)
assert f.geometry[1] is None and f.geometry[0].contains(geopandas.points_from_xy([37.62], [55.76])[0])
print("ok")
)");
  const Result py = nomen::e2e::run_process({SYSTEM_PYTHON, dir.file("check.py"), out});
  EXPECT_EQ(py.out, "ok\n") << py.err;
}

// What spreadsheets save in a Russian locale: semicolons, decimal commas,
// quoted cells with the separator inside, CR LF and a byte-order mark; and
// the same as tab-separated text.
TEST(Spreadsheets, SemicolonsTabsQuotesAndDecimalCommas) {
  const TempDir dir;
  const std::string ru = dir.file("points.csv"), tsv = dir.file("points.tsv");
  nomen::e2e::write_file(ru,
                         "\xEF\xBB\xBF" "Код;Название;Широта;Долгота\r\n"
                         "1;\"Москва; центр\";55,7558;37,6173\r\n"
                         "2;Тверь;56,8587;35,9176\r\n"
                         "3;Нигде;91,5;37,6\r\n");
  nomen::e2e::write_file(tsv, "Lat\tLon\tNote\n55,7558\t37,6173\t\"say \"\"hi\"\"\"\n");
  const Result r = nomen({"sheet", "-i", ru, "-s", "100k", "-f", "csv", "--keep"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "lon,lat,Код,Название,sheet_100000,datum,if_wgs84\n"
            "\"37,6173\",\"55,7558\",1,Москва; центр,N-37-4,SK-42,\n"
            "\"35,9176\",\"56,8587\",2,Тверь,O-36-120,SK-42,\n"
            "\"37,6\",\"91,5\",3,Нигде,,,\n");
  EXPECT_EQ(r.err,
            "line 4: 91.5: out of range: a latitude lies within ±90° (separator «;», decimal point or comma)\n");
  const Result t = nomen({"sheet", "-i", tsv, "-s", "25k", "-f", "csv", "--keep"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, "lon,lat,Note,sheet_25000,datum,if_wgs84\n\"37,6173\",\"55,7558\",\"say \"\"hi\"\"\",N-37-4-В-а,SK-42,\n");
}

TEST(Spreadsheets, AFirstLineThatReadsTwoWaysIsRefusedAndTheOptionDecides) {
  const std::string semicolons = "Название, район;Широта;Долгота\nМосква;55,7558;37,6173\n";
  check({
      {{"sheet", "-i", "-", "-s", "1M"}, semicolons, 1, "",
       "nomen: the first line reads two ways: split at «;» its cells are «Название, район», «Широта», «Долгота»; "
       "split at «,» its cells are «Название», «район;Широта;Долгота»: choose with --separator ';' or "
       "--separator ','\n"},
      {{"sheet", "-i", "-", "-s", "1M", "--separator", ";"}, semicolons, 0, "N-37\n", ""},
      // Read at the wrong separator, the header says how it was split.
      {{"sheet", "-i", "-", "-s", "1M", "--separator", ","}, semicolons, 1, "",
       "nomen: the header «Название», «район;Широта;Долгота» names no longitude column: choose it with "
       "--lon-column (a header name or a column number from 1) (separator «,», decimal point)\n"},
      {{"sheet", "-i", "-", "-s", "1M", "--separator", "tab"}, "55,7558\t37,6173\n", 0, "J-40\n", ""},
      {{"sheet", "-i", "-", "--separator", "|"}, "", 2, "",
       "--separator: «|» is not a separator: ';', ',', tab or blank\nRun with --help for more information.\n"},
      // A comma CSV written with decimal commas: a cell would be lost.
      {{"sheet", "-i", "-", "-s", "1M"}, "lon,lat\n37,6,55,7\n", 1, "\n",
       "line 2: 4 cells where the header has 2: a cell would be lost (separator «,», decimal point)\n"},
  });
}

// A quote left open would swallow the rest of the line into one cell: the
// line is refused for what it is, not for a column it seems to lack.
TEST(Spreadsheets, AQuoteLeftOpenIsRefusedForWhatItIs) {
  check({
      {{"sheet", "-i", "-", "-s", "100k"}, "lon,lat\n\"37.5,55\n37.6,55.5\n", 1, "\nN-37-16\n",
       "line 2: a quote is not closed: the line ends inside the cell «\"37.5,55» (separator «,», decimal point)\n"},
      {{"sheet", "-i", "-", "-s", "100k"}, "\"37.5,55\n", 1, "",
       "nomen: line 1: a quote is not closed: the line ends inside the cell «\"37.5,55» (separator «,», decimal "
       "point)\n"},
      {{"name", "-i", "-"}, "name\n\"P-47,48\n", 1, "\n",
       "line 2: a quote is not closed: the line ends inside the cell «\"P-47,48» (separator «,»)\n"},
  });
}

TEST(LatitudeFirst, ArgumentsPastedFormsAndFiles) {
  const std::string pasted_note =
      "nomen: «55.7558, 37.6173» is read latitude first, as maps copy a point: latitude 55.7558, longitude 37.6173 "
      "(--lat-first: the same without this note)\n";
  check({
      // Two arguments are longitude and latitude: both readings are points,
      // and the documented order decides.
      {{"sheet", "55.7558", "37.6173", "-s", "25k"}, "", 0, "J-40-88-Б-а\n", ""},
      {{"sheet", "--lat-first", "55.7558", "37.6173", "-s", "25k"}, "", 0, "N-37-4-В-а\n", ""},
      // What maps copy, quoted or not: latitude first, said in text.
      {{"sheet", "55.7558, 37.6173", "-s", "25k"}, "", 0, "N-37-4-В-а\n", pasted_note},
      {{"sheet", "55.7558,", "37.6173", "-s", "25k"}, "", 0, "N-37-4-В-а\n", pasted_note},
      {{"sheet", "55.7558 37.6173", "-s", "25k", "--lat-first"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "55.7558 37.6173", "-s", "1M", "-f", "csv"}, "", 0,
       "lon,lat,sheet_1000000,datum,if_wgs84\n37.6173,55.7558,N-37,SK-42,\n", ""},
      {{"sheet", "55.7558, 37.6173, 5", "-s", "25k"}, "", 1, "",
       "nomen: «55.7558, 37.6173, 5» is not a point: give it as two arguments LON LAT, or as one «LAT, LON»\n"},
      // Only the other reading is a point: said, with the option.
      {{"sheet", "37.6173", "155.7558", "-s", "25k"}, "", 1, "",
       "nomen: 155.7558: out of range: a latitude lies within ±90°; latitude first it is latitude 37.6173, "
       "longitude 155.7558: --lat-first reads it so\n"},
      {{"sheet", "155.7558, 37.6173", "-s", "25k", "-f", "csv"}, "", 1, "",
       "nomen: 155.7558: out of range: a latitude lies within ±90°; longitude first it is longitude 155.7558, "
       "latitude 37.6173: give it as two arguments LON LAT\n"},
      {{"grid", "55.7558", "37.6173", "--zone", "7"}, "", 1, "",
       "nomen: the point is too far from zone 7: its easting 8984572.978 m would name zone 8; latitude first the "
       "point lies in it: --lat-first reads it so\n"},
      {{"sheet", "--grid", "6182348.166 7413187.972"}, "", 1, "",
       "nomen: «6182348.166 7413187.972» is one argument: grid coordinates are two, EASTING NORTHING (with "
       "--lat-first NORTHING EASTING)\n"},
      {{"sheet", "--grid", "--lat-first", "6182348.166", "7413187.972", "-s", "50k", "-f", "csv"}, "", 0,
       "easting,northing,sheet_50000,datum,zone,grid,sk42_lon,sk42_lat\n"
       "7413187.972,6182348.166,N-37-4-В,SK-42,7,EPSG:28407,37.617300000,55.755799997\n",
       ""},
      // Files without a header: the column order.
      {{"sheet", "-i", "-", "-s", "1M", "--lat-first"}, "55.7558,37.6173\n", 0, "N-37\n", ""},
      {{"sheet", "-i", "-", "-s", "1M"}, "55.7558,37.6173\n55.7558,137.6173\n", 1, "J-40\n\n",
       "line 2: 137.6173: out of range: a latitude lies within ±90°; latitude first it is latitude 55.7558, "
       "longitude 137.6173: --lat-first reads it so (separator «,», decimal point)\n"},
      {{"sheet", "-i", "-", "-s", "1M", "--lat-first"}, "lat,lon\n55.7558,37.6173\n", 1, "",
       "nomen: --lat-first is for files without a header line: the header «lat», «lon» names the columns "
       "(separator «,», decimal point)\n"},
  });
}

}  // namespace
