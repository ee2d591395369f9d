// nomen run as a program on input that can be read more than one way, or
// not at all: what it answers, and what it refuses with which message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "nomen/cli/command_cases_test.h"
#include "tests/process.h"

namespace {

using Result = nomen::cli_test::Result;

// Reserves a unique name by creating an empty file and returns its path. mkstemp overwrites the
// six X in place, so the string must be writable and must end in them. The file stays on disk and
// the caller removes it. Except for the directory in the Messages test, callers append a suffix to
// the path for the file they really use, and the empty file holds the prefix meanwhile.
std::string temp_path(const char* what) {
  // getenv returns null when the variable is unset, and a string must not be built from null.
  const char* dir = std::getenv("TMPDIR");
  std::string p = std::string(dir ? dir : "/tmp") + "/nomen_strict_" + what + "_XXXXXX";
  int fd = ::mkstemp(p.data());
  // The file is wanted for its name alone; whoever writes there opens the path again.
  if (fd >= 0) ::close(fd);
  return p;
}

using nomen::cli_test::Case;
using nomen::cli_test::check;
using nomen::cli_test::joined;
using nomen::cli_test::nomen;

// If --scale took several values, the two coordinates after it would be swallowed as further
// scales. The cases write the scale as a separate word, joined with an equals sign, and twice in
// its short form, where each use adds a sheet column to the CSV.
TEST(Options, ARepeatableScaleTakesOneValueAUse) {
  check({
      {{"sheet", "--scale", "25000", "37.6173", "55.7558"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "--scale=25k", "37.6173", "55.7558"}, "", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "-s", "25k", "-s", "1M", "37.6173", "55.7558", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,sheet_1000000,datum,if_wgs84\n37.6173,55.7558,N-37-4-В-а,N-37,SK-42,\n", ""},
  });
}

TEST(Coordinates, ExponentsAreReadAndOutOfRangeSaysSo) {
  // 1e-05 is a latitude just north of the equator, hence row A, and 3.76173E1 with 5.57558e+1 is
  // the point 37.6173 55.7558 of the test above. 1e400 is beyond the largest double, about
  // 1.8e308, and has to be reported as out of range. In the CSV the easting and northing are
  // echoed as typed, 7.412e6 and 6.17e6, while the zone comes from the millions of the easting: 7,
  // so EPSG:28407.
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

// A letter that is valid in two alphabets is refused with status 1, and the message names the
// --from value for each reading. The strings here hold Cyrillic letters that look just like Latin
// ones, so a case retyped on the other keyboard layout tests something else. A blank between two
// digits is refused too: N-37-1 44 does not become number 144.
TEST(Names, LookAlikesWithTwoReadingsNeedFrom) {
  check({
      {{"name", "Н-37-4-В-а"}, "", 1, "",
       "nomen: Н-37-4-В-а: Cyrillic Н reads two ways, as the row letter N (--from cyrillic) or as H, the Latin "
       "letter it looks like (--from latin)\n"},
      {{"name", "Н-37-4-В-а", "--from", "cyrillic"}, "", 0, "N-37-4-В-а\n", ""},
      {{"name", "Н-37-4-В-а", "--from", "latin"}, "", 0, "H-37-4-В-а\n", ""},
      {{"name", "N-37-B"}, "", 1, "",
       "nomen: N-37-B: Latin B reads two ways, as Б in the Latin spelling (--from latin) or as В, the Cyrillic "
       "letter it looks like (--from cyrillic)\n"},
      {{"name", "N-37-4-V-b"}, "", 0, "N-37-4-В-б\n", ""},
      {{"name", "N-37-1 44"}, "", 1, "", "nomen: N-37-1 44: a blank inside a number\n"},
      {{"name", "N-3 7"}, "", 1, "", "nomen: N-3 7: a blank inside a number\n"},
      {{"name", "N-37 ЮП"}, "", 0, "N-37 (Ю. П.)\n", ""},
  });
}

TEST(Names, SeveralNamesGetAnAnswerEach) {
  // The bounds can be worked out by hand. N-37 spans 36° to 42° E and 52° to 56° N, cut into 12 by
  // 12 sheets of 0.5° by 20'. Number 4 is the fourth in the top row, so it starts at 36 + 3 * 0.5
  // = 37.5° and reaches down to 55.6667°. В is its south-west quarter: 37.5° to 37.75° and
  // 55.6667° to 55.8333°. For the refused N-37-145 an empty line is printed, so answers keep the
  // order of the names, and the status is 1 although other names were answered.
  check({
      {{"bounds", "N-37-4-В", "N-37-4-Г", "-f", "csv"}, "", 0,
       "input,name,scale,west,south,east,north,centre_lon,centre_lat,nw,ne,se,sw,datum\n"
       "N-37-4-В,N-37-4-В,50000,37.5000000000,55.6666666667,37.7500000000,55.8333333333,37.6250000000,"
       "55.7500000000,37.5000000000 55.8333333333,37.7500000000 55.8333333333,37.7500000000 55.6666666667,"
       "37.5000000000 55.6666666667,SK-42\n"
       "N-37-4-Г,N-37-4-Г,50000,37.7500000000,55.6666666667,38.0000000000,55.8333333333,37.8750000000,"
       "55.7500000000,37.7500000000 55.8333333333,38.0000000000 55.8333333333,38.0000000000 55.6666666667,"
       "37.7500000000 55.6666666667,SK-42\n",
       ""},
      // A bad one in its place; the others answered.
      {{"name", "N-37", "N-37-145", "--latin", "N-37-4-В"}, "", 1, "N-37\n\nN-37-4-V\n",
       "nomen: N-37-145: the 1:100,000 number is 1..144\n"},
      // One name split over arguments is still one.
      {{"name", "P-47,", "48", "N-37", "(Ю.", "П.)"}, "", 0, "P-47,48\nN-37 (Ю. П.)\n", ""},
      {{"name", "Eto", "fragment", "lista", "1", "N-37", "(3km)"}, "", 0, "I-N-37\n", ""},
      {{"name", "N-37-4-В", "-", "а"}, "", 0, "N-37-4-В-а\n", ""},
  });
}

TEST(Batch, ColumnsAreReadByTheirNamesAndAxesAsMeant) {
  // What `nomen grid` writes, `nomen sheet --grid` reads back: X is the
  // northing, Y the easting.
  const Result grid = nomen({"grid", "37.6173", "55.7558", "-f", "csv"});
  // The output is the input of the next command, so there is no point in going on without it.
  ASSERT_EQ(grid.status, 0) << grid.err;
  // The CSV is passed on whole, header included, because it is the header that tells which column
  // is the northing.
  const Result back = nomen({"sheet", "--grid", "-i", "-", "-s", "25k"}, grid.out);
  EXPECT_EQ(back.status, 0) << back.err;
  // The text answer parts its cells with tabs, and only the sheet name before the first one is
  // compared.
  EXPECT_EQ(back.out.substr(0, back.out.find('\t')), "N-37-4-В-а");
  // Status 1 stands for data that cannot be read, status 2 for a bad option value, such as column
  // 0 or a column number too long for a 64-bit integer. A refused row leaves an empty line on
  // standard output and its own numbered message on standard error, while an unclear header or
  // first line stops the run with one message and no output. In the quoted longitude the seconds
  // mark is a quote inside a quoted cell and still does not end it: 73°59' W, 40.75° N lies in
  // column (180 - 73.98) / 6 = 17.7, so the 18th, giving K-18.
  check({
      {{"sheet", "--grid", "-i", "-", "-s", "50k", "-f", "csv"}, "x,y\n6182348.166,7413187.972\n", 0,
       "easting,northing,sheet_50000,datum,zone,grid,sk42_lon,sk42_lat\n"
       "7413187.972,6182348.166,N-37-4-В,SK-42,7,EPSG:28407,37.617300000,55.755799997\n", ""},
      {{"sheet", "-i", "-", "-s", "25k"}, "id,lat_wgs84,lon_wgs84\n1,55.7558,37.6173\n", 0, "N-37-4-В-а\n", ""},
      {{"sheet", "-i", "-", "-s", "1M"}, "Широта,Долгота\n55.7558,37.6173\n", 0, "N-37\n", ""},
      {{"sheet", "-i", "-", "-s", "1M"}, "id,value\n1,2\n", 1, "",
       "nomen: the header «id», «value» names no longitude column: choose it with --lon-column (a header name or "
       "a column number from 1) (separator «,», decimal point)\n"},
      // Decimal commas between blanks, or cells between commas: not guessed.
      {{"sheet", "-i", "-", "-s", "100k"}, "37,5 55,5\n37 37.04 55 45\n", 1, "",
       "nomen: the first line reads two ways: split at «,» its cells are «37», «5 55», «5»; split at blanks, with "
       "decimal commas, its cells are «37,5», «55,5»: choose with --separator ',' or --separator blank\n"},
      {{"sheet", "-i", "-", "-s", "100k", "--separator", "blank"}, "37,5 55,5\n37 37.04 55 45\n", 1, "N-37-16\n\n",
       "line 2: 4 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
       "--lat-column (separator blanks, decimal point or comma)\n"},
      // Four whole numbers between commas may be two decimal-comma numbers,
      // which no choice of columns reads: the refusal says so. Not for
      // cells that cannot be such halves.
      {{"sheet", "-i", "-", "-s", "100k"}, "37,5,55,5\n-37,25,55,5\n37.5,5,55,5\n", 1, "\n\n\n",
       "line 1: 4 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
       "--lat-column; if they are two numbers with decimal commas («37,5» and «55,5»), the comma cannot also part "
       "the cells: part them with «;», a tab or blanks (separator «,», decimal point)\n"
       "line 2: 4 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
       "--lat-column; if they are two numbers with decimal commas («-37,25» and «55,5»), the comma cannot also "
       "part the cells: part them with «;», a tab or blanks (separator «,», decimal point)\n"
       "line 3: 4 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
       "--lat-column (separator «,», decimal point)\n"},
      {{"sheet", "-i", "-", "-s", "1M"}, "\"73°59'00\"W\",40.75\n", 0, "K-18\n", ""},
      {{"sheet", "-i", "-", "--lon-column", "99999999999999999999999"}, "", 2, "",
       "--lon-column: column 99999999999999999999999 is beyond any line's columns\nRun with --help for more "
       "information.\n"},
      {{"sheet", "-i", "-", "--lat-column", "0"}, "", 2, "",
       "--lat-column: column numbers start at 1\nRun with --help for more information.\n"},
      {{"name", "-i", "-", "--name-column", "00"}, "", 2, "",
       "--name-column: column numbers start at 1\nRun with --help for more information.\n"},
  });
}

TEST(Grid, AnEastingOutsideItsZoneIsRefused) {
  // An easting carries its zone in the millions and 500,000 m for the central meridian.
  // 6182348.166 therefore claims zone 6, which spans 30° to 36°, but the point comes out at 25.8°.
  // For the corner in zone 3, 3,500,000 + 1,395,714.899 = 4,895,714.899 would read as zone 4. Zone
  // 61 exists among the 3° zones, so there the distance is the error (status 1), while among the
  // 6° zones it is a wrong option value (status 2).
  check({
      {{"sheet", "--grid", "6182348.166", "7413187.972", "-s", "25k"}, "", 1, "",
       "nomen: the point lies at 25.809500843°, outside zone 6 of its easting 6182348.166 m; the other way round, "
       "as easting 7413187.972 and northing 6182348.166, it lies in zone 7: the easting (Y) comes first, or --lat-first reads the northing first\n"},
      {{"sheet", "--grid", "--zone", "7", "6182348.166", "7413187.972", "-s", "25k"}, "", 1, "",
       "nomen: the easting's millions say zone 6, --zone says 7; the easting (Y) comes first, or --lat-first reads "
       "the northing first\n"},
      {{"corners", "N-37-4-В", "--zone", "3"}, "", 1, "",
       "nomen: the north-west corner is too far from zone 3: its easting 4895714.899 m would name zone 4\n"},
      {{"grid", "37", "55", "--zone", "61", "--zone-width", "3"}, "", 1, "",
       "nomen: the point is too far from zone 61: its easting 59374597.262 m would name zone 59\n"},
      {{"grid", "37", "55", "--zone", "61"}, "", 2, "", "--zone: no 6° zone 61: zones are 1..60\nRun with --help for more information.\n"},
  });
  // --zone-width alone gives the 3° zone of the sheet's western edge.
  const Result r = nomen({"corners", "N-37-4-В", "--zone-width", "3", "-f", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The sheet's western edge, 37.5°, is just where 3° zone 13 begins (37.5° to 40.5°), and
  // EPSG:2529 is that zone's grid. The line break at the start of the searched text ties the match
  // to the beginning of a row.
  EXPECT_NE(r.out.find("\nN-37-4-В,N-37-4-В,NW,13,EPSG:2529,"), std::string::npos) << r.out;
}

TEST(Messages, SayTheCauseAndTheName) {
  // temp_path leaves a regular file under this name; it is removed so that a directory can take
  // its place.
  const std::string dir = temp_path("dir");
  ::unlink(dir.c_str());
  // Without the directory the cases below would meet another cause of failure, so the test stops
  // here.
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // A directory can be opened for reading and fails only when it is read, hence «cannot read» for
  // it and «cannot open» for the missing file inside it. In the last case 0xFF can never occur in
  // UTF-8, and 0xD0 starts a two-byte character whose second byte is not there. Each becomes one
  // U+FFFD, both in the echoed CSV cell and in the message.
  check({
      {{"name", "N-37", "--densify", "0", "-f", "wkt"}, "", 2, "",
       "--densify: «0» is not a step in degrees (above 0, at most 360)\nRun with --help for more information.\n"},
      {{"name", "N-37", "--densify", "nan", "-f", "wkt"}, "", 2, "",
       "--densify: «nan» is not a step in degrees (above 0, at most 360)\nRun with --help for more information.\n"},
      {{"sheet", "-inf", "55"}, "", 1, "", "nomen: -inf: not a coordinate (a finite number of degrees or metres)\n"},
      {{"sheet", "-i", dir}, "", 1, "", "nomen: cannot read «" + dir + "»: Is a directory\n"},
      {{"sheet", "-i", dir + "/none"}, "", 1, "", "nomen: cannot open «" + dir + "/none»: No such file or directory\n"},
      // Bytes that are not UTF-8 are echoed as U+FFFD.
      {{"name", "-i", "-", "-f", "csv"}, "N-37\xff\n\xd0\n", 1, "input,name,datum\nN-37\xEF\xBF\xBD,,\n\xEF\xBF\xBD,,\n",
       "line 1: N-37\xEF\xBF\xBD: «\xEF\xBF\xBD» is not part of a sheet name\nline 2: \xEF\xBF\xBD: «\xEF\xBF\xBD» is not part of a sheet name\n"},
  });
  ::rmdir(dir.c_str());
  for (auto args : {std::vector<std::string>{"--help"}, {"--version"}, {"sheet", "--help"}}) {
    // Writes to /dev/full fail with «no space left». Help and version texts end the parse with
    // CLI11's status 0, and buffered output may fail only when it is flushed, so run_app has to
    // flush before it chooses the status.
    const Result r = nomen(args, "", "/dev/full");
    EXPECT_EQ(r.status, 1) << joined(args);
    EXPECT_EQ(r.err, "nomen: cannot write the output: No space left on device\n") << joined(args);
  }
}

TEST(Cover, AShapeThatCannotBeCoveredAsItStandsIsAnError) {
  // The first name is the empty file that temp_path made; the second does not exist unless the
  // program creates it, which the check after the cases relies on.
  const std::string base = temp_path("layer"), layer = base + ".gpkg";
  // Each shape is refused for its own cause, and the message says where. A ring must end at its
  // first point, and parts of a multipolygon are counted from 1, so the open ring in the second
  // polygon is in part 2. In the self-crossing polygon the sides 37 55 to 38 56 and 38 55 to 37 56
  // are the diagonals of a square and meet at 37.5 55.5.
  check({
      {{"cover", "-s", "100k", "--wkt", "POLYGON((37 55, 38 55, 38 56))"}, "", 1, "",
       "nomen: the polygon: a ring is not closed: it ends at 38 56, not at its first point 37 55\n"},
      {{"cover", "-s", "100k", "--wkt", "LINESTRING(37 55)"}, "", 1, "",
       "nomen: the linestring: a line has at least two points\n"},
      {{"cover", "-s", "100k", "--wkt", "MULTIPOLYGON(((37 55, 38 55, 38 56, 37 55)),((39 55, 40 55, 40 56)))"}, "", 1,
       "", "nomen: the multipolygon's part 2: a ring is not closed: it ends at 40 56, not at its first point 39 55\n"},
      {{"cover", "-s", "100k", "--wkt", "POLYGON((37 55, 38 56, 38 55, 37 56, 37 55))"}, "", 1, "",
       "nomen: the polygon is not valid: Self-intersection at or near point 37.5 55.5\n"},
      {{"cover", "-s", "100k", "--wkt", "POINT(37 55) junk"}, "", 1, "", "nomen: text after the WKT geometry: «junk»\n"},
      {{"cover", "-s", "100k", "--wkt", "POINT(37 100)"}, "", 1, "", "nomen: the shape has a latitude of 100°, beyond ±90°\n"},
      {{"cover", "-s", "25k", "--box", "10", "89", "11", "89.5", "--layer", layer}, "", 1, "",
       "nomen: no 1:25,000 sheet lies beyond 88° of latitude, where the shape is: the polar cap Z is a 1:1,000,000 "
       "sheet only\n"},
  });
  // access returns 0 for an existing file, so any other value means that the refused cover left
  // nothing behind.
  EXPECT_NE(::access(layer.c_str(), F_OK), 0) << "no empty layer is written";
  ::unlink(base.c_str());
  // The same checks for a file.
  const std::string shape = temp_path("shape"), path = shape + ".geojson";
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before the program reads it.
  std::ofstream(path) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                         R"("geometry":{"type":"Polygon","coordinates":[[[37,55],[38,55],[38,56]]]}}]})";
  // The ring has the same open end as the first WKT case. Here the message also names the file and
  // the feature, which is counted from 0.
  check({{{"cover", "-s", "100k", path}, "", 1, "",
          "nomen: " + path + ": feature 0: the polygon: a ring is not closed: it ends at 38 56, not at its first point "
          "37 55\n"}});
  ::unlink(path.c_str());
  ::unlink(shape.c_str());
}

TEST(Datum, TheOperationIsPROJsChoiceOrTheOneNamedAndAlwaysStated) {
  // In Kyiv the two operations name the same sheet, so only the SK-42 columns tell them apart:
  // 30.521743864 - 30.521718032 = 0.000025832° of longitude, about 1.8 m at that latitude. The
  // datum column states the operation used, whether PROJ chose it or --operation named it.
  // EPSG:28407 is a coordinate system, not an operation, and is refused although the code exists.
  check({
      {{"sheet", "30.52", "50.45", "--datum", "wgs84", "-s", "25k", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,datum,sk42_lon,sk42_lat\n30.52,50.45,M-36-50-В-а,WGS 84 to SK-42 (EPSG:5044),30.521718032,"
       "50.450161064\n", ""},
      // Yerevan: PROJ's choice there is not EPSG:5044; cs2cs EPSG:4326
      // EPSG:4284 gives the same SK-42 point.
      {{"sheet", "44.5", "40.2", "--datum", "wgs84", "-s", "25k", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,datum,sk42_lon,sk42_lat\n44.5,40.2,K-38-138-А-в,WGS 84 to SK-42 (EPSG:15865),44.501239688,"
       "40.200114556\n", ""},
      {{"sheet", "30.52", "50.45", "--datum", "wgs84", "-s", "25k", "-f", "csv", "--operation", "EPSG:15865"}, "", 0,
       "lon,lat,sheet_25000,datum,sk42_lon,sk42_lat\n30.52,50.45,M-36-50-В-а,WGS 84 to SK-42 (EPSG:15865),"
       "30.521743864,50.450162026\n", ""},
      {{"grid", "37.6", "55.7", "--operation", "EPSG:28407"}, "", 1, "",
       "nomen: EPSG:28407 is not a coordinate operation in PROJ's database\n"},
  });
  // A broken PROJ is one error before any row, not one a row, where the
  // rows need its database: a datum to move or a 3° zone's grid.
  for (const char* need : {"--datum=wgs84", "--zone-width=3"}) {
    // The last argument sets an environment variable for the program, here a directory for PROJ's
    // data that does not exist.
    const Result r = nomen({"grid", "-i", "-", need}, "37 55\n38 56\n", "", {"PROJ_DATA=/nonexistent"});
    EXPECT_EQ(r.status, 1) << need;
    EXPECT_EQ(r.out, "") << need;
    // The whole text is compared, so a second copy of the message for the second input row would
    // fail the test.
    EXPECT_EQ(r.err, "nomen: PROJ cannot open its database proj.db (PROJ_DATA is «/nonexistent»)\n") << need;
  }
  // A 6° zone's grid on SK-42 is projected without it, both ways.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bare = {
      {{"grid", "-i", "-", "-f", "csv"}, "lon,lat,datum,zone,grid,x,y\n37,55,SK-42,7,EPSG:28407,6099167.239,7372018.491\n"},
      {{"sheet", "--grid", "-i", "-", "-f", "csv", "-s", "100k"},
       "easting,northing,sheet_100000,datum,zone,grid,sk42_lon,sk42_lat\n7372018.491,6099167.239,N-37-38,SK-42,7,"
       "EPSG:28407,36.999999998,54.999999996\n"},
  };
  for (const auto& [args, out] : bare) {
    // The two commands undo each other: the x and y that grid prints for 37 55 are fed, easting
    // first, to sheet --grid. They come back as 36.999999998 and 54.999999996 because the grid
    // values are rounded to a millimetre; 0.000000004° of latitude is about 0.4 mm.
    const Result r = nomen(args, args[0] == "grid" ? "37 55\n" : "7372018.491 6099167.239\n", "", {"PROJ_DATA=/nonexistent"});
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, out) << args[0];
    // Nothing on standard error shows that the missing database was not even complained about.
    EXPECT_EQ(r.err, "") << args[0];
  }
}

// Runs a shell command and returns what it writes to standard output; a caller that wants the
// error text as well adds 2>&1. The exit status is dropped and a command that cannot be started
// gives an empty string, so a missing tool shows up in the callers as expected text or numbers
// that are not found.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    // fread returns 0 at the end of the output. The length is passed to append because the buffer
    // has no terminating zero.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A GeoJSON text as a GIS reads it: ogrinfo finds it on WGS 84, and the
// corners of its first outline are where cs2cs (PROJ's own choice of
// transformation) puts the SK-42 corners of its bounds, to a millimetre.
void expect_wgs84_geojson(const std::string& text, const std::string& what) {
  const std::string base = temp_path("geojson"), path = base + ".geojson";
  // The temporary stream closes the file at the end of the statement, before ogrinfo opens it.
  std::ofstream(path, std::ios::binary) << text;
  const std::string info = command_output("ogrinfo -al -so " + path + " 2>&1");
  EXPECT_NE(info.find("GEOGCRS[\"WGS 84\""), std::string::npos) << what << "\n" << info;
  const auto doc = nlohmann::json::parse(text);
  // A fatal check leaves only this function, so the caller goes on to its next command. It also
  // guards the access to the first feature below.
  ASSERT_FALSE(doc["features"].empty()) << what;
  const auto& f = doc["features"][0];
  // The bounds in the properties are SK-42 degrees while the geometry is on WGS 84, so they cannot
  // be compared before cs2cs has moved them.
  const double w = f["properties"]["west"], s = f["properties"]["south"];
  const double e = f["properties"]["east"], n = f["properties"]["north"];
  EXPECT_EQ(f["properties"].value("bounds_crs", ""), "SK-42 (EPSG:4284)") << what;
  char in[256];
  // EPSG:4284 takes latitude first. The corners go south-west, south-east, north-east, north-west,
  // one a line. A number has at most 17 characters here (-180.000000000000), so eight of them with
  // their separators need 8 * 18 = 144 bytes and fit the buffer.
  std::snprintf(in, sizeof in, "%.12f %.12f\n%.12f %.12f\n%.12f %.12f\n%.12f %.12f\n", s, w, s, e, n, e, n, w);
  // Twelve decimals of a degree keep the rounding of the printed text far below the millimetre
  // that is checked.
  std::istringstream ref(command_output("printf '" + std::string(in) + "' | cs2cs -d 12 EPSG:4284 EPSG:4326"));
  // An outline's ring, or the corners as points (corners: a feature each).
  nlohmann::json ring = nlohmann::json::array();
  // The corners command draws points, so the positions are gathered from all its features; for
  // outlines the first ring of the first feature is enough.
  if (f["geometry"]["type"] == "Point") {
    for (const auto& p : doc["features"]) ring.push_back(p["geometry"]["coordinates"]);
  } else {
    ring = f["geometry"]["coordinates"][0];
  }
  for (int corner = 0; corner < 4; ++corner) {
    double lat = 0, lon = 0, h = 0;
    // cs2cs prints a height after the two coordinates; it is read only to reach the next line. If
    // cs2cs gave no output, the check fails here.
    ASSERT_TRUE(ref >> lat >> lon >> h) << what;
    double best = 1e9;
    for (const auto& v : ring) {
      // Differences in degrees are turned into metres, with 111,320 m to a degree and longitude
      // shortened by the cosine of the latitude, which is close enough over such short distances.
      // GeoJSON puts longitude first and cs2cs latitude first, so v[0] is compared with lon.
      const double dx = (double(v[0]) - lon) * 111320 * std::cos(lat * M_PI / 180), dy = (double(v[1]) - lat) * 111320;
      // The nearest vertex is taken, so it does not matter where the ring starts or how many
      // points lie between the corners.
      best = std::min(best, std::hypot(dx, dy));
    }
    EXPECT_LT(best, 1e-3) << what << " corner " << corner;
  }
  ::unlink(path.c_str());
  ::unlink(base.c_str());
}

TEST(Outputs, GeojsonFromEveryCommandIsWgs84) {
  // The first three commands ask for one point with no datum, with SK-42 and with WGS 84, since
  // the drawing must be on WGS 84 whichever way the input was read. P-47,48 is a name for two
  // sheets joined in one, and the last two points lie far from the others, where the
  // transformation PROJ chooses need not be the same.
  const std::vector<std::vector<std::string>> commands = {
      {"sheet", "37.6173", "55.7558", "-s", "25k"},
      {"sheet", "37.6173", "55.7558", "-s", "25k", "--datum", "sk42"},
      {"sheet", "37.6173", "55.7558", "-s", "25k", "--datum", "wgs84"},
      {"sheet", "--grid", "7413187.972", "6182348.166", "-s", "100k"},
      {"bounds", "N-37-4-В"},
      {"neighbours", "N-37-144"},
      {"parent", "N-37-4-В", "-s", "200k"},
      {"children", "N-37-4", "-s", "50k"},
      {"name", "P-47,48"},
      {"corners", "N-37-4-В"},
      {"cover", "-s", "100k", "--box", "37.6", "55.6", "37.9", "55.9"},
      {"sheet", "30.52", "50.45", "-s", "100k"},  // Kyiv
      {"sheet", "76.95", "43.25", "-s", "100k"},  // Almaty
  };
  // The arguments are copied because the format is appended to them.
  for (auto args : commands) {
    args.insert(args.end(), {"-f", "geojson"});
    const Result r = nomen(args);
    ASSERT_EQ(r.status, 0) << joined(args) << "\n" << r.err;
    expect_wgs84_geojson(r.out, joined(args));
  }
  // A layer is the same GeoJSON, and KML takes an SK-42 box too.
  const std::string base = temp_path("layer");
  for (const std::string ext : {".geojson", ".kml"}) {
    const std::string layer = base + ext;
    const Result r = nomen({"cover", "-s", "100k", "--box", "37.6", "55.6", "37.9", "55.9", "--layer", layer});
    ASSERT_EQ(r.status, 0) << r.err;
    // The box crosses the parallel 55.6667°, so it needs two sheets, one above the other. A row
    // holds 12 sheets, which is why the lower one is 4 + 12 = 16.
    EXPECT_EQ(r.out, "N-37-4\t100000\t37.5000000000\t55.6666666667\t38.0000000000\t56.0000000000\tSK-42\n"
                     "N-37-16\t100000\t37.5000000000\t55.3333333333\t38.0000000000\t55.6666666667\tSK-42\n");
    // The GeoJSON layer goes through the same corner check as the printed text; for KML, the
    // feature count and the coordinate system reported by ogrinfo are checked.
    if (ext == ".geojson") {
      expect_wgs84_geojson(command_output("cat " + layer), "cover --layer");
    } else {
      const std::string info = command_output("ogrinfo -al -so " + layer + " 2>&1");
      EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
      EXPECT_NE(info.find("WGS 84"), std::string::npos) << info;
    }
    ::unlink(layer.c_str());
  }
  // A projected layer: the sheets' Gauss-Krüger zone.
  const std::string gpkg = base + ".gpkg";
  const Result r = nomen({"cover", "-s", "100k", "--box", "37.6", "55.6", "37.9", "55.9", "--layer", gpkg, "--crs",
                          "EPSG:28407"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = command_output("ogrinfo -al -so " + gpkg + " 2>&1");
  EXPECT_NE(info.find("Pulkovo 1942 / Gauss-Kruger zone 7"), std::string::npos) << info;
  // Eastings in zone 7 start with the digit 7, so this tells projected metres from degrees.
  EXPECT_NE(info.find("Extent: (7"), std::string::npos) << info;
  ::unlink(gpkg.c_str());
  ::unlink(base.c_str());
}

TEST(Outputs, WktStatesItsCrsAndDrawingOptionsMeanSomething) {
  // In a projected CRS, easting first, where cs2cs puts the corner.
  const Result r = nomen({"name", "N-37", "-f", "wkt", "--densify", "10", "--crs", "EPSG:28407"});
  ASSERT_EQ(r.status, 0) << r.err;
  double x = 0, y = 0;
  // The pattern fixes the SRID and the geometry type as well as reading the numbers, so a wrong
  // prefix gives fewer than two values. The first vertex is the south-west corner, 36° E 52° N.
  ASSERT_EQ(std::sscanf(r.out.c_str(), "SRID=28407;POLYGON ((%lf %lf,", &x, &y), 2) << r.out;
  double northing = 0, easting = 0;
  // cs2cs follows the axis order of the EPSG definitions, latitude first on input and northing
  // first on output, whereas the WKT has the easting first.
  std::istringstream(command_output("echo 52 36 | cs2cs -d 6 EPSG:4284 EPSG:28407")) >> northing >> easting;
  EXPECT_NEAR(x, easting, 1e-3);
  EXPECT_NEAR(y, northing, 1e-3);
  // The sides of N-37 are 6° and 4° long, shorter than the 10° step, so no vertex is added and the
  // plain rectangle comes out. The rest are status 2: a format the command lacks, an unknown
  // option, and --crs where it could have no effect or where GeoJSON and KML allow only WGS 84.
  check({
      {{"name", "N-37", "-f", "wkt", "--densify", "10"}, "", 0,
       "SRID=4284;POLYGON ((36 52, 42 52, 42 56, 36 56, 36 52))\n", ""},
      {{"grid", "37.6", "55.7", "-f", "geojson"}, "", 2, "",
       "--format: Check geojson value in {csv->1,jsonl->2,text->0} OR {1,2,0} FAILED\nRun with --help for more "
       "information.\n"},
      {{"grid", "37.6", "55.7", "--old"}, "", 2, "",
       "The following argument was not expected: --old\nRun with --help for more information.\n"},
      {{"sheet", "37.6", "55.7", "--crs", "wgs84"}, "", 2, "",
       "--crs: nothing is drawn: --crs is for --format wkt and layers\nRun with --help for more information.\n"},
      {{"sheet", "37.6", "55.7", "-f", "geojson", "--crs", "sk42"}, "", 2, "",
       "--crs: GeoJSON is on WGS 84 (RFC 7946); --crs is for wkt and layers\nRun with --help for more "
       "information.\n"},
      {{"cover", "-s", "1M", "--box", "37", "55", "37", "55", "--layer", "x.kml", "--crs", "sk42"}, "", 2, "",
       "--crs: x.kml: GeoJSON and KML are on WGS 84 only\nRun with --help for more information.\n"},
  });
}

TEST(Datum, ASheetThatDependsOnTheDatumIsPointedOut) {
  // 37.624° E is 0.001° west of the border of N-37-4-В-а; read as WGS 84
  // it is 0.0009° east of it on SK-42.
  const std::string warning =
      "warning: on WGS 84 (as from a GPS) the point is in N-37-4-В-б; the answer is for SK-42 (--datum wgs84 reads "
      "the point as WGS 84)\n";
  check({
      {{"sheet", "37.624", "55.7558", "-s", "25k"}, "", 0, "N-37-4-В-а\n", "nomen: " + warning},
      {{"sheet", "37.624", "55.7558", "-s", "25k", "-s", "1M", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,sheet_1000000,datum,if_wgs84\n37.624,55.7558,N-37-4-В-а,N-37,SK-42,N-37-4-В-б\n", ""},
      {{"sheet", "-i", "-", "-s", "25k"}, "37.6 55.7\n37.624 55.7558\n", 0, "N-37-4-В-в\nN-37-4-В-а\n",
       "line 2: " + warning},
      // Said which datum, nothing to point out.
      {{"sheet", "37.624", "55.7558", "-s", "25k", "--datum", "sk42", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,datum,sk42_lon,sk42_lat\n37.624,55.7558,N-37-4-В-а,SK-42,37.624000000,55.755800000\n",
       ""},
      // On 180°, the sheet west of it across the meridian; at 87° N a move
      // of 0.025° of longitude (150 m) crosses a border.
      {{"sheet", "-i", "-", "-s", "25k", "-f", "csv"}, "180 22.2\n-160.985 86.983\n", 0,
       "lon,lat,sheet_25000,datum,if_wgs84\n180,22.2,F-1-61-А-в,SK-42,F-60-72-Б-г\n"
       "-160.985,86.983,\"V-4-39-А-а,б,Б-а,б\",SK-42,\"V-4-38-А-а,б,Б-а,б\"\n",
       ""},
      // --touching: the sheets touched on WGS 84 that the answer leaves out.
      {{"sheet", "37.624", "55.7558", "-s", "25k", "--touching"}, "", 0, "N-37-4-В-а\n",
       "nomen: warning: on WGS 84 (as from a GPS) the point touches N-37-4-В-б, which the answer does not list; the "
       "answer is for SK-42 (--datum wgs84 reads the point as WGS 84)\n"},
      {{"sheet", "37.624", "55.7558", "-s", "25k", "-s", "1M", "--touching", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,sheet_1000000,datum,if_wgs84\n37.624,55.7558,N-37-4-В-а,N-37,SK-42,N-37-4-В-б\n", ""},
      // On the border itself both sheets are listed: the WGS 84 one among them.
      {{"sheet", "37.625", "55.7558", "-s", "25k", "--touching", "-f", "csv"}, "", 0,
       "lon,lat,sheet_25000,datum,if_wgs84\n37.625,55.7558,N-37-4-В-а;N-37-4-В-б,SK-42,\n", ""},
  });
  // GeoJSON: each sheet's feature has the property, empty where the datum
  // changes nothing.
  for (const bool touching : {false, true}) {
    // Two scales give two features for one point. The 1:25,000 border at 37.625° lies between the
    // two readings of the point, while the edges of N-37, at 36° and 42°, are far away, so its
    // property stays empty.
    std::vector<std::string> args = {"sheet", "37.624", "55.7558", "-s", "25k", "-s", "1M", "-f", "geojson"};
    if (touching) args.push_back("--touching");
    const Result r = nomen(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The property takes the place of the printed warning, as the column does in CSV.
    EXPECT_EQ(r.err, "");
    // The parsed document is a temporary that is gone after this statement, so the features are
    // copied out of it and not held by reference.
    const auto features = nlohmann::json::parse(r.out)["features"];
    ASSERT_EQ(features.size(), 2u) << r.out;
    EXPECT_EQ(features[0]["properties"]["name"], "N-37-4-В-а");
    EXPECT_EQ(features[0]["properties"]["if_wgs84"], "N-37-4-В-б") << joined(args);
    EXPECT_EQ(features[1]["properties"]["name"], "N-37");
    EXPECT_EQ(features[1]["properties"]["if_wgs84"], "") << joined(args);
  }
}

TEST(Outputs, NamesAloneSayTheirDatumWhereTheyAreNotBare) {
  // The neighbours are listed clockwise from the north-west. N-37-144 is the last sheet of the
  // last row, so five of its eight neighbours belong to other million sheets: N-38 to the east,
  // M-38 to the south-east and M-37 to the south. Only those to the north-west, north and west
  // stay in N-37, with numbers 131, 132 (144 - 12) and 143.
  check({
      {{"name", "N-37-4-В", "-f", "csv"}, "", 0, "input,name,datum\nN-37-4-В,N-37-4-В,SK-42\n", ""},
      {{"parent", "N-37-4-В", "-f", "jsonl"}, "", 0, "{\"input\":\"N-37-4-В\",\"parent\":\"N-37-4\",\"datum\":\"SK-42\"}\n",
       ""},
      {{"children", "N-37-4", "-f", "csv"}, "", 0,
       "input,children,datum\nN-37-4,N-37-4-А;N-37-4-Б;N-37-4-В;N-37-4-Г,SK-42\n", ""},
      {{"neighbours", "N-37-144", "-f", "jsonl"}, "", 0,
       "{\"input\":\"N-37-144\",\"neighbours\":[\"N-37-131\",\"N-37-132\",\"N-38-121\",\"N-38-133\",\"M-38-1\","
       "\"M-37-12\",\"M-37-11\",\"N-37-143\"],\"directions\":[\"NW\",\"N\",\"NE\",\"E\",\"SE\",\"S\",\"SW\",\"W\"],"
       "\"datum\":\"SK-42\"}\n",
       ""},
      // The text answers stay bare, for $(...).
      {{"parent", "N-37-4-В"}, "", 0, "N-37-4\n", ""},
      {{"neighbours", "N-37-4-В"}, "", 0,
       "N-37-3-Б   NW\nN-37-4-А   N\nN-37-4-Б   NE\nN-37-4-Г   E\nN-37-16-Б  SE\nN-37-16-А  S\nN-37-15-Б  SW\n"
       "N-37-3-Г   W\n",
       ""},
      {{"name", "-i", "-"}, "N-37\nN-38\n", 0, "N-37\nN-38\n", ""},
  });
}

// The first vertex of an EWKT polygon line: its SRID and easting, northing.
struct FirstVertex {
  // 0 marks a line that could not be read.
  int srid = 0;
  double x = 0, y = 0;
};
FirstVertex first_vertex(const std::string& line) {
  FirstVertex v;
  const char* polygon = std::strstr(line.c_str(), "((");
  // The order of the tests matters: the pointer is checked for null before two is added to it to
  // step over the brackets. After any failure the SRID is set to 0, so the callers' comparison
  // with a real code fails.
  if (std::sscanf(line.c_str(), "SRID=%d;", &v.srid) != 1 || !polygon || std::sscanf(polygon + 2, "%lf %lf", &v.x, &v.y) != 2)
    v.srid = 0;
  return v;
}

TEST(Outputs, TheSheetsOwnGaussKruegerZone) {
  struct Zoned {
    std::vector<std::string> args;
    int srid;
    const char* sw;  // the sheet's south-west corner, latitude first, for cs2cs
  };
  // The 6° zones start at multiples of 6°, so zone 7 spans 36° to 42° and has the code 28400 + 7.
  // The 3° zones are centred on multiples of 3°: zone 12 spans 34.5° to 37.5° and zone 13 goes on
  // to 40.5°, so a west edge at 37.5° gives zone 13 and one at 36° gives zone 12. The corner
  // latitude of M-37-1-А-а-1 follows from its height of 2.5': 52 - 0.041667 = 51.958333.
  const std::vector<Zoned> cases = {
      {{"name", "N-37-4-В", "--crs", "gk"}, 28407, "55.666666666667 37.5"},
      {{"name", "N-37-4-В", "--crs", "GK3"}, 2529, "55.666666666667 37.5"},
      // A sheet whose west edge is a zone's edge lies in the zone east of it.
      {{"name", "N-37", "--crs", "gk"}, 28407, "52 36"},
      {{"name", "M-37-1-А-а-1", "--crs", "gk3"}, 2528, "51.958333333333 36"},
      // Across 180°: the 3° zone 60 is centred on it.
      {{"name", "N-1-1", "--crs", "gk3"}, 3389, "55.666666666667 -180"},
      {{"sheet", "37.6173", "55.7558", "-s", "25k", "--crs", "gk"}, 28407, "55.75 37.5"},
  };
  for (Zoned c : cases) {
    c.args.insert(c.args.end(), {"-f", "wkt"});
    const Result r = nomen(c.args);
    ASSERT_EQ(r.status, 0) << joined(c.args) << "\n" << r.err;
    const FirstVertex v = first_vertex(r.out);
    EXPECT_EQ(v.srid, c.srid) << joined(c.args) << "\n" << r.out;
    double northing = 0, easting = 0;
    std::istringstream(command_output("echo " + std::string(c.sw) + " | cs2cs -d 6 EPSG:4284 EPSG:" +
                                      std::to_string(c.srid))) >>
        northing >> easting;
    // The WKT has the easting first, so x is compared with the second number that cs2cs printed.
    EXPECT_NEAR(v.x, easting, 1e-3) << joined(c.args);
    EXPECT_NEAR(v.y, northing, 1e-3) << joined(c.args);
  }
  // Each row of a batch in its own zone.
  const Result batch = nomen({"sheet", "-i", "-", "-s", "100k", "-f", "wkt", "--crs", "gk"}, "37.6 55.7\n43.1 55.7\n");
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(first_vertex(batch.out).srid, 28407);
  // The second row is cut out after the first line break. Its point, at 43.1°, lies beyond 42° and
  // so in zone 8.
  EXPECT_EQ(first_vertex(batch.out.substr(batch.out.find('\n') + 1)).srid, 28408) << batch.out;
  // A row whose sheets lie in two zones is refused in its place.
  const Result two = nomen({"name", "-i", "-", "-f", "wkt", "--crs", "gk"}, "P-47,48\nN-37-4\n");
  EXPECT_EQ(two.status, 1);
  // The number of a 6° zone is the sheet's column less 30: 47 and 48 give zones 17 and 18, and one
  // drawing cannot be on both grids.
  EXPECT_EQ(two.err,
            "line 1: the sheets lie in 6° zones 17 and 18 (EPSG:28417, EPSG:28418): name the one to draw them in with "
            "--crs EPSG:N\n");
  // The empty first line keeps the place of the refused row, and the second row is still drawn.
  EXPECT_TRUE(two.out.starts_with("\nSRID=28407;POLYGON ((")) << two.out;

  const std::string base = temp_path("zone"), across = base + "-across.gpkg";
  // N-37 fits one 6° zone but spans 36° to 42°, which touches 3° zones 12, 13 and 14 with their
  // borders at 37.5° and 40.5°. The box from 41.6° to 42.1° crosses the 6° border at 42°. N-31
  // lies between 0° and 6°, in zone 1, for which there is no code to write. Zones that cannot be
  // settled are errors of the data, status 1; a --crs that cannot apply at all is status 2.
  check({
      {{"name", "N-37", "-f", "wkt", "--crs", "gk3"}, "", 1, "",
       "nomen: the sheets lie in 3° zones 12, 13 and 14 (EPSG:2528, EPSG:2529, EPSG:2530): name the one to draw "
       "them in with --crs EPSG:N\n"},
      {{"cover", "-s", "100k", "--box", "41.6", "55.6", "42.1", "55.9", "--layer", across, "--crs", "gk"}, "", 1, "",
       "nomen: the sheets lie in 6° zones 7 and 8 (EPSG:28407, EPSG:28408): name the one to draw them in with --crs "
       "EPSG:N\n"},
      {{"name", "N-31", "-f", "wkt", "--crs", "gk"}, "", 1, "",
       "nomen: the sheets lie in 6° zone 1, which has no EPSG code: --crs takes another CRS by its code, EPSG:N\n"},
      {{"cover", "-s", "1M", "--box", "37", "55", "37", "55", "--layer", "x.geojson", "--crs", "gk"}, "", 2, "",
       "--crs: x.geojson: GeoJSON and KML are on WGS 84 only\nRun with --help for more information.\n"},
      {{"name", "N-37", "--crs", "gk"}, "", 2, "",
       "--crs: nothing is drawn: --crs is for --format wkt and layers\nRun with --help for more information.\n"},
      {{"name", "N-37", "-f", "wkt", "--crs", "gk6"}, "", 2, "",
       "--crs: «gk6» is not a CRS: sk42, wgs84, gk, gk3 or EPSG:N\nRun with --help for more information.\n"},
  });
  EXPECT_NE(::access(across.c_str(), F_OK), 0) << "no layer for a cover across zones";
  // A cover in one zone: the layer is on that zone's grid, where cs2cs
  // puts the sheets' corners.
  const std::string gpkg = base + ".gpkg";
  const Result r = nomen({"cover", "-s", "100k", "--box", "37.6", "55.6", "37.9", "55.9", "--layer", gpkg, "--crs", "gk"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = command_output("ogrinfo -al -so " + gpkg + " 2>&1");
  EXPECT_NE(info.find("PROJCRS[\"Pulkovo 1942 / Gauss-Kruger zone 7\""), std::string::npos) << info;
  double west = 0, south = 0, east = 0, north = 0;
  const std::size_t extent = info.find("Extent: (");
  ASSERT_NE(extent, std::string::npos) << info;
  // Reading starts at the position found above, which is why that position had to be checked
  // first.
  ASSERT_EQ(std::sscanf(info.c_str() + extent, "Extent: (%lf, %lf) - (%lf, %lf)", &west, &south, &east, &north), 4);
  // N-37-16's south-east corner is the layer's lowest northing, N-37-4's
  // north-east corner its easternmost easting.
  double n = 0, e = 0;
  // The central meridian of zone 7 is 39°, east of both sheets. On the grid a parallel curves
  // northwards away from that meridian, so along the southern edge the corner at 38° lies lower
  // than the one at 37.5°.
  std::istringstream(command_output("echo 55.333333333333 38 | cs2cs -d 6 EPSG:4284 EPSG:28407")) >> n >> e;
  EXPECT_NEAR(south, n, 1e-3);
  // Meridians lean towards the central one as they go north, so the eastern edge at 38° has its
  // greatest easting at its northern end.
  std::istringstream(command_output("echo 56 38 | cs2cs -d 6 EPSG:4284 EPSG:28407")) >> n >> e;
  EXPECT_NEAR(east, e, 1e-3);
  ::unlink(gpkg.c_str());
  ::unlink(base.c_str());
}

TEST(Outputs, ALayerMovedToAnotherDatumNamesTheTransformation) {
  const std::string base = temp_path("moved");
  struct Layer {
    std::string ext, crs;
    bool moved;
  };
  // UTM zone 37 is a projected system but stands on WGS 84, so the sheets change datum and the
  // operation is named. EPSG:28407 is a projection of SK-42 itself, so no datum changes.
  for (const Layer& l : std::vector<Layer>{{".gpkg", "wgs84", true},
                                           {".shp", "wgs84", true},
                                           {".gpkg", "EPSG:32637", true},  // UTM on WGS 84
                                           // Only projected, or not even that: no such attribute.
                                           {".gpkg", "EPSG:28407", false},
                                           {".shp", "sk42", false}}) {
    const std::string layer = base + l.ext;
    const Result r = nomen({"cover", "-s", "100k", "--box", "37.6", "55.6", "37.9", "55.9", "--layer", layer,
                            "--crs", l.crs});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string info = command_output("ogrinfo -al " + layer + " 2>&1");
    // Occurrences are counted because each of the two sheets in this box must carry the attribute,
    // not just one of them.
    std::size_t named = 0;
    for (std::size_t at = info.find("operation (String) = EPSG:5044"); at != std::string::npos;
         at = info.find("operation (String) = EPSG:5044", at + 1))
      ++named;
    EXPECT_EQ(named, l.moved ? 2u : 0u) << l.ext << " " << l.crs << "\n" << info;
    // This text is the field's own entry in ogrinfo's list of columns. Its absence shows that the
    // column was not created at all, not merely left empty.
    EXPECT_EQ(info.find("operation: String") != std::string::npos, l.moved) << l.ext << " " << l.crs;
    // This attribute is expected in all five layers, since the bounds stay SK-42 numbers whatever
    // system the outlines are drawn in. Its name has ten characters, the most a shapefile's field
    // name can have.
    EXPECT_NE(info.find("bounds_crs (String) = SK-42 (EPSG:4284)"), std::string::npos) << info;
    // A shapefile is a set of files with one base name, so the parts of both formats are tried;
    // unlink just returns an error for those that do not exist. Removing them here also lets the
    // next layer with the same extension start from nothing.
    for (const char* part : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".gpkg"}) ::unlink((base + part).c_str());
  }
  ::unlink(base.c_str());
}

// A batch input with no row (empty, or a header only) has no answer: it
// is refused, as a cover of it is, rather than answered with nothing.
TEST(Input, ABatchWithNoRowsIsRefused) {
  const std::string none = "nomen: standard input has no rows (it is empty, or a header only)\n";
  std::vector<Case> cases;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"sheet", "-s", "100k"}, {"grid"}, {"bounds"}, {"children", "-s", "50k"}}) {
    // bounds and children read names and the other two read coordinates, so the lone header must
    // be one that the command understands.
    const bool names = command[0] == "bounds" || command[0] == "children";
    for (const std::string& input : {std::string(), std::string(names ? "name\n" : "lon,lat\n")}) {
      std::vector<std::string> args = command;
      // With CSV asked for, the expected output is still empty: the refusal comes before even the
      // header row is printed.
      args.insert(args.end(), {"-i", "-", "--format", "csv"});
      // Four commands with two inputs each make eight cases, and an empty input and a lone header
      // must give the same message.
      cases.push_back({args, input, 1, "", none});
    }
  }
  check(cases);
}

}  // namespace
