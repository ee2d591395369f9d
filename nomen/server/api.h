// The JSON API of `nomen serve`: each endpoint is a function from the
// request's query parameters (and body) to a reply, with no HTTP in it, so
// that the tests and the fuzzers call it directly.
//
//   GET  /api/scales                      the scales and their sheet sizes
//   GET  /api/sheet?lon=&lat=&datum=      the sheets of a point at every scale
//   GET  /api/bounds?name=[&from=]        a sheet: outline, corners, neighbours
//   GET  /api/search?q=                   a sheet name or a point
//   GET  /api/sheets?bbox=W,S,E,N&scale=  the sheet grid of a box (GeoJSON)
//   POST /api/cover?scale=[&format=]      the sheets covering an uploaded shape
//
// Every coordinate in an answer says its datum: WGS 84 for what is drawn
// (GeoJSON is RFC 7946), SK-42 for the sheets' own bounds. A bad request is
// a 400 with {"error": message, "parameter": name}.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nomen::server {

// The query parameters, as the HTTP library hands them over.
using Params = std::multimap<std::string, std::string>;

struct Reply {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::string filename;  // a download: sent as an attachment of this name
};

// The most bytes of an uploaded shape.
inline constexpr std::size_t kMaxUpload = 16u << 20;
// The most sheets in one answer of /api/sheets and /api/cover (for a cover:
// the most candidate sheets its envelope meets).
inline constexpr std::size_t kMaxSheets = 20000;

// A request the API refuses: the message, and the parameter it is about.
class BadRequest : public std::runtime_error {
 public:
  BadRequest(std::string parameter, const std::string& message)
      : std::runtime_error(message), parameter_(std::move(parameter)) {}
  const std::string& parameter() const { return parameter_; }

 private:
  std::string parameter_;
};

// The endpoints. Each throws BadRequest (or the library's errors, which
// answer() turns into a 400) for bad input.
Reply scales_reply();
Reply sheet_reply(const Params& q);
Reply bounds_reply(const Params& q);
Reply search_reply(const Params& q);
Reply sheets_reply(const Params& q);
Reply cover_reply(const Params& q, std::string_view body);

// {"error": message, "parameter": parameter} with the status.
Reply error_reply(int status, std::string_view parameter, std::string_view message);
// Runs an endpoint, turning every refusal into a 400 JSON error and any
// other failure into a 500 JSON error, so that no request ends the server.
Reply answer(const std::function<Reply()>& endpoint);

}  // namespace nomen::server
