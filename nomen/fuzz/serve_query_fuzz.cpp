// libFuzzer harness for the server's query parser: the input is a query
// string («lon=37.6&lat=55.7&datum=wgs84»), split and decoded as the HTTP
// library does it, and handed to every GET endpoint. Each must answer 200
// with JSON or refuse with a 400 (or a 503, past the time limit) whose JSON
// names the error; a 500, another status or an escaped exception is a fault.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "api.h"

namespace {

using namespace nomen::server;

void check(const char* endpoint, const std::string& query, const Reply& r) {
  bool ok = r.status == 200 || r.status == 400 || r.status == 503;
  if (ok) {
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    ok = !j.is_discarded() && (r.status == 200 || (j.contains("error") && j["error"].is_string()));
  }
  if (!ok) {
    std::fprintf(stderr, "%s?%s -> %d %s\n", endpoint, query.c_str(), r.status, r.body.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  Params q;
  httplib::detail::parse_query_text(query, q);
  check("/api/sheet", query, answer([&] { return sheet_reply(q); }));
  check("/api/bounds", query, answer([&] { return bounds_reply(q); }));
  check("/api/search", query, answer([&] { return search_reply(q); }));
  // A grid may be large: its answer is read for a while only.
  check("/api/sheets", query, answer([&] { return whole(sheets_reply(q, Work(std::chrono::milliseconds(200)))); }));
  return 0;
}
