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
// The grid and the cover hold as many sheets as the command line's cover
// (sheets::kMaxSheets), refused beyond it with its message; being that
// large, their answers are streamed, not held. Each request has a time
// limit: work that passes it stops, answered 503 when nothing has been sent
// yet, else cut short.
//
// Every coordinate in an answer says its datum: WGS 84 for what is drawn
// (GeoJSON is RFC 7946), SK-42 for the sheets' own bounds. A bad request is
// a 400 with {"error": message, "parameter": name}.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nomen::server {

// The query parameters, as the HTTP library hands them over.
using Params = std::multimap<std::string, std::string>;

// Sends a part of a streamed answer; false when the client has gone.
using Write = std::function<bool(std::string_view)>;

struct Reply {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::string filename;  // a download: sent as an attachment of this name
  // An answer too large to hold: written part by part once the status and
  // the headers are out (body is then unused). It throws when the work
  // stops midway (the time limit, the client gone), and the answer is cut
  // short.
  std::function<void(const Write&)> stream;
};

// The most bytes of an uploaded shape.
inline constexpr std::size_t kMaxUpload = 16u << 20;

// The time one request's work may take; checked as the work goes.
class Work {
 public:
  Work() = default;  // no limit
  explicit Work(std::chrono::duration<double> limit)
      : limit_(limit), deadline_(std::chrono::steady_clock::now() +
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)) {}
  // Throws TimeLimit once the limit has passed.
  void check() const;
  std::chrono::duration<double> limit() const { return limit_; }

 private:
  std::chrono::duration<double> limit_{0};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// The work passed its time limit: a 503.
class TimeLimit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A streamed answer's client has gone: its work stops.
struct ClientGone {};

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
Reply sheets_reply(const Params& q, const Work& work = {});
Reply cover_reply(const Params& q, std::string_view body, const Work& work = {});

// {"error": message, "parameter": parameter} with the status.
Reply error_reply(int status, std::string_view parameter, std::string_view message);
// Runs an endpoint, turning every refusal into a 400 JSON error, the time
// limit into a 503 and any other failure into a 500 JSON error, so that no
// request ends the server.
Reply answer(const std::function<Reply()>& endpoint);
// The reply with a streamed answer written into its body (for the tests and
// the fuzzers, which read answers whole).
Reply whole(Reply reply);

}  // namespace nomen::server
