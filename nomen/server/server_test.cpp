// The server on a socket: only its own files are served, whatever the path
// says; requests that name another host, oversized bodies and unknown
// endpoints get JSON errors.
#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace nomen::server {
namespace {

namespace fs = std::filesystem;

// One HTTP/1.1 request as raw bytes (so that no client tidies the path),
// the whole answer back.
std::string request(int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    ADD_FAILURE() << "connect";
    return "";
  }
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  std::string out;
  char buf[4096];
  // Until the answer is whole (its headers and Content-Length bytes): the
  // server may keep the connection open after an early refusal.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
    const auto end = out.find("\r\n\r\n");
    const auto length = out.find("Content-Length: ");
    if (end != std::string::npos && length != std::string::npos && length < end &&
        out.size() >= end + 4 + std::stoul(out.substr(length + 16)))
      break;
  }
  ::close(fd);
  return out;
}

std::string get(int port, const std::string& path, const std::string& host = "127.0.0.1") {
  return request(port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

int status(const std::string& answer) { return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0; }

class Serving : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/server_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    fs::create_directories(root_ / "web" / "js");
    std::ofstream(root_ / "web" / "index.html") << "<!doctype html><title>page</title>";
    std::ofstream(root_ / "web" / "js" / "app.js") << "let app;";
    std::ofstream(root_ / "secret.txt") << "SECRET outside the page";
    fs::create_symlink(root_ / "secret.txt", root_ / "web" / "link.txt");
    fs::create_directory_symlink(root_, root_ / "web" / "up");
    server_ = std::make_unique<Server>(Assets::load(root_ / "web"));
    port_ = server_->bind({"127.0.0.1", 0});
    thread_ = std::thread([this] { server_->run(); });
  }
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    fs::remove_all(root_);
  }
  fs::path root_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(Serving, OnlyItsOwnFiles) {
  EXPECT_EQ(status(get(port_, "/")), 200);
  EXPECT_NE(get(port_, "/js/app.js").find("let app;"), std::string::npos);
  EXPECT_NE(get(port_, "/js/app.js").find("Content-Type: text/javascript"), std::string::npos);
  const std::string secret = (root_ / "secret.txt").string();
  for (const std::string& path : std::vector<std::string>{"/../secret.txt", "/js/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                                 "/..%2fsecret.txt", "/js/%2e%2e/%2e%2e/secret.txt", "//" + secret, "/" + secret,
                                 "/link.txt", "/up/secret.txt", "/js/app.js%00.html", "/js\\..\\..\\secret.txt",
                                 "/index.html/", "/./index.html/../../secret.txt"}) {
    const std::string a = get(port_, path);
    EXPECT_EQ(a.find("SECRET"), std::string::npos) << path;
    EXPECT_TRUE(status(a) == 404 || status(a) == 400) << path << "\n" << a;
  }
}

TEST_F(Serving, RefusalsAreJson) {
  // A page of another site, its name pointed at this machine, gets nothing.
  const std::string rebound = get(port_, "/api/scales", "evil.example:8080");
  EXPECT_EQ(status(rebound), 403);
  EXPECT_NE(rebound.find("\"parameter\":\"Host\""), std::string::npos);
  EXPECT_EQ(status(get(port_, "/api/scales", "localhost:1")), 200);
  EXPECT_EQ(status(get(port_, "/api/scales", "[::1]:1")), 200);

  const std::string missing = get(port_, "/api/nothing");
  EXPECT_EQ(status(missing), 404);
  EXPECT_NE(missing.find("application/json"), std::string::npos);
  const std::string bad = get(port_, "/api/sheet?lon=x&lat=55&datum=wgs84");
  EXPECT_EQ(status(bad), 400);
  EXPECT_NE(bad.find("\"parameter\":\"lon\""), std::string::npos);

  // A body over the limit is refused from its length, unread.
  const std::string big = request(port_, "POST /api/cover?scale=100000 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Content-Length: 999999999\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(status(big), 413);
  EXPECT_NE(big.find("application/json"), std::string::npos);
}

// CPU seconds this process has used.
double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string cover_request(const std::string& query, const std::string& body) {
  return "POST /api/cover?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Large answers go out in chunks as they are made; a client that hangs up
// stops the work, and work past the time limit gets a 503.
TEST_F(Serving, StreamsAndStops) {
  // 2.8 million 1:2,000 sheets, some seconds of work.
  const std::string area = R"({"type":"Polygon","coordinates":[[[30,50],[50,50],[50,60],[30,60],[30,50]]]})";
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string text = cover_request("scale=2000&format=csv", area);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  std::string head;
  char buf[4096];
  while (head.size() < 100000) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    head.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(status(head), 200);
  EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_NE(head.find("name,scale,west,south,east,north,datum"), std::string::npos);
  ::close(fd);
  // The work stops within a part or two: the server's threads are then idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(cpu_seconds() - before, 0.3);

  // A server whose requests may take 0.2 s: a layer of those sheets takes
  // longer to write.
  server_->stop();
  thread_.join();
  server_ = std::make_unique<Server>(Assets::load(root_ / "web"), std::chrono::milliseconds(200));
  port_ = server_->bind({"127.0.0.1", 0});
  thread_ = std::thread([this] { server_->run(); });
  const std::string slow = request(port_, cover_request("scale=2000&format=gpkg", area));
  EXPECT_EQ(status(slow), 503) << slow;
  EXPECT_NE(slow.find("time limit of 0.2 s (nomen serve --request-timeout)"), std::string::npos) << slow;
}

TEST(Listen, Addresses) {
  EXPECT_EQ(parse_listen("127.0.0.1:8080").port, 8080);
  EXPECT_TRUE(parse_listen("127.0.0.1:8080").loopback());
  EXPECT_TRUE(parse_listen(":9000").loopback());
  EXPECT_EQ(parse_listen("[::1]:80").host, "::1");
  EXPECT_TRUE(parse_listen("[::1]:80").loopback());
  EXPECT_FALSE(parse_listen("0.0.0.0:8080").loopback());
  for (const char* bad : {"8080", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:http", "1.2.3.4:-1"}) {
    EXPECT_THROW(parse_listen(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace nomen::server
