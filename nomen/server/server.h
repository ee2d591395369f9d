// The HTTP side of `nomen serve`: the page's files, held in memory and
// served by exact path only, and the JSON API of api.h, over cpp-httplib.
#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace nomen::server {

// The page's files: every regular file under a folder, read once at start.
// A request is answered only with a file of this table, looked up by its
// exact decoded path, so no path outside the folder (dot segments, encoded
// dots, absolute paths, symbolic links) can name anything.
class Assets {
 public:
  struct File {
    std::string type;
    std::string body;
  };
  // Throws std::runtime_error when the folder has no index.html.
  static Assets load(const std::filesystem::path& dir);
  // The file at a URL path ("/" is /index.html), or null.
  const File* find(std::string_view path) const;

 private:
  std::map<std::string, File, std::less<>> files_;
};

// Where the page's files are: share/nomen/web beside the executable's bin
// folder, as `cmake --install` lays them out (and the build tree copies).
std::filesystem::path default_assets();

struct Listen {
  std::string host = "127.0.0.1";
  int port = 8080;
  // The address is on this machine only (127.0.0.0/8, ::1, localhost).
  bool loopback() const;
};
// "ADDR:PORT", "[::1]:PORT", or ":PORT" for the default address. Throws
// std::invalid_argument.
Listen parse_listen(std::string_view text);

// The server, routes set; bind() then run() (from one thread), stop() from
// any thread.
class Server {
 public:
  // `time_limit`: the most time a request's work may take.
  explicit Server(Assets assets, std::chrono::duration<double> time_limit = std::chrono::seconds(30));
  ~Server();
  // Binds to the address; returns the port (the one chosen when 0 was
  // asked for). Throws std::runtime_error.
  int bind(const Listen& where);
  void run();
  void stop();

 private:
  void routes();
  Assets assets_;
  std::unique_ptr<httplib::Server> http_;
  Listen where_;
  int port_ = 0;
  std::chrono::duration<double> time_limit_;
};

void add_serve_command(CLI::App& app);

}  // namespace nomen::server
