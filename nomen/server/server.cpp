#include "server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nomen/error.h>

#include "api.h"

namespace nomen::server {

namespace fs = std::filesystem;

namespace {

std::string type_of(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"}};
  const auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The headers of every answer: no guessing of types, nothing loaded from
// elsewhere but the map tiles, no framing by other sites.
const httplib::Headers& common_headers() {
  static const httplib::Headers h = {
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data: https://tile.openstreetmap.org; "
       "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'"}};
  return h;
}

void send(httplib::Response& res, const Reply& r) {
  res.status = r.status;
  if (!r.filename.empty()) res.set_header("Content-Disposition", "attachment; filename=\"" + r.filename + "\"");
  res.set_header("Cache-Control", "no-store");
  if (!r.stream) {
    res.set_content(r.body, r.type.c_str());
    return;
  }
  // Sent in chunks as it is made, so that an answer of millions of sheets
  // takes no more memory than a small one. Work that stops midway (the time
  // limit, a write that fails because the client has gone) ends the answer
  // without its last chunk, which the client sees as cut short.
  res.set_chunked_content_provider(r.type, [stream = r.stream](std::size_t, httplib::DataSink& sink) {
    try {
      stream([&sink](std::string_view part) { return sink.write(part.data(), part.size()); });
    } catch (...) {
      return false;
    }
    sink.done();
    return true;
  });
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

Assets Assets::load(const fs::path& dir) {
  Assets a;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
  if (ec) throw std::runtime_error("the page's files are not in " + dir.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw std::runtime_error("cannot read " + dir.string() + ": " + ec.message());
    // A symbolic link could lead out of the folder: neither followed nor
    // served.
    if (it->is_symlink()) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + it->path().string());
    a.files_["/" + it->path().lexically_relative(dir).generic_string()] = {type_of(it->path()), body.str()};
  }
  if (!a.files_.contains("/index.html")) {
    throw std::runtime_error("the page's files are not in " + dir.string() +
                             " (no index.html): `cmake --install` puts them in share/nomen/web, "
                             "or give --assets");
  }
  return a;
}

const Assets::File* Assets::find(std::string_view path) const {
  if (path == "/") path = "/index.html";
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

fs::path default_assets() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "share/nomen/web";
  // bin/nomen, or the GIS part that serves in libexec/nomen/.
  const fs::path beside_bin = exe.parent_path().parent_path() / "share" / "nomen" / "web";
  const fs::path beside_libexec = exe.parent_path().parent_path().parent_path() / "share" / "nomen" / "web";
  return fs::exists(beside_bin, ec) || !fs::exists(beside_libexec, ec) ? beside_bin : beside_libexec;
}

bool Listen::loopback() const { return is_loopback(host); }

Listen parse_listen(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) throw std::invalid_argument("--listen is ADDR:PORT, as 127.0.0.1:8080");
  Listen l;
  std::string_view host = text.substr(0, colon);
  const std::string port(text.substr(colon + 1));
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (!host.empty()) l.host = std::string(host);
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) || std::stoi(port) > 65535) {
    throw std::invalid_argument("--listen: «" + port + "» is not a port (0 to 65535)");
  }
  l.port = std::stoi(port);
  return l;
}

Server::Server(Assets assets, std::chrono::duration<double> time_limit)
    : assets_(std::move(assets)), http_(std::make_unique<httplib::Server>()), time_limit_(time_limit) {
  routes();
}

Server::~Server() = default;

void Server::routes() {
  httplib::Server& s = *http_;
  // Every request is bounded: its body, the time to read it and to write
  // each part of the answer, how long an idle connection is kept, and the
  // time its work takes (time_limit_). The answers themselves are bounded by
  // the command line's sheet cap, and streamed.
  s.set_payload_max_length(kMaxUpload);
  s.set_read_timeout(10);
  s.set_write_timeout(10);
  s.set_keep_alive_timeout(3);
  s.set_keep_alive_max_count(100000);
  // A kept-alive connection holds its thread while it is open, and a new
  // connection waits for a free thread: twice as many threads as a busy
  // client keeps connections, so that one reconnecting is not held up.
  const unsigned threads = std::max(128u, 4 * std::thread::hardware_concurrency());
  // Small answers go out at once, not held back for the client's
  // delayed acknowledgement.
  s.set_tcp_nodelay(true);
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_default_headers(common_headers());

  // Bound to this machine only, a request must name this machine: a page
  // elsewhere that points its own host name at 127.0.0.1 gets nothing.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A body announced too large is refused before it is read (the library
    // would read and drop it all first), and the connection closed.
    if (req.get_header_value<std::uint64_t>("Content-Length") > kMaxUpload) {
      send(res, error_reply(413, "body", "the request's body is larger than " + std::to_string(kMaxUpload >> 20) +
                                             " MiB"));
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!where_.loopback()) return httplib::Server::HandlerResponse::Unhandled;
    const std::string host = req.get_header_value("Host");
    const auto colon = host.rfind(':');
    std::string name = colon == std::string::npos || host.ends_with(']') ? host : host.substr(0, colon);
    if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
    if (is_loopback(name)) return httplib::Server::HandlerResponse::Unhandled;
    send(res, error_reply(403, "Host", "this server answers requests to this machine's own address only"));
    return httplib::Server::HandlerResponse::Handled;
  });

  auto api = [&s](const char* path, Reply (*endpoint)(const Params&)) {
    s.Get(path, [endpoint](const httplib::Request& req, httplib::Response& res) {
      send(res, answer([&] { return endpoint(req.params); }));
    });
  };
  s.Get("/api/scales", [](const httplib::Request&, httplib::Response& res) { send(res, answer(scales_reply)); });
  api("/api/sheet", sheet_reply);
  api("/api/bounds", bounds_reply);
  api("/api/search", search_reply);
  // The answers whose work grows with the area have the time limit.
  s.Get("/api/sheets", [this](const httplib::Request& req, httplib::Response& res) {
    const Work work(time_limit_);
    send(res, answer([&] { return sheets_reply(req.params, work); }));
  });
  s.Post("/api/cover", [this](const httplib::Request& req, httplib::Response& res) {
    const Work work(time_limit_);
    send(res, answer([&] { return cover_reply(req.params, req.body, work); }));
  });
  s.Get("/api/.*", [](const httplib::Request& req, httplib::Response& res) {
    send(res, error_reply(404, "", "no such endpoint: " + req.path));
  });
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    if (const Assets::File* f = assets_.find(req.path)) {
      res.set_header("Cache-Control", "no-cache");
      res.set_content(f->body, f->type.c_str());
    } else {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
    }
  });
  // What the library answers by itself (a body too large, a bad request
  // line, a method not routed) gets a JSON error too.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* what = res.status == 413   ? "the request's body is too large"
                       : res.status == 404 ? "not found"
                       : res.status == 405 ? "method not allowed"
                                           : "bad request";
    send(res, error_reply(res.status, "", what));
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send(res, error_reply(500, "", "internal error"));
  });
}

int Server::bind(const Listen& where) {
  where_ = where;
  const int port = where.port == 0 ? http_->bind_to_any_port(where.host)
                                   : (http_->bind_to_port(where.host, where.port) ? where.port : -1);
  if (port < 0) {
    throw std::runtime_error("cannot listen on " + where.host + ":" + std::to_string(where.port) +
                             " (in use, or not an address of this machine)");
  }
  port_ = port;
  return port;
}

void Server::run() { http_->listen_after_bind(); }

void Server::stop() { http_->stop(); }

namespace {

struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  std::string assets;
  double request_timeout = 30;
};

void serve(const ServeOptions& o);

void run_serve(const ServeOptions& o) {
  try {
    serve(o);
  } catch (const CLI::Error&) {
    throw;
  } catch (const nomen::Error&) {
    throw;
  } catch (const std::runtime_error& e) {
    // The server's own failures (no page files, an address it cannot
    // bind) are reported and end the run like the library's errors.
    throw nomen::Error(e.what());
  }
}

void serve(const ServeOptions& o) {
  Listen where;
  try {
    where = parse_listen(o.listen);
  } catch (const std::invalid_argument& e) {
    throw CLI::ValidationError(e.what());
  }
  Server server(Assets::load(o.assets.empty() ? default_assets() : fs::path(o.assets)),
                std::chrono::duration<double>(o.request_timeout));
  // SIGINT and SIGTERM are taken by one thread, which stops the server:
  // the other threads (the library's, started below) inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const int port = server.bind(where);
  const bool v6 = where.host.find(':') != std::string::npos;
  std::printf("nomen serve: http://%s%s%s:%d/ (Ctrl+C stops)\n", v6 ? "[" : "", where.host.c_str(), v6 ? "]" : "",
              port);
  std::fflush(stdout);
  if (!where.loopback()) {
    std::fprintf(stderr,
                 "nomen serve: listening on %s, not on this machine only: anyone who can reach it can use "
                 "the server\n",
                 where.host.c_str());
  }
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
  });
  server.run();
  // Stopped by a signal, or failed by itself: the waiter is woken either way.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  std::fprintf(stderr, "nomen serve: stopped\n");
}

}  // namespace

void add_serve_command(CLI::App& app) {
  auto o = std::make_shared<ServeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "serve", "a map in the browser: the sheet grid over a map, a point's sheets, search, covers (and a JSON API)");
  cmd->add_option("--listen", o->listen,
                  "the address and port to listen on (default 127.0.0.1:8080, this machine only; 0.0.0.0:PORT "
                  "for every interface; port 0 for any free one)")
      ->option_text("ADDR:PORT");
  cmd->add_option("--request-timeout", o->request_timeout,
                  "the most seconds a request's work may take (default 30); beyond it the work stops and the "
                  "answer is 503")
      ->option_text("S")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--assets", o->assets, "the folder of the page's files (default: share/nomen/web beside bin/)")
      ->option_text("DIR");
  cmd->callback([o] { run_serve(*o); });
}

}  // namespace nomen::server
