// The JSON API against the command line: the same sheets for a point, the
// same cover of a file, and every bad request a 400 that names its
// parameter.
#include "api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <filesystem>
#include <set>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace nomen::server {
namespace {

using nlohmann::json;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << command;
  }
  return out;
}

json ok(Reply reply) {
  const Reply r = whole(std::move(reply));
  EXPECT_EQ(r.status, 200) << r.body;
  return json::parse(r.body);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

constexpr const char* kTrack = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<trk><name>across Moscow</name><trkseg>
<trkpt lat="55.70" lon="37.30"/><trkpt lat="55.76" lon="37.62"/><trkpt lat="55.95" lon="38.10"/>
</trkseg></trk></gpx>
)";

TEST(Api, PointHasTheCommandLinesSheetsAtEveryScale) {
  const json got = ok(answer([] { return sheet_reply({{"lon", "37.6173"}, {"lat", "55.7558"}, {"datum", "wgs84"}}); }));
  const json cli = json::parse(run(std::string(NOMEN_PATH) + " sheet 37.6173 55.7558 --datum wgs84 --format jsonl"));
  ASSERT_EQ(got["sheets"].size(), 10u);
  for (const json& s : got["sheets"]) {
    const std::string key = "sheet_" + std::to_string(s["scale"].get<int>());
    EXPECT_EQ(s["names"]["cyrillic"], cli[key]) << key;
  }
  EXPECT_EQ(got["sheets"][6]["name"], "N-37-4-В-а");
  EXPECT_EQ(got["sheets"][6]["names"]["latin"], "N-37-4-V-a");
  EXPECT_EQ(got["sk42"]["lon"], cli["sk42_lon"]);
  EXPECT_EQ(got["sk42"]["lat"], cli["sk42_lat"]);
  // The grid coordinates are those of `nomen grid` for the same point.
  const json grid = json::parse(run(std::string(NOMEN_PATH) + " grid 37.6173 55.7558 --datum wgs84 --format jsonl"));
  EXPECT_EQ(got["grid"]["x"], grid["x"]);
  EXPECT_EQ(got["grid"]["y"], grid["y"]);
  EXPECT_EQ(got["grid"]["zone"], grid["zone"]);
}

TEST(Api, ThePolarCapHasNoLargeScaleSheet) {
  const json got = ok(answer([] { return sheet_reply({{"lon", "10"}, {"lat", "89"}, {"datum", "sk42"}}); }));
  EXPECT_EQ(got["sheets"][0]["name"], "Z");
  EXPECT_TRUE(got["sheets"][1].contains("none"));
  EXPECT_FALSE(got["sheets"][1].contains("name"));
}

TEST(Api, BoundsAndSearchAgree) {
  const json bounds = ok(answer([] { return bounds_reply({{"name", "n-37-4"}}); }));
  EXPECT_EQ(bounds["name"], "N-37-4");
  EXPECT_EQ(bounds["sk42"]["west"], 37.5);
  EXPECT_EQ(bounds["sk42"]["north"], 56);
  EXPECT_EQ(bounds["neighbours"].size(), 8u);
  const json search = ok(answer([] { return search_reply({{"q", "N-37-4"}}); }));
  EXPECT_EQ(search["kind"], "sheet");
  EXPECT_EQ(search["wgs84"], bounds["wgs84"]);
  // Coordinates in the search box: longitude first, or as the hemisphere
  // letters say.
  for (const char* q : {"37.6173 55.7558", "37.6173, 55.7558", "55.7558N 37.6173E"}) {
    const json point = ok(answer([q] { return search_reply({{"q", q}}); }));
    EXPECT_EQ(point["kind"], "point") << q;
    EXPECT_EQ(point["sheets"][6]["name"], "N-37-4-В-а") << q;
  }
}

TEST(Api, BadRequestsNameTheirParameter) {
  struct Case {
    std::function<Reply(const Params&)> endpoint;
    Params q;
    const char* parameter;
  };
  const auto sheets_reply = [](const Params& q) { return nomen::server::sheets_reply(q); };
  const Case cases[] = {
      {sheet_reply, {{"lat", "55"}, {"datum", "wgs84"}}, "lon"},
      {sheet_reply, {{"lon", "37"}, {"lat", "95"}, {"datum", "wgs84"}}, "lat"},
      {sheet_reply, {{"lon", "37"}, {"lat", "55"}}, "datum"},
      {sheet_reply, {{"lon", "37"}, {"lat", "55"}, {"datum", "nad27"}}, "datum"},
      {sheet_reply, {{"lon", "37"}, {"lon", "38"}, {"lat", "55"}, {"datum", "wgs84"}}, "lon"},
      {sheet_reply, {{"lon", "37"}, {"lat", "55"}, {"datum", "wgs84"}, {"spelling", "greek"}}, "spelling"},
      {bounds_reply, {{"name", "N-37-145"}}, "name"},
      {bounds_reply, {}, "name"},
      {search_reply, {{"q", "Q-99"}}, "q"},
      {sheets_reply, {{"bbox", "37,55,38"}, {"scale", "100000"}}, "bbox"},
      {sheets_reply, {{"bbox", "37,56,38,55"}, {"scale", "100000"}}, "bbox"},
      {sheets_reply, {{"bbox", "37,55,38,56"}, {"scale", "1:7"}}, "scale"},
      {sheets_reply, {{"bbox", "37,55,38,56"}}, "scale"},
      // The whole world at 1:2,000 is far beyond the cap.
      {sheets_reply, {{"bbox", "-180,-90,180,90"}, {"scale", "2000"}}, "bbox"},
  };
  for (const Case& c : cases) {
    const Reply r = answer([&] { return c.endpoint(c.q); });
    EXPECT_EQ(r.status, 400) << r.body;
    const json j = json::parse(r.body);
    EXPECT_EQ(j["parameter"], c.parameter) << r.body;
    EXPECT_FALSE(j["error"].get<std::string>().empty());
  }
  // A wrong name gets the command line's message; so does a look-alike
  // letter that reads two ways (Cyrillic Н: H or N), in bounds and in
  // search, unless «from» decides it as --from does.
  for (const char* name : {"N-37-145", "Н-37", "N-37-4-B"}) {
    const std::string cli = run(std::string(NOMEN_PATH) + " bounds " + name + " 2>&1 || true");
    const Reply b = answer([&] { return bounds_reply({{"name", name}}); });
    EXPECT_EQ(b.status, 400) << name;
    EXPECT_EQ("nomen: " + json::parse(b.body)["error"].get<std::string>() + "\n", cli);
    const Reply s = answer([&] { return search_reply({{"q", name}}); });
    EXPECT_EQ(s.status, 400) << name;
    EXPECT_EQ("nomen: " + json::parse(s.body)["error"].get<std::string>() + "\n", cli);
  }
  const json decided = ok(answer([] { return bounds_reply({{"name", "Н-37"}, {"from", "cyrillic"}}); }));
  EXPECT_EQ(decided["name"], "N-37");
}

TEST(Api, SheetsOfABoxAreTheGridInWgs84) {
  const json fc = ok(answer([] { return sheets_reply({{"bbox", "37.4,55.6,38.1,55.95"}, {"scale", "100000"}}); }));
  EXPECT_EQ(fc["type"], "FeatureCollection");
  std::set<std::string> names;
  for (const json& f : fc["features"]) names.insert(f["properties"]["name"]);
  // The box spans N-37-3 to N-37-5 in its northern row, N-37-15 to -17 in
  // the southern; the datum shift (~100 m) adds no other sheet here.
  EXPECT_EQ(names, (std::set<std::string>{"N-37-3", "N-37-4", "N-37-5", "N-37-15", "N-37-16", "N-37-17"}));
  // Each outline is the sheet's own corners moved to WGS 84.
  const json n374 = ok(answer([] { return bounds_reply({{"name", "N-37-4"}}); }));
  for (const json& f : fc["features"]) {
    if (f["properties"]["name"] != "N-37-4") continue;
    const json& ring = f["geometry"]["coordinates"][0];
    EXPECT_EQ(ring.front(), ring.back());
    bool nw = false;
    for (const json& v : ring) nw = nw || v == n374["wgs84"]["nw"];
    EXPECT_TRUE(nw) << ring.dump();
  }
}

TEST(Api, CoverOfAnUploadIsTheCommandLinesCover) {
  char dir[] = "/tmp/api_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string gpx = std::string(dir) + "/track.gpx";
  std::ofstream(gpx) << kTrack;
  const Reply csv = whole(answer([] { return cover_reply({{"scale", "100000"}, {"format", "csv"}}, kTrack); }));
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.filename, "sheets-100000.csv");
  EXPECT_EQ(csv.body, run(std::string(NOMEN_PATH) + " cover --scale 100000 --format csv " + gpx));

  const json list = ok(answer([] { return cover_reply({{"scale", "100000"}}, kTrack); }));
  EXPECT_EQ(list["count"], list["sheets"].size());
  EXPECT_GT(list["count"].get<int>(), 1);

  // A layer download opens in GDAL's own reader.
  const Reply gpkg = whole(answer([] { return cover_reply({{"scale", "100000"}, {"format", "gpkg"}}, kTrack); }));
  ASSERT_EQ(gpkg.status, 200) << gpkg.body;
  const std::string layer = std::string(dir) + "/sheets.gpkg";
  std::ofstream(layer, std::ios::binary) << gpkg.body;
  const std::string info = run(std::string(OGRINFO) + " -ro -so -al " + layer);
  EXPECT_NE(info.find("Feature Count: " + std::to_string(list["count"].get<int>())), std::string::npos) << info;
  std::filesystem::remove_all(dir);
}

TEST(Api, UploadsThatAreRefused) {
  struct Case {
    std::string body;
    Params q;
    const char* parameter;
  };
  const Case cases[] = {
      {"", {{"scale", "100000"}}, "body"},
      {"<OGRVRTDataSource><OGRVRTLayer name='x'><SrcDataSource>/etc/passwd</SrcDataSource></OGRVRTLayer>"
       "</OGRVRTDataSource>",
       {{"scale", "100000"}},
       "body"},
      {"<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"55\"", {{"scale", "100000"}}, "body"},
      {"{\"type\": \"FeatureCollection\", \"features\": []}", {{"scale", "100000"}}, "body"},
      {kTrack, {}, "scale"},
      {kTrack, {{"scale", "100000"}, {"format", "shp"}}, "format"},
  };
  for (const Case& c : cases) {
    const Reply r = answer([&] { return cover_reply(c.q, c.body); });
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(json::parse(r.body)["parameter"], c.parameter) << r.body;
  }
}

// The grid and the cover hold what the command line's cover holds, refused
// beyond its cap with its message; answers beyond what a page draws (here
// 80,000 sheets) come whole and as the command line writes them.
TEST(Api, TheCommandLinesCapAndLargeAnswers) {
  const std::string area = "POLYGON((30 50, 60 50, 60 65, 30 65, 30 50))";
  const std::string geojson =
      R"({"type":"Polygon","coordinates":[[[30,50],[60,50],[60,65],[30,65],[30,50]]]})";
  const std::string cli =
      run(std::string(NOMEN_PATH) + " cover --scale 2000 --datum sk42 --wkt " + quoted(area) + " 2>&1 || true");
  ASSERT_EQ(cli.rfind("nomen: the cover at 1:2,000 would have ", 0), 0u) << cli;
  // The upload is on WGS 84 and the command line's WKT on SK-42: the counts
  // differ a little, so the message is compared up to them.
  const Reply refused = answer([&] { return cover_reply({{"scale", "2000"}}, geojson); });
  EXPECT_EQ(refused.status, 400);
  const json j = json::parse(refused.body);
  EXPECT_EQ(j["parameter"], "scale");
  const auto words = [](const std::string& m) {
    std::string kept;
    for (char c : m) kept += std::isdigit(static_cast<unsigned char>(c)) || c == ',' ? '#' : c;
    return kept;
  };
  EXPECT_EQ(words("nomen: " + j["error"].get<std::string>() + "\n"), words(cli));
  const Reply grid = answer([] { return sheets_reply({{"bbox", "-180,-90,180,90"}, {"scale", "2000"}}); });
  EXPECT_EQ(grid.status, 400);
  EXPECT_EQ(json::parse(grid.body)["error"].get<std::string>().rfind("the cover at 1:2,000 would have ", 0), 0u)
      << grid.body;

  // The 1:2,000 sheets of a box of 5° by 2° (on WGS 84, as the command line
  // reads the same file).
  char dir[] = "/tmp/api_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string box = R"({"type":"Polygon","coordinates":[[[36,55],[41,55],[41,57],[36,57],[36,55]]]})";
  const std::string file = std::string(dir) + "/box.geojson";
  std::ofstream(file) << box;
  const Reply csv = whole(answer([&] { return cover_reply({{"scale", "2000"}, {"format", "csv"}}, box); }));
  ASSERT_EQ(csv.status, 200) << csv.body;
  const std::string want = run(std::string(NOMEN_PATH) + " cover --scale 2000 --format csv " + file);
  EXPECT_GT(std::count(want.begin(), want.end(), '\n'), 80000);
  EXPECT_TRUE(csv.body == want) << csv.body.size() << " bytes, the command line's " << want.size();
  std::filesystem::remove_all(dir);
}

// Work past its time limit stops: a 503 naming the limit before the answer
// starts (a layer is written whole first), the stream stopped after.
TEST(Api, TheTimeLimit) {
  const std::string box = R"({"type":"Polygon","coordinates":[[[36,55],[41,55],[41,57],[36,57],[36,55]]]})";
  const Reply layer = answer(
      [&] { return cover_reply({{"scale", "2000"}, {"format", "gpkg"}}, box, Work(std::chrono::milliseconds(50))); });
  EXPECT_EQ(layer.status, 503) << layer.body;
  EXPECT_NE(json::parse(layer.body)["error"].get<std::string>().find("time limit of 0.05 s (nomen serve "
                                                                     "--request-timeout)"),
            std::string::npos)
      << layer.body;
  // The stream's client reads slowly.
  const Reply csv = answer(
      [&] { return cover_reply({{"scale", "2000"}, {"format", "csv"}}, box, Work(std::chrono::milliseconds(300))); });
  ASSERT_EQ(csv.status, 200) << csv.body;
  std::size_t sent = 0;
  EXPECT_THROW(csv.stream([&](std::string_view part) {
    sent += part.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }),
               TimeLimit);
  EXPECT_GT(sent, 0u);
  // A client gone: the stream stops at its next part.
  const Reply grid = answer([] { return sheets_reply({{"bbox", "36,55,41,57"}, {"scale", "25000"}}); });
  int parts = 0;
  EXPECT_THROW(grid.stream([&](std::string_view) { return ++parts < 2; }), ClientGone);
  EXPECT_EQ(parts, 2);
}

}  // namespace
}  // namespace nomen::server
