// Faults of the surroundings a program must survive: closed standard
// descriptors, a terminal that goes away, a reader that goes away, and
// descriptors inherited in non-blocking mode. Each is checked on the exit
// status and on standard error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogue.h"
#include "pty_harness.h"

namespace nomen::e2e {
namespace {

using namespace nomen::dialogue;

// Answers of one pass of LATLONOM that goes on to the next pass.
const std::string kPass = "37\n37\n55\n45\n10\nn\ny\n";
// The answers that end a run after `passes` passes.
std::string answers(int passes) {
  std::string s;
  for (int i = 0; i < passes; ++i) s += kPass;
  return s + "37\n37\n55\n45\n10\nn\nn\n";
}

// A terminal without the kitty protocol answering the start-up queries.
const std::string kAnswer = "\x1b[1;1R\x1b[?62c";

std::unique_ptr<PtyProcess> start_answered(const PtyProcess::Options& o) {
  auto p = std::make_unique<PtyProcess>(LATLONOM_PATH, o);
  EXPECT_TRUE(p->wait_output("\x1b[c")) << "no start-up query; the program wrote: " << p->output();
  p->send(kAnswer);
  return p;
}

TEST(Surroundings, ClosedStandardOutputIsAFailedWriteNotTheTerminal) {
  // latlonom >&- at a terminal: the transcript must not land on the
  // terminal (the first device opened would take descriptor 1).
  TempDir d;
  PtyProcess::Options o;
  o.close_stdout = true;
  o.stderr_file = d.file("err");
  auto p = start_answered(o);
  EXPECT_EQ(p->wait_exit(), 1);
  EXPECT_EQ(read_file(d.file("err")),
            "LATLONOM: cannot write to standard output: Bad file descriptor\n");
  EXPECT_EQ(visible_text(p->output()).find(kTitle), std::string::npos) << p->output();
}

TEST(Surroundings, HangUpEndsTheRunWithStatus129) {
  // SIGHUP blocked: only the reads of the terminal tell that it has gone.
  // Both at a prompt and in the key wait after a break.
  for (const bool in_key_wait : {false, true}) {
    SCOPED_TRACE(in_key_wait ? "in the key wait" : "at a prompt");
    TempDir d;
    PtyProcess::Options o;
    o.stderr_file = d.file("err");
    o.block_hangup = true;
    auto p = start_answered(o);
    ASSERT_TRUE(p->wait_visible(kDg));
    if (in_key_wait) {
      p->send("\x03");
      ASSERT_TRUE(p->wait_visible(kHitAnyKey));
    }
    p->hang_up();
    const auto status = p->wait_exit(2s);
    ASSERT_TRUE(status) << "still running 2 s after the hang-up";
    EXPECT_EQ(*status, 129);
    EXPECT_EQ(read_file(d.file("err")), "");
  }
}

TEST(Surroundings, ReaderGoneEndsQuietlyWithStatus141) {
  // latlonom < answers | head -3: far more output than a pipe holds, so
  // the program writes on after head has gone.
  TempDir d;
  write_file(d.file("answers"), answers(5000));
  const auto r = run_process(
      {"sh", "-c",
       "{ \"$0\" < \"$1/answers\" 2> \"$1/err\"; echo $? > \"$1/status\"; } | head -3",
       LATLONOM_PATH, d.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kTitle + "\n" + kDg + "37\n" + kDm + "37\n");
  EXPECT_EQ(read_file(d.file("status")), "141\n");
  EXPECT_EQ(read_file(d.file("err")), "");
}

// Writes all of s to fd, or as much as the reader takes before it goes.
void write_until_gone(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0 && errno != EINTR) return;  // the program has gone
    if (w > 0) done += static_cast<std::size_t>(w);
  }
}

// Runs LATLONOM with standard input and output pipes in non-blocking mode
// (as a caller may leave them). The input comes in two parts, the second
// 0.5 s after the program has asked for more; the output is not read for
// 0.5 s after the second part, so that the program finds its pipe full.
RunResult run_non_blocking(const std::string& first, const std::string& second) {
  // A program that ends early closes the pipe the test writes to.
  ::signal(SIGPIPE, SIG_IGN);
  TempDir d;
  PipedProcess p({LATLONOM_PATH}, [&] {
    const int err = ::open(d.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    ::close(err);
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
  });
  const int in = p.input_fd(), out = p.output_fd();
  ::fcntl(out, F_SETFL, O_NONBLOCK);
  RunResult r;
  const auto drain = [&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    return n == 0;  // the program has closed its end
  };
  // The first part, then the program waits for more.
  const auto write_part = [&](const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t w = ::write(in, s.data() + done, s.size() - done);
      if (w < 0 && errno != EINTR) return;  // the program has gone
      if (w > 0) done += static_cast<std::size_t>(w);
      drain();
    }
  };
  write_part(first);
  wait_until([&] {
    drain();
    return r.out.find(kShg) != std::string::npos;
  });
  std::this_thread::sleep_for(500ms);  // the late input
  // The second part through a thread, so that the output can stay unread.
  std::thread writer([&] {
    write_until_gone(in, second);
    p.close_input();
  });
  std::this_thread::sleep_for(500ms);  // the slow reader
  wait_until([&] { return drain(); }, 20s);
  writer.join();
  r.status = p.wait();
  r.err = read_file(d.file("err"));
  return r;
}

TEST(Surroundings, NonBlockingDescriptorsAreWaitedOn) {
  const std::string all = answers(3000);
  const std::string first = "37\n37\n";
  RunOptions o;
  o.input = all;
  const RunResult blocking = run_process({LATLONOM_PATH}, o);
  ASSERT_EQ(blocking.status, 0);
  ASSERT_GT(blocking.out.size(), 1u << 17) << "too little output to fill a pipe";
  const RunResult r = run_non_blocking(first, all.substr(first.size()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == blocking.out) << "the transcript differs from a blocking run's";
}

// SIGINT to a run whose standard input and output are pipes: the
// statement check takes it, whether it comes while the program works
// through its input or while it waits for more. The run ends with
// "*Break*" after what it wrote, status 130.
TEST(Surroundings, SigintBreaksARedirectedRun) {
  ::signal(SIGPIPE, SIG_IGN);
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "while it waits for input" : "while it works");
    PipedProcess p({LATLONOM_PATH});
    // Working: far more answers than the program can take before the
    // signal. Waiting: two answers, and the pipe stays open.
    const std::string input = waiting ? "37\n37\n" : answers(1000000);
    std::thread writer([&] { write_until_gone(p.input_fd(), input); });
    std::string output;
    char buf[65536];
    const auto read_some = [&] {
      const ssize_t n = ::read(p.output_fd(), buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<std::size_t>(n));
      return n > 0;
    };
    while (read_some() && output.find(waiting ? kShg : kContinue) == std::string::npos) {
    }
    if (waiting) std::this_thread::sleep_for(200ms);  // blocked in its read by now
    ::kill(p.pid(), SIGINT);
    while (read_some()) {
    }
    const int status = p.wait();
    writer.join();
    EXPECT_EQ(status, 130);
    ASSERT_GE(output.size(), 7u);
    EXPECT_EQ(output.substr(output.size() - 7), "*Break*");
    if (waiting) {
      EXPECT_EQ(output, kTitle + "\n" + kDg + "37\n" + kDm + "37\n" + kShg + "*Break*");
    }
  }
}

std::string without_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(Surroundings, PlainModeOnTerminalsWithoutEscapeSequences) {
  // TERM=dumb or no TERM: nothing asked, no escape sequence at all. A
  // terminal that does not answer the start-up query: nothing more after
  // the query. The terminal's own line editing reads the answers and shows
  // them, so the terminal shows exactly the transcript.
  struct Case {
    std::string name;
    std::string term;
    std::string query;  // what comes before the plain text
  };
  const std::vector<Case> cases = {
      {"TERM=dumb", "dumb", ""},
      {"no TERM", "", ""},
      {"no answer to the query", "xterm-256color", "\x1b[6n\x1b[?u\x1b[c"},
  };
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {kDg, "37"}, {kDm, "37"}, {kShg, "55"}, {kShm, "45"},
      {kScale, "10"}, {kAnother, "n"}, {kContinue, "n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    PtyProcess::Options o;
    o.term = c.term;
    o.stderr_file = d.file("err");
    PtyProcess p(LATLONOM_PATH, o);
    const termios before = p.settings();
    std::string transcript = kTitle + "\n";
    for (const auto& [prompt, typed] : dialogue) {
      ASSERT_TRUE(wait_until([&] {
        p.pump(0);
        return without_cr(p.output()).ends_with(transcript + prompt);
      })) << p.output();
      p.send(typed + "\r");
      transcript += prompt + typed + "\n";
      if (prompt == kShm) transcript += "Eto fragment lista N-37\n";
      if (prompt == kScale) transcript += "Eto list N-37\n";
    }
    ASSERT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(read_file(d.file("err")), "");
    ASSERT_EQ(p.output().substr(0, c.query.size()), c.query);
    EXPECT_EQ(without_cr(p.output().substr(c.query.size())), transcript);
    EXPECT_TRUE(same_settings(p.settings(), before));
  }
  // Ctrl+C still breaks.
  TempDir d;
  PtyProcess::Options o;
  o.term = "dumb";
  o.stderr_file = d.file("err");
  PtyProcess p(LATLONOM_PATH, o);
  ASSERT_TRUE(p.wait_output(kDg));
  p.send("12\x03");
  EXPECT_EQ(p.wait_exit(), 130);
  EXPECT_NE(p.output().find("*Break*"), std::string::npos) << p.output();
  EXPECT_EQ(read_file(d.file("err")), "");
}

}  // namespace
}  // namespace nomen::e2e
