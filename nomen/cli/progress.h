// A progress line on standard error for long work: a batch's rows, a
// cover's sheets, a layer's features.
//
//     Progress progress("rows");               // or ("sheets", total)
//     for (...) { ...; progress.advance(); }
//     progress.finish();
//
// It is drawn only when standard error is a terminal (and standard output
// is not that same terminal, where the answers themselves show the
// progress), never after set_quiet(true), and only once the work has taken
// about a second: «12,345 of 40,000 sheets (30%), 8,100 sheets/s, 4 s left».
// It is redrawn at most four times a second and cleared by finish() (and by
// the destructor, and on SIGINT/SIGTERM by the signal handler).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nomen::cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // Where the line goes, for the tests: the clock, the terminal's bytes and
  // its width in columns.
  struct Terminal {
    std::function<Clock::time_point()> now;
    std::function<void(std::string_view)> write;
    int width = 80;
  };

  // Delay before the line first shows, and between two redraws.
  static constexpr auto kFirstAfter = std::chrono::milliseconds(1000);
  static constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

  // On standard error, when it is shown at all (see above).
  explicit Progress(std::string unit, std::optional<std::uint64_t> total = std::nullopt);
  Progress(std::string unit, std::optional<std::uint64_t> total, Terminal terminal);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `n` more units done.
  void advance(std::uint64_t n = 1) {
    done_ += n;
    if (shown_) tick();
  }
  // How far the work is by another measure than its units, when they have
  // no total: a batch's bytes read of its file's size. It gives the
  // percentage and the time left.
  void set_part(std::uint64_t part, std::uint64_t whole) {
    part_ = part;
    whole_ = whole;
  }
  // Clears the line (when drawn) before a message is written to standard
  // error; the next advance draws it again.
  void hide();
  // Clears the line for good.
  void finish();

  std::uint64_t done() const { return done_; }

  // --quiet: no progress line in this process.
  static void set_quiet(bool quiet);

  // The line for `done` units after `elapsed`, with the part done by
  // another measure when there is no total (the rate and the time left are
  // left out until they mean something).
  static std::string line(std::string_view unit, std::uint64_t done, std::optional<std::uint64_t> total,
                          Clock::duration elapsed, std::optional<double> part = std::nullopt);

 private:
  void tick();
  void draw(Clock::time_point now);

  std::string unit_;
  std::optional<std::uint64_t> total_;
  Terminal terminal_;
  bool shown_ = false;  // drawn at all in this run
  bool drawn_ = false;  // on the terminal now
  std::uint64_t done_ = 0;
  std::uint64_t part_ = 0, whole_ = 0;
  Clock::time_point start_, next_;
};

// Clears a progress line left on standard error; async-signal-safe, for the
// SIGINT/SIGTERM handler.
void clear_progress_from_signal();

}  // namespace nomen::cli
