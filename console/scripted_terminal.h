// A terminal held in memory, for tests and fuzzing: the whole program runs
// in-process on it, with nothing of the operating system involved.
//
// Standard input and output are each redirected or the terminal, as set
// up. A redirected standard input is a given text; a redirected standard
// output is collected. At the terminal a script plays the user: key bytes,
// pauses (for the Esc rule or the key wait's pause), interrupts (SIGINT),
// stops with their continuation (Ctrl+Z, then fg) and changes of the
// terminal's size (SIGWINCH), each due when the
// pauses before it have passed. Time is the terminal's own: it passes only
// while the run waits for a key or sleeps, so a script plays the same on
// any machine, and at once. The screen it is shown and everything sent to
// the printer are recorded; on a size below 80x25 so is the terminal,
// which shows the screen through the window view (window.h), drawn
// whenever the run waits for a key.
//
//     ScriptedTerminal t("", ScriptedTerminal::at_console());
//     t.pause(50).keys("37").pause(50).interrupt().pause(300).keys("x");
//     run_latlonom(t);   // 130; t.screen_line(2) is "vvedi ... dg? 37*Break*"
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/window.h"

namespace nomen {

class ScriptedTerminal final : public Terminal, public OutputSink, public ByteSource {
 public:
  struct Options {
    bool keyboard = false;  // standard input is the terminal
    bool screen = false;    // standard output is the terminal
    std::pair<int, int> start{1, 1};
    std::pair<int, int> size{25, 80};
    // Whether the redirected input is read ahead, so that a whole line can
    // be taken at once; otherwise it comes byte by byte.
    bool read_ahead = true;
  };
  // Both standard input and output at the terminal.
  static Options at_console() {
    Options o;
    o.keyboard = o.screen = true;
    return o;
  }

  explicit ScriptedTerminal(std::string input = {}) : ScriptedTerminal(std::move(input), Options()) {}
  ScriptedTerminal(std::string input, Options options)
      : options_(options), input_(std::move(input)) {
    set_size(options_.size);
  }

  // The script, in the order it plays.
  ScriptedTerminal& keys(std::string_view bytes) { return add(Event::kKeys, bytes); }
  ScriptedTerminal& pause(int ms) { return add(Event::kPause, {}, ms); }
  ScriptedTerminal& interrupt() { return add(Event::kInterrupt); }
  ScriptedTerminal& stop() { return add(Event::kStop); }
  ScriptedTerminal& resize(int rows, int columns) {
    add(Event::kResize);
    script_.back().size = {rows, columns};
    return *this;
  }

  // Everything written to the redirected standard output.
  const std::string& output_text() const { return output_; }
  // Line 1..25 of the recorded screen, without trailing blanks.
  std::string screen_line(int line) const {
    std::string s(grid_[static_cast<std::size_t>(line - 1)].begin(),
                  grid_[static_cast<std::size_t>(line - 1)].end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::pair<int, int> cursor() const { return display_.cursor_; }
  // Below 80x25: row 1.. of the terminal, without trailing blanks, and the
  // model's (line, column) in its top left cell.
  std::string terminal_row(int row) const {
    std::string s = canvas_.grid.at(static_cast<std::size_t>(row - 1));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::pair<int, int> window_origin() const { return window_.origin(); }
  const WindowView& window() const { return window_; }
  // How often the whole screen was cleared (a screen clear, or a repaint).
  int clears() const { return display_.clears_; }
  // What reached the printer.
  const std::string& printed() const { return printer_.printed; }
  // Key bytes of the script not yet read.
  std::size_t keys_left() const {
    std::size_t n = 0;
    for (const Event& e : script_) n += e.bytes.size();
    return n;
  }
  bool restored() const { return restored_; }

  bool stdin_is_console() const override { return options_.keyboard; }
  bool stdout_is_console() const override { return options_.screen; }
  Display* display() override { return options_.keyboard || options_.screen ? &display_ : nullptr; }
  std::pair<int, int> start_position() const override { return options_.start; }
  std::pair<int, int> size() const override { return options_.size; }
  OutputSink& output() override { return *this; }
  ByteSource& input() override { return *this; }
  Printer& printer() override { return printer_; }

  // Called whenever the run waits for a key, after the terminal is drawn.
  void on_key_wait(std::function<void()> f) { on_key_wait_ = std::move(f); }

  std::string read_keyboard(int timeout_ms) override {
    if (windowed_) window_.render();
    if (on_key_wait_) on_key_wait_();
    std::string got = take_due_keys();
    if (!got.empty() || timeout_ms == 0) return got;
    if (script_.empty()) {
      // Nothing more will be typed: a test that waits for it is wrong.
      elapsed_ += std::chrono::milliseconds(timeout_ms);
      if (timeout_ms < 0 || elapsed_ > std::chrono::minutes(10)) {
        throw std::logic_error("the script ended while a key is awaited");
      }
      return got;
    }
    if (script_.front().kind != Event::kPause) {
      // An interrupt or a stop is due: the statement check takes it.
      if (++waits_untaken_ > 1000) throw std::logic_error("a scripted signal is never taken");
      return got;
    }
    const Clock::duration rest = due_ + script_.front().length - elapsed_;
    elapsed_ += timeout_ms < 0 ? rest : std::min(rest, Clock::duration(std::chrono::milliseconds(timeout_ms)));
    return take_due_keys();
  }
  void discard_typeahead() override { take_due_keys(); }
  void set_line_editing(bool) override {}
  void set_cursor(Cursor) override {}
  void write_direct(std::string_view text) override { output_.append(text); }
  void flush() override {}
  void restore() override { restored_ = true; }
  Clock::time_point now() const override { return Clock::time_point() + elapsed_; }
  void sleep(std::chrono::milliseconds how_long) override { elapsed_ += how_long; }
  bool take_interrupt() override { return take(Event::kInterrupt); }
  bool take_redraw() override {
    const bool stopped = take(Event::kStop);
    pass_pauses();
    if (!script_.empty() && script_.front().kind == Event::kResize) {
      const std::pair<int, int> size = script_.front().size;
      take(Event::kResize);
      set_size(size);
      return true;
    }
    return stopped;
  }

  void write(std::string_view bytes) override { output_.append(bytes); }
  int next_byte() override {
    return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_++]) : kEnd;
  }
  std::string_view buffered() override {
    return options_.read_ahead ? std::string_view(input_).substr(pos_) : std::string_view();
  }
  void skip(std::size_t n) override { pos_ += n; }

 private:
  struct Event {
    enum Kind { kKeys, kPause, kInterrupt, kStop, kResize } kind;
    std::string bytes;
    std::chrono::milliseconds length{0};
    std::pair<int, int> size{};
  };

  // The screen as the screen model draws it.
  struct RecordingDisplay final : Display {
    explicit RecordingDisplay(ScriptedTerminal& t) : t_(t) {}
    void put(int line, int column, std::uint8_t ch) override {
      t_.window_.put(line, column, ch);
      t_.grid_[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(column - 1)] =
          ch >= 0x20 && ch < 0x7f ? static_cast<char>(ch) : '?';
    }
    void scroll_print_area() override {
      t_.window_.scroll_print_area();
      std::rotate(t_.grid_.begin(), t_.grid_.begin() + 1, t_.grid_.begin() + 24);
      t_.grid_[23].fill(' ');
    }
    void clear_all() override {
      t_.window_.clear_all();
      for (auto& l : t_.grid_) l.fill(' ');
      ++clears_;
    }
    void clear_print_area() override {
      t_.window_.clear_print_area();
      for (int i = 0; i < 24; ++i) t_.grid_[static_cast<std::size_t>(i)].fill(' ');
    }
    void clear_bottom_line() override {
      t_.window_.clear_bottom_line();
      t_.grid_[24].fill(' ');
    }
    void bell() override {}
    void cursor(int line, int column) override {
      t_.window_.cursor(line, column);
      cursor_ = {line, column};
    }

    ScriptedTerminal& t_;
    std::pair<int, int> cursor_{1, 1};
    int clears_ = 0;
  };

  // A terminal's cells, as the window view draws them.
  struct RecordingCanvas final : Canvas {
    void put(int row, int column, std::uint8_t ch) override {
      grid.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1)) =
          ch >= 0x20 && ch < 0x7f ? static_cast<char>(ch) : '?';
    }
    void clear() override {
      for (auto& r : grid) r.assign(r.size(), ' ');
    }
    void scroll_up(int rows) override {
      grid.erase(grid.begin(), grid.begin() + rows);
      grid.insert(grid.end(), static_cast<std::size_t>(rows), std::string(grid[0].size(), ' '));
    }
    void bell() override {}
    void cursor(int, int) override {}
    std::vector<std::string> grid;
  };

  // A printer as the device prints: a carriage return gets a line feed.
  struct RecordingPrinter final : Printer {
    void write(unsigned char ch) override {
      printed += static_cast<char>(ch);
      if (ch == '\r') printed += '\n';
    }
    std::string printed;
  };

  void set_size(std::pair<int, int> size) {
    options_.size = size;
    const auto [rows, columns] = size;
    windowed_ = rows < 25 || columns < 80;
    // A new terminal's cells are unknown ('#') until the window view
    // clears them.
    canvas_.grid.assign(static_cast<std::size_t>(rows),
                        std::string(static_cast<std::size_t>(columns), '#'));
    window_.resize(rows, columns);
  }

  ScriptedTerminal& add(Event::Kind kind, std::string_view bytes = {}, int ms = 0) {
    script_.push_back(Event{kind, std::string(bytes), std::chrono::milliseconds(ms)});
    return *this;
  }
  // Drops the pauses that have passed.
  void pass_pauses() {
    while (!script_.empty() && script_.front().kind == Event::kPause &&
           elapsed_ >= due_ + script_.front().length) {
      due_ += script_.front().length;
      script_.pop_front();
    }
  }
  std::string take_due_keys() {
    pass_pauses();
    std::string got;
    while (!script_.empty() && script_.front().kind == Event::kKeys) {
      got += script_.front().bytes;
      script_.pop_front();
      pass_pauses();
    }
    return got;
  }
  bool take(Event::Kind kind) {
    pass_pauses();
    if (script_.empty() || script_.front().kind != kind) return false;
    script_.pop_front();
    waits_untaken_ = 0;
    return true;
  }

  Options options_;
  std::string input_;
  std::size_t pos_ = 0;
  std::string output_;
  std::deque<Event> script_;
  Clock::duration elapsed_{};  // the terminal's time
  Clock::duration due_{};      // when the head of the script is due
  int waits_untaken_ = 0;
  bool restored_ = false;
  std::array<std::array<char, 80>, 25> grid_ = blank_grid();
  std::function<void()> on_key_wait_;
  RecordingCanvas canvas_;
  WindowView window_{canvas_, 25, 80};
  bool windowed_ = false;
  RecordingDisplay display_{*this};
  RecordingPrinter printer_;

  static std::array<std::array<char, 80>, 25> blank_grid() {
    std::array<std::array<char, 80>, 25> g;
    for (auto& l : g) l.fill(' ');
    return g;
  }
};

}  // namespace nomen
