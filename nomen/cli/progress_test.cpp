/*
 * Checks when the progress line is drawn, what it says and when it is erased, without a real
 * terminal or real waiting. Each drawing test moves a fake clock by hand, calls advance and
 * compares the bytes collected so far, often emptying them between steps so that the next
 * comparison sees new output only. The wording is also checked directly through the static line
 * function, with a table of counts, totals and times.
 */
#include "progress.h"

#include <gtest/gtest.h>

namespace nomen::cli {
namespace {

using namespace std::chrono_literals;

// A terminal whose clock the test moves and whose bytes it reads.
struct FakeTerminal {
  Progress::Clock::time_point now{};
  std::string bytes;
  Progress::Terminal terminal(int width = 80) {
    // Both callbacks keep a pointer to this object, so it must be declared before the Progress
    // that uses it: the destructor of Progress may still write.
    return {[this] { return now; }, [this](std::string_view s) { bytes += s; }, width};
  }
};

TEST(Progress, ShowsAfterASecondRedrawsAtMostFourTimesASecondAndClears) {
  FakeTerminal t;
  Progress p("rows", std::nullopt, t.terminal());
  for (int i = 0; i < 1000; ++i) p.advance();
  t.now += 900ms;
  p.advance(500);
  EXPECT_EQ(t.bytes, "") << "nothing within the first second";
  t.now += 200ms;  // 1.1 s
  p.advance(500);
  // 2,000 rows in 1.1 s is 1,818.18 a second, cut to a whole number.
  EXPECT_EQ(t.bytes, "\r\x1b[K2,000 rows, 1,818 rows/s");
  t.bytes.clear();
  t.now += 200ms;  // 0.2 s after the first draw: not yet
  p.advance();
  EXPECT_EQ(t.bytes, "");
  t.now += 100ms;
  // The next draw was due at 1.1 + 0.25 = 1.35 s and the clock is now at 1.4 s; 2,002 / 1.4 gives
  // 1,430.
  p.advance();
  EXPECT_EQ(t.bytes, "\r\x1b[K2,002 rows, 1,430 rows/s");
  t.bytes.clear();
  p.finish();
  EXPECT_EQ(t.bytes, "\r\x1b[K");
  t.bytes.clear();
  t.now += 10s;
  p.advance();
  p.finish();
  EXPECT_EQ(t.bytes, "") << "nothing after finish";
}

TEST(Progress, WithATotalSaysHowFarAndHowLongIsLeft) {
  FakeTerminal t;
  Progress p("sheets", 40000, t.terminal());
  t.now += 2s;
  p.advance(10000);
  EXPECT_EQ(t.bytes, "\r\x1b[K10,000 of 40,000 sheets (25%), 5,000 sheets/s, 6 s left");
  // Cut to one column less than the terminal is wide.
  FakeTerminal narrow;
  Progress q("sheets", 40000, narrow.terminal(20));
  narrow.now += 2s;
  q.advance(10000);
  // Width 20 leaves 19 characters of text; the erasing sequence before it is not counted.
  EXPECT_EQ(narrow.bytes, "\r\x1b[K10,000 of 40,000 sh");
}

TEST(Progress, LineTable) {
  struct Case {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    std::chrono::milliseconds elapsed;
    const char* line;
    std::optional<double> part = std::nullopt;
  } cases[] = {
      {0, std::nullopt, 1000ms, "0 rows"},
      {0, 10, 1000ms, "0 of 10 rows (0%)"},
      {1234567, std::nullopt, 1000ms, "1,234,567 rows, 1,234,567 rows/s"},
      {100, 100, 1000ms, "100 of 100 rows (100%), 100 rows/s, 0 s left"},
      {1, 200, 1000ms, "1 of 200 rows (0%), 1 rows/s, 3 min 19 s left"},
      {1, 7201, 1000ms, "1 of 7,201 rows (0%), 1 rows/s, 2 h 0 min left"},
      // More done than the total said: no time left, the percentage held.
      {12, 10, 1000ms, "12 of 10 rows (100%), 12 rows/s"},
      // Without a total, the part done by another measure (bytes of a file).
      {500, std::nullopt, 2000ms, "500 rows (25%), 250 rows/s, 6 s left", 0.25},
      {500, std::nullopt, 2000ms, "500 rows (100%), 250 rows/s, 0 s left", 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(Progress::line("rows", c.done, c.total, c.elapsed, c.part), c.line);
}

TEST(Progress, HideClearsUntilTheNextDrawAndQuietShowsNothing) {
  FakeTerminal t;
  Progress p("rows", std::nullopt, t.terminal());
  p.hide();
  EXPECT_EQ(t.bytes, "") << "nothing drawn, nothing to clear";
  t.now += 1s;
  p.advance();
  t.bytes.clear();
  p.hide();
  EXPECT_EQ(t.bytes, "\r\x1b[K");
  t.bytes.clear();
  p.hide();
  EXPECT_EQ(t.bytes, "");

  Progress::set_quiet(true);
  FakeTerminal q;
  Progress silent("rows", 10, q.terminal());
  q.now += 5s;
  silent.advance(5);
  silent.finish();
  // The flag holds for the whole process, so it is put back for tests that run later.
  Progress::set_quiet(false);
  EXPECT_EQ(q.bytes, "");
}

}  // namespace
}  // namespace nomen::cli
