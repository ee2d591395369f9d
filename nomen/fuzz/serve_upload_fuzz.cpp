// libFuzzer harness for the server's upload parser: the input is the body
// of a cover request (a GPX, KML or GeoJSON file, or anything else), covered
// at 1:100,000. It must answer 200 with the sheets or refuse with a 400 JSON
// error (a 503 past the time limit); a 500, another status or an escaped
// exception is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "api.h"

// GDAL's own readers leak a few small blocks on some malformed files (its
// XML parser's buffers); those are GDAL's, found in GDAL's frames, and not
// reported. A leak in nomen's code has no GDAL frame and still is.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgdal.so\nleak:libexpat.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nomen::server;
  const std::string body(reinterpret_cast<const char*>(data), size);
  // A large shape's answer is read for a while only.
  const Reply r = answer([&] { return whole(cover_reply({{"scale", "100000"}}, body, Work(std::chrono::seconds(1)))); });
  bool ok = r.status == 200 || r.status == 400 || r.status == 503;
  if (ok) {
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    ok = !j.is_discarded() &&
         (r.status == 200 ? j["count"] == j["sheets"].size() : j.contains("error") && j["error"].is_string());
  }
  if (!ok) {
    std::fprintf(stderr, "%d %s\n", r.status, r.body.c_str());
    std::abort();
  }
  return 0;
}
