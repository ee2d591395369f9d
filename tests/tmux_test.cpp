// Both programs on a real terminal: a tmux pane of 80x25 (or of the size a
// test gives), keys typed with send-keys, the screen read back with
// capture-pane.
//
// Each test starts its own tmux server (its own socket) and kills it at the
// end. The program runs under a small sh script that notes the terminal
// settings before and after it, its pid and its exit status in files of a
// scratch directory, and then prints a 90-character line, which wraps only
// if the program gave autowrap back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "dialogue.h"
#include "pty_harness.h"

namespace nomen::e2e {
namespace {

using namespace nomen::dialogue;


// capture-pane drops trailing blanks; so do the expected rows.
std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The pane, row 1 first, as many rows as it has.
using Rows = std::vector<std::string>;

std::string dump(const Rows& rows) {
  std::string s;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s.append(i < 9 ? " " : "").append(std::to_string(i + 1)).append("|").append(rows[i]).append("\n");
  }
  return s;
}

bool has_row(const Rows& rows, const std::string& text) {
  for (const auto& r : rows) {
    if (r == rtrim(text)) return true;
  }
  return false;
}

bool has_text(const Rows& rows, const std::string& text) {
  for (const auto& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

// The line of function-key labels that Ctrl+T shows, as capture-pane shows it.
std::string label_line() { return rtrim(function_key_labels()); }

class Tmux {
 public:
  // Starts a detached session whose one pane is 80x25 (or columns x rows)
  // and runs `command` with /bin/sh.
  Tmux(const TempDir& dir, const std::string& command, int columns = 80, int rows = 25)
      : rows_(static_cast<std::size_t>(rows)) {
    static std::atomic<int> count{0};
    socket_ = "nomen_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
    const std::string conf = dir.file("tmux.conf");
    write_file(conf,
               "set -g status off\n"
               "set -g default-terminal xterm-256color\n"
               "set -g default-shell /bin/sh\n");
    const auto r = tmux({"-f", conf, "new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-s", "e2e", command});
    if (r.status != 0) throw std::runtime_error("tmux new-session failed: " + r.out);
    socket_path_ = tmux({"display-message", "-p", "#{socket_path}"}).out;
    if (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
  }
  ~Tmux() {
    tmux({"kill-server"});
    // The server leaves its socket file behind.
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Types text literally.
  void type(const std::string& text) { send({"-l", "--", text}); }
  // Presses keys by their tmux names (Home, C-Left, BSpace, ...).
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"--"};
    args.insert(args.end(), names.begin(), names.end());
    send(args);
  }

  // Whether the bell rang in the pane since the last call; tmux keeps the
  // flag until the window is selected again.
  bool bell_rang() {
    const bool rang = tmux({"display-message", "-p", "-t", "e2e:0", "#{window_bell_flag}"}).out ==
                      "1\n";
    if (rang) {
      if (!spare_window_) {
        tmux({"new-window", "-d", "-t", "e2e:9", "sleep 600"});
        spare_window_ = true;
      }
      tmux({"select-window", "-t", "e2e:9"});
      tmux({"select-window", "-t", "e2e:0"});
    }
    return rang;
  }

  // Gives the pane a new size, as a user resizing the terminal window.
  void resize(int columns, int rows) {
    const auto r = tmux({"resize-window", "-t", "e2e:0", "-x", std::to_string(columns), "-y",
                         std::to_string(rows)});
    if (r.status != 0) throw std::runtime_error("tmux resize-window failed: " + r.out);
    rows_ = static_cast<std::size_t>(rows);
  }

  Rows rows() {
    const auto r = tmux({"capture-pane", "-p", "-t", "e2e:0"});
    Rows rows;
    std::size_t from = 0;
    while (from < r.out.size() && rows.size() < rows_) {
      const std::size_t nl = r.out.find('\n', from);
      rows.push_back(rtrim(r.out.substr(from, nl == std::string::npos ? nl : nl - from)));
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    rows.resize(rows_);
    return rows;
  }

  // Waits until the screen passes `ok`.
  ::testing::AssertionResult wait(const std::function<bool(const Rows&)>& ok,
                                  const std::string& what) {
    Rows last;
    if (wait_until([&] {
          last = rows();
          return ok(last);
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "timed out waiting for " << what << "; the screen:\n"
                                         << dump(last);
  }
  // Waits until some row is exactly `text` (trailing blanks aside).
  ::testing::AssertionResult wait_row(const std::string& text) {
    return wait([&](const Rows& r) { return has_row(r, text); }, "the row \"" + text + "\"");
  }
  // Waits until row `n` (from 1) is exactly `text`.
  ::testing::AssertionResult wait_row(int n, const std::string& text) {
    return wait([&](const Rows& r) { return r[n - 1] == rtrim(text); },
                "row " + std::to_string(n) + " to be \"" + text + "\"");
  }
  ::testing::AssertionResult wait_text(const std::string& text) {
    return wait([&](const Rows& r) { return has_text(r, text); }, "\"" + text + "\" on the screen");
  }
  // Waits until the screen is exactly `expected` from row 1 on, every
  // other row blank.
  ::testing::AssertionResult wait_screen(const Rows& expected) {
    Rows want = expected;
    for (auto& w : want) w = rtrim(w);
    want.resize(rows_);
    return wait([&](const Rows& r) { return r == want; }, "the screen\n" + dump(want));
  }

 private:
  RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    RunOptions o;
    o.err_to_out = true;
    o.timeout = kDeadline;
    return run_process(args, o);
  }
  void send(std::vector<std::string> args) {
    args.insert(args.begin(), {"send-keys", "-t", "e2e:0"});
    const auto r = tmux(args);
    if (r.status != 0) throw std::runtime_error("tmux send-keys failed: " + r.out);
  }

  std::size_t rows_;
  std::string socket_;
  std::string socket_path_;
  bool spare_window_ = false;
};

// How the program is started.
struct Launch {
  std::string program = LATLONOM_PATH;
  std::string stdin_from;  // a file for standard input, or the terminal
  std::string stdout_to;   // a file for standard output, or the terminal
};

// The command that runs the program with its pid in the file `pid`.
std::string exec_noting_pid(const TempDir& d, const std::string& program) {
  return "sh -c 'echo $$ > \"$1\"; exec \"$0\"' " + shell_quote(program) + " " +
         shell_quote(d.file("pid"));
}

// The sh script that runs the program (see the top of the file).
std::string run_script(const TempDir& d, const Launch& l) {
  const auto f = [&](const char* name) { return shell_quote(d.file(name)); };
  std::string run = exec_noting_pid(d, l.program);
  if (!l.stdin_from.empty()) run += " < " + shell_quote(l.stdin_from);
  if (!l.stdout_to.empty()) run += " > " + shell_quote(l.stdout_to);
  const std::string script = d.file("run.sh");
  write_file(script, "stty -g > " + f("before") + "\n" + run + "\n" +
                         "echo $? > " + f("status.new") + "\n" +
                         "mv " + f("status.new") + " " + f("status") + "\n" +
                         "stty -g > " + f("after.new") + "\n" +
                         "mv " + f("after.new") + " " + f("after") + "\n" +
                         "printf '\\n'; printf 'w%.0s' $(seq 90); printf '\\n'\n"
                         "exec sleep 600\n");
  return "sh " + shell_quote(script);
}

// A file of lines that the script writes, once its last line is there.
std::optional<std::string> wait_file(const TempDir& d, const std::string& name) {
  std::string s;
  if (!wait_until([&] {
        s = read_file(d.file(name));
        return !s.empty() && s.back() == '\n';
      })) {
    return std::nullopt;
  }
  return s;
}

std::optional<int> wait_status(const TempDir& d) {
  const auto s = wait_file(d, "status");
  if (!s) return std::nullopt;
  return std::stoi(*s);
}

pid_t program_pid(const TempDir& d) {
  std::optional<std::string> s;
  wait_until([&] {
    s = read_file(d.file("pid"));
    return !s->empty() && s->back() == '\n';
  });
  return s && !s->empty() ? static_cast<pid_t>(std::stol(*s)) : -1;
}

// The state letter of a process (R, S, T, ...), or 0 when it is gone.
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

// Whether the 90-character line after the run wrapped at column 80.
bool wrapped_after_run(const Rows& rows) {
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i] == std::string(80, 'w') && rows[i + 1] == std::string(10, 'w')) return true;
  }
  return false;
}

// The key press that the key wait takes. The wait drops keys typed during
// its short pause, so the key comes well after the message.
void press_key_after_wait(Tmux& t) {
  std::this_thread::sleep_for(700ms);
  t.type("x");
}

// Waits for a prompt with nothing typed after it, then types the answer and
// Enter.
::testing::AssertionResult answer(Tmux& t, const std::string& prompt, const std::string& text) {
  auto r = t.wait_row(prompt);
  if (!r) return r;
  t.type(text);
  t.keys({"Enter"});
  return ::testing::AssertionSuccess();
}

class TmuxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run_process({"tmux", "-V"}).status, 0)
        << "tmux is not installed or does not run; the terminal tests need it (CI installs it)";
  }
  TempDir dir_;
};

class TmuxEditing : public TmuxFixture {};
class TmuxScreen : public TmuxFixture {};
class TmuxEnd : public TmuxFixture {};
class TmuxRedirect : public TmuxFixture {};
class TmuxTerminal : public TmuxFixture {};
class TmuxSizes : public TmuxFixture {};

// One step of typing: literal text, or one key by its tmux name.
struct Step {
  bool literal;
  std::string s;
};
Step text(std::string s) { return {true, std::move(s)}; }
Step key(std::string s) { return {false, std::move(s)}; }

void play(Tmux& t, const std::vector<Step>& steps) {
  for (const Step& st : steps) {
    if (st.literal) {
      t.type(st.s);
    } else {
      t.keys({st.s});
    }
  }
}

TEST_F(TmuxEditing, EditedAnswersReachTheProgram) {
  Tmux t(dir_, run_script(dir_, {}));
  struct Case {
    std::string prompt;
    std::vector<Step> steps;
    std::string shown;  // the answer as the prompt line shows it after Enter
  };
  const std::vector<Case> cases = {
      // Overwrite after Home; Up (no function) and F1 (ignored) change
      // nothing; Right and Left move without typing.
      {kDg,
       {text("48"), key("Home"), text("3"), key("Up"), key("F1"), key("Right"), key("Left"),
        text("7")},
       "37"},
      // Insert mode pushes the rest right; Left goes back to overwrite, so
      // the last 7 replaces the 7 after Del removed the 9.
      {kDm,
       {text("7"), key("Home"), key("IC"), text("3"), text("9"), key("Left"), key("DC"),
        text("7")},
       "37"},
      // Ctrl+Left to the start of the word before; Backspace at the start
      // of the line deletes the first character.
      {kShg, {text("x5 9"), key("C-Left"), text("5"), key("Home"), key("BSpace")}, "5 5"},
      // Ctrl+Right to the start of the next word.
      {kShm, {text("4 9"), key("Home"), key("C-Right"), text("5")}, "4 5"},
      // Right at the end of the line types a blank: "0 5" reads as 5.
      {kScale, {text("0"), key("Right"), text("5")}, "0 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    ASSERT_TRUE(t.wait_row(c.prompt));
    play(t, c.steps);
    t.keys({"Enter"});
  }
  // Esc erases the line; it is told from a sequence by a pause, so the
  // erased line is awaited before typing on.
  ASSERT_TRUE(t.wait_row(kAnother));
  t.type("yy");
  ASSERT_TRUE(t.wait_row(kAnother + "yy"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_row(kAnother));
  t.type("n");
  t.keys({"Enter"});
  // Ctrl+End erases from the cursor to the end.
  ASSERT_TRUE(t.wait_row(kContinue));
  play(t, {text("nqq"), key("Left"), key("Left"), key("C-End")});
  t.keys({"Enter"});

  ASSERT_TRUE(t.wait(wrapped_after_run, "the end of the run"));
  const Rows rows = t.rows();
  const Rows expected = {kTitle,
                         kDg + "37",
                         kDm + "37",
                         kShg + "5 5",
                         kShm + "4 5",
                         "Eto fragment lista N-37",
                         kScale + "0 5",
                         "Eto fragment lista N-37-A (5km)",
                         kAnother + "n",
                         kContinue + "n"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i], rtrim(expected[i])) << "row " << i + 1 << "; the screen:\n" << dump(rows);
  }
  EXPECT_EQ(wait_status(dir_), 0);
}

TEST_F(TmuxEditing, TabTypesBlanksToTheNextStop) {
  Tmux t(dir_, run_script(dir_, {}));
  // At position 3 Tab types five blanks; at 1 seven, then at 8 eight. The
  // blanks inside a number are ignored, so both answers read as 37.
  ASSERT_TRUE(t.wait_row(kDg));
  play(t, {text("  3"), key("Tab"), text("7"), key("Enter")});
  ASSERT_TRUE(t.wait_row(kDm));
  play(t, {text("3"), key("Tab"), key("Tab"), text("7"), key("Enter")});
  ASSERT_TRUE(answer(t, kShg, "55"));
  ASSERT_TRUE(answer(t, kShm, "45"));
  EXPECT_TRUE(t.wait_screen({kTitle, kDg + "  3     7", kDm + "3" + std::string(15, ' ') + "7",
                             kShg + "55", kShm + "45", "Eto fragment lista N-37", kScale}));
}

TEST_F(TmuxEditing, TheLineHolds255Characters) {
  Tmux t(dir_, run_script(dir_, {}));
  ASSERT_TRUE(t.wait_row(kDg));
  // 300 characters: 254 a, one b, 45 c. Only the first 255 stay; with the
  // 29 of the prompt they fill 284 columns, four screen rows.
  t.type(std::string(254, 'a') + "b");
  const Rows typed = {kTitle, kDg + std::string(51, 'a'), std::string(80, 'a'),
                      std::string(80, 'a'), std::string(43, 'a') + "b"};
  ASSERT_TRUE(t.wait_screen(typed));
  EXPECT_FALSE(t.bell_rang()) << "a bell for a character that fitted";
  // The keys past the 255th ring the bell and change nothing.
  t.type(std::string(45, 'c'));
  EXPECT_TRUE(wait_until([&] { return t.bell_rang(); })) << "no bell for the 256th character";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(t.wait_screen(typed));
  // Enter takes the whole line (refused: it is no number), the line end
  // following its last row.
  t.keys({"Enter"});
  Rows refused = typed;
  refused.insert(refused.end(), {"", "Redo from start", kDg});
  EXPECT_TRUE(t.wait_screen(refused));
}

TEST_F(TmuxEditing, LongLineWrapsAndIsEditedAcrossTheWrap) {
  Tmux t(dir_, run_script(dir_, {}));
  ASSERT_TRUE(t.wait_row(kDg));
  // 90 characters after the 29 of the prompt: 51 on the first row.
  t.type(std::string(60, 'a') + std::string(30, 'b'));
  ASSERT_TRUE(t.wait_screen({kTitle, kDg + std::string(51, 'a'),
                             std::string(9, 'a') + std::string(30, 'b')}));
  // Inserting at the start pushes the text over the wrap.
  play(t, {key("Home"), key("IC"), text("cc")});
  ASSERT_TRUE(t.wait_screen({kTitle, kDg + "cc" + std::string(49, 'a'),
                             std::string(11, 'a') + std::string(30, 'b')}));
  // Deleting pulls it back, and the cells it leaves are blanked.
  play(t, {key("Home"), key("DC"), key("DC")});
  ASSERT_TRUE(t.wait_screen({kTitle, kDg + std::string(51, 'a'),
                             std::string(9, 'a') + std::string(30, 'b')}));
  // Backspace from the end back over the wrap.
  t.keys({"End"});
  t.keys(std::vector<std::string>(40, "BSpace"));
  ASSERT_TRUE(t.wait_screen({kTitle, kDg + std::string(50, 'a')}));
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_screen({kTitle, kDg}));
  // A wrapped answer that reads as 37 after Home and overwrite.
  t.type("9" + std::string(70, ' ') + "7");
  play(t, {key("Home"), text("3"), key("Enter")});
  ASSERT_TRUE(answer(t, kDm, "37"));
  ASSERT_TRUE(answer(t, kShg, "55"));
  ASSERT_TRUE(answer(t, kShm, "45"));
  EXPECT_TRUE(t.wait_screen({kTitle, kDg + "3", std::string(20, ' ') + "7", kDm + "37",
                             kShg + "55", kShm + "45", "Eto fragment lista N-37", kScale}));
}

TEST_F(TmuxScreen, NewPassClearsTheScreen) {
  Tmux t(dir_, run_script(dir_, {}));
  ASSERT_TRUE(answer(t, kDg, "37"));
  ASSERT_TRUE(answer(t, kDm, "37"));
  ASSERT_TRUE(answer(t, kShg, "55"));
  ASSERT_TRUE(answer(t, kShm, "45"));
  ASSERT_TRUE(answer(t, kScale, "10"));
  ASSERT_TRUE(answer(t, kAnother, "n"));
  ASSERT_TRUE(answer(t, kContinue, "Y"));
  EXPECT_TRUE(t.wait_screen({kTitle, kDg}));
}

TEST_F(TmuxScreen, ScrollingKeepsTheBottomLine) {
  // The print area scrolls and the bottom line stays: blank, with Ctrl+T's
  // label line on it, and with standard input a read-only descriptor of the
  // terminal (the screen is still standard output).
  struct Case {
    std::string name;
    bool labels;
    std::string stdin_from;
  };
  const std::vector<Case> cases = {
      {"bottom line blank", false, ""},
      {"label line on the bottom line", true, ""},
      {"standard input opened read-only from /dev/tty", false, "/dev/tty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool labels = c.labels;
    TempDir dir;
    Launch l;
    l.stdin_from = c.stdin_from;
    Tmux t(dir, run_script(dir, l));
    ASSERT_TRUE(t.wait_row(kDg));
    if (labels) {
      t.keys({"C-t"});
      ASSERT_TRUE(t.wait_row(25, label_line()));
    }
    // Each refused "x" takes three rows, 38 rows in all for twelve.
    Rows all = {kTitle};
    for (int i = 0; i < 12; ++i) {
      t.type("x");
      t.keys({"Enter"});
      all.insert(all.end(), {kDg + "x", "", "Redo from start"});
    }
    all.push_back(kDg);
    Rows expected(all.end() - 24, all.end());
    expected.push_back(labels ? label_line() : "");
    EXPECT_TRUE(t.wait_screen(expected));
  }
}

TEST_F(TmuxEnd, CtrlCBreaksAfterTheWholeLine) {
  struct Case {
    std::string name;
    std::vector<Step> typed;
    Rows screen;  // from row 2 on
  };
  const std::vector<Case> cases = {
      {"cursor inside the line",
       {text("12 34"), key("Left"), key("Left")},
       {kDg + "12 34*Break*", kHitAnyKey}},
      // 29 + 47 characters: "*Break*" wraps at column 80 like any text.
      {"line ending in column 76",
       {text(std::string(47, '1'))},
       {kDg + std::string(47, '1') + "*Bre", "ak*", kHitAnyKey}},
      // A full line: the next character starts the next row.
      {"line ending in column 80",
       {text(std::string(51, '1'))},
       {kDg + std::string(51, '1'), "*Break*", kHitAnyKey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Tmux t(dir, run_script(dir, {}));
    ASSERT_TRUE(t.wait_row(kDg));
    play(t, c.typed);
    t.keys({"C-c"});
    Rows expected = {kTitle};
    expected.insert(expected.end(), c.screen.begin(), c.screen.end());
    EXPECT_TRUE(t.wait_screen(expected));
    ASSERT_TRUE(t.wait_text(kHitAnyKey));
    // The program waits for the key.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(dir.file("status")));
    press_key_after_wait(t);
    EXPECT_EQ(wait_status(dir), 130);
  }
}

TEST_F(TmuxEnd, RunTimeErrorReportAndKeyWait) {
  struct Case {
    std::string program;
    std::vector<std::pair<std::string, std::string>> answers;  // prompt, answer
    std::string before_report;  // the row above the blank row before the report
    std::string report;         // a regular expression for the report row
  };
  const std::vector<Case> cases = {
      // A latitude of 800 degrees has no row letter: no fragment line.
      {LATLONOM_PATH,
       {{kDg, "37"}, {kDm, "37"}, {kShg, "800"}, {kShm, "0"}},
       kShm + "0",
       "Illegal function call in line 5 of module LATLONOM at address [0-9A-F]{4}:[0-9A-F]{4}"},
      // The latitude line comes first; the module field has a trailing
      // blank.
      {RECTNOM_PATH,
       {{kX, "7412"}, {kY, "84666.4765625"}},
       "Shirota v gradusah =  764",
       "Illegal function call in line 5 of module RECTNOM  at address [0-9A-F]{4}:[0-9A-F]{4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    Launch l;
    l.program = c.program;
    Tmux t(dir, run_script(dir, l));
    for (const auto& [prompt, text] : c.answers) ASSERT_TRUE(answer(t, prompt, text));
    ASSERT_TRUE(t.wait_row(kHitAnyKey));
    const Rows rows = t.rows();
    std::size_t at = 0;
    while (at < rows.size() && rows[at] != kHitAnyKey) ++at;
    ASSERT_GE(at, 4u) << dump(rows);
    EXPECT_EQ(rows[at - 4], rtrim(c.before_report)) << dump(rows);
    EXPECT_EQ(rows[at - 3], "") << dump(rows);
    EXPECT_TRUE(std::regex_match(rows[at - 2], std::regex(c.report))) << dump(rows);
    EXPECT_EQ(rows[at - 1], "") << dump(rows);
    EXPECT_FALSE(has_text(rows, "Eto fragment")) << dump(rows);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(dir.file("status")));
    press_key_after_wait(t);
    EXPECT_EQ(wait_status(dir), 1);
  }
}

TEST_F(TmuxRedirect, StdoutToFileHoldsTheTranscript) {
  Launch l;
  l.stdout_to = dir_.file("out");
  Tmux t(dir_, run_script(dir_, l));
  // The prompts go to the file, the typing to the screen.
  const auto file_has = [&](const std::string& s) {
    return wait_until([&] { return read_file(l.stdout_to).find(s) != std::string::npos; });
  };
  ASSERT_TRUE(file_has(kDg)) << read_file(l.stdout_to);
  play(t, {text("3x"), key("BSpace"), text("7"), key("Enter")});
  ASSERT_TRUE(file_has(kDm)) << read_file(l.stdout_to);
  play(t, {text("7"), key("Home"), key("IC"), text("3"), key("Enter")});
  for (const auto& [prompt, a] : std::vector<std::pair<std::string, std::string>>{
           {kShg, "55"}, {kShm, "45"}, {kScale, "5"}, {kAnother, "n"}, {kContinue, "n"}}) {
    ASSERT_TRUE(file_has(prompt)) << read_file(l.stdout_to);
    t.type(a);
    t.keys({"Enter"});
  }
  ASSERT_EQ(wait_status(dir_), 0);
  EXPECT_EQ(read_file(l.stdout_to), kTitle + "\n" + kDg + "37\n" + kDm + "37\n" + kShg + "55\n" +
                                        kShm + "45\n" + "Eto fragment lista N-37\n" + kScale +
                                        "5\n" + "Eto fragment lista N-37-A (5km)\n" + kAnother +
                                        "n\n" + kContinue + "n\n");
  // The screen shows the typed answers, one to a row, as edited.
  const Rows rows = t.rows();
  const Rows typed = {"37", "37", "55", "45", "5", "n", "n"};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(rows[i], typed[i]) << "row " << i + 1 << "; the screen:\n" << dump(rows);
  }
}

TEST_F(TmuxRedirect, TranscriptThroughTeeOnTheSameTerminalStaysReadable) {
  // latlonom | tee: the prompts come back through the pipe while the typing
  // is drawn where the terminal's cursor stands, so every prompt line holds
  // its answer; the typed line stays on the screen, and tee's copy of it
  // follows on the next row.
  Tmux t(dir_, "sh -c " + shell_quote("\"$0\" | tee \"$1\"; exec sleep 600") + " " +
                   shell_quote(LATLONOM_PATH) + " " + shell_quote(dir_.file("log")));
  Rows expected = {kTitle};
  for (const auto& [prompt, a] : std::vector<std::pair<std::string, std::string>>{
           {kDg, "37"}, {kDm, "37"}, {kShg, "55"}, {kShm, "45"}, {kScale, "5"},
           {kAnother, "n"}}) {
    expected.push_back(prompt);
    ASSERT_TRUE(t.wait_screen(expected));
    t.type(a);
    expected.back() += a;
    ASSERT_TRUE(t.wait_screen(expected));
    t.keys({"Enter"});
    expected.push_back(a);
    if (prompt == kShm) expected.push_back("Eto fragment lista N-37");
    if (prompt == kScale) expected.push_back("Eto fragment lista N-37-A (5km)");
  }
  expected.push_back(kContinue);
  ASSERT_TRUE(t.wait_screen(expected));
  t.type("n");
  t.keys({"Enter"});
  EXPECT_TRUE(wait_until([&] { return read_file(dir_.file("log")).ends_with(kContinue + "n\n"); }));
}

TEST_F(TmuxRedirect, StdinFromFileIsShownAsTyped) {
  Launch l;
  l.stdin_from = dir_.file("answers");
  // Backspace, Tab and Esc edit as keys do; LF ends a line.
  write_file(l.stdin_from, "3x\x7f" "7\n3\t7\n99\x1b" "55\n45\n5\nn\nn\n");
  Tmux t(dir_, run_script(dir_, l));
  ASSERT_EQ(wait_status(dir_), 0);
  const Rows expected = {kTitle,
                         kDg + "37",
                         kDm + "3       7",
                         kShg + "55",
                         kShm + "45",
                         "Eto fragment lista N-37",
                         kScale + "5",
                         "Eto fragment lista N-37-A (5km)",
                         kAnother + "n",
                         kContinue + "n"};
  ASSERT_TRUE(t.wait(wrapped_after_run, "the end of the run"));
  const Rows rows = t.rows();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i], rtrim(expected[i])) << "row " << i + 1 << "; the screen:\n" << dump(rows);
  }
}

TEST_F(TmuxTerminal, SettingsGivenBackAfterEveryEnd) {
  struct Case {
    std::string name;
    std::function<void(Tmux&, const TempDir&)> end_it;
    int status;
  };
  const std::vector<Case> cases = {
      {"normal end",
       [](Tmux& t, const TempDir&) {
         for (const auto& [p, a] : std::vector<std::pair<std::string, std::string>>{
                  {kDg, "37"}, {kDm, "37"}, {kShg, "55"}, {kShm, "45"}, {kScale, "10"},
                  {kAnother, "n"}, {kContinue, "n"}}) {
           ASSERT_TRUE(answer(t, p, a));
         }
       },
       0},
      {"break",
       [](Tmux& t, const TempDir&) {
         ASSERT_TRUE(t.wait_row(kDg));
         play(t, {text("1"), key("C-c")});
         ASSERT_TRUE(t.wait_row(kHitAnyKey));
         press_key_after_wait(t);
       },
       130},
      {"run-time error",
       [](Tmux& t, const TempDir&) {
         for (const auto& [p, a] : std::vector<std::pair<std::string, std::string>>{
                  {kDg, "37"}, {kDm, "37"}, {kShg, "800"}, {kShm, "0"}}) {
           ASSERT_TRUE(answer(t, p, a));
         }
         ASSERT_TRUE(t.wait_row(kHitAnyKey));
         press_key_after_wait(t);
       },
       1},
      {"SIGTERM while a line is edited",
       [](Tmux& t, const TempDir& d) {
         ASSERT_TRUE(t.wait_row(kDg));
         t.type("12");
         ASSERT_TRUE(t.wait_row(kDg + "12"));
         const pid_t pid = program_pid(d);
         ASSERT_GT(pid, 0);
         ::kill(pid, SIGTERM);
       },
       128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Tmux t(dir, run_script(dir, {}));
    c.end_it(t, dir);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(wait_status(dir), c.status);
    const auto before = wait_file(dir, "before");
    const auto after = wait_file(dir, "after");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*after, *before) << "stty -g after the run differs from before it";
    EXPECT_TRUE(t.wait(wrapped_after_run, "a 90-character line wrapped after the run"));
  }
}

TEST_F(TmuxTerminal, SuspendAndResume) {
  // An interactive shell with job control, so that the stopped program can
  // be brought back with fg.
  Tmux t(dir_, "env PS1='$ ' sh -i");
  ASSERT_TRUE(t.wait_row("$"));
  t.type("stty -g > " + shell_quote(dir_.file("before")) + "; " +
         exec_noting_pid(dir_, LATLONOM_PATH));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_row(kDg));
  const pid_t pid = program_pid(dir_);
  ASSERT_GT(pid, 0);
  t.type("3");
  ASSERT_TRUE(t.wait_row(kDg + "3"));

  // Ctrl+Z cannot stop it while the editor is raw; SIGTSTP from outside
  // does. Stopped, it has given the terminal back to the shell.
  ::kill(pid, SIGTSTP);
  const bool stopped = wait_until([&] { return process_state(pid) == 'T'; });
  if (!stopped) {
    const std::string state(1, process_state(pid));
    const Rows rows = t.rows();
    ::kill(pid, SIGKILL);  // it would go on spinning; the program is ours
    FAIL() << "SIGTSTP did not stop the program; its state is '" << state << "'; the screen:\n"
           << dump(rows);
  }
  t.type("stty -g > " + shell_quote(dir_.file("during")) + "; printf 'w%.0s' $(seq 90); echo");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait(wrapped_after_run, "a 90-character line wrapped while stopped"));
  const auto before = wait_file(dir_, "before");
  const auto during = wait_file(dir_, "during");
  ASSERT_TRUE(before && during);
  EXPECT_EQ(*during, *before) << "stty -g while stopped differs from before the run";

  // Back in the foreground the dialogue goes on from the half-typed answer.
  t.type("fg");
  t.keys({"Enter"});
  ASSERT_TRUE(wait_until([&] { return process_state(pid) != 'T'; }));
  std::this_thread::sleep_for(200ms);
  t.type("7");
  t.keys({"Enter"});
  for (const auto& [p, a] : std::vector<std::pair<std::string, std::string>>{
           {kDm, "37"}, {kShg, "55"}, {kShm, "45"}}) {
    ASSERT_TRUE(t.wait_text(rtrim(p))) << "after fg";
    std::this_thread::sleep_for(100ms);
    t.type(a);
    t.keys({"Enter"});
  }
  // dg is 37 only if the 3 typed before the stop survived it.
  ASSERT_TRUE(t.wait_text("Eto fragment lista N-37"));
  // The answer typed after fg went onto its prompt line.
  EXPECT_TRUE(has_text(t.rows(), kDg + "37")) << dump(t.rows());
  t.type("10");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_text("Eto list N-37"));
  t.type("n");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_text(kAnother + "n"));
  t.type("n");
  t.keys({"Enter"});
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 0; })) << dump(t.rows());
  t.type("echo $? > " + shell_quote(dir_.file("status")) + "; stty -g > " +
         shell_quote(dir_.file("after")));
  t.keys({"Enter"});
  EXPECT_EQ(wait_status(dir_), 0);
  const auto after = wait_file(dir_, "after");
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before) << "stty -g after the run differs from before it";
}

// What a terminal of a given size shows of the 80x25 screen model: the
// model at the top left from 80x25 on; on a smaller terminal a window of
// the model that holds the cursor and moves as little as it can.
class View {
 public:
  View(int columns, int rows) { resize(columns, rows); }
  void resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    lines_ = std::min(rows, 25);
    width_ = std::min(columns, 80);
  }
  // The cursor has been in column 1 (a line was begun): so has the window.
  void line_begun() { left_ = 1; }
  // The pane for the model's rows (row 1 first) and cursor.
  Rows pane(const Rows& model, int line, int column) {
    const auto follow = [](int start, int size, int at, int model_size) {
      if (at < start) start = at;
      if (at > start + size - 1) start = at - size + 1;
      return std::clamp(start, 1, model_size - size + 1);
    };
    Rows m = model;
    m.resize(25);
    Rows p(static_cast<std::size_t>(rows_));
    if (rows_ >= 25 && columns_ >= 80) {
      std::copy(m.begin(), m.end(), p.begin());
      top_ = left_ = 1;
      return p;
    }
    top_ = follow(top_, lines_, line, 25);
    left_ = follow(left_, width_, std::min(column, 80), 80);
    for (int r = 0; r < lines_; ++r) {
      const std::string& row = m[static_cast<std::size_t>(top_ - 1 + r)];
      const auto from = static_cast<std::size_t>(left_ - 1);
      p[static_cast<std::size_t>(r)] =
          rtrim(from < row.size() ? row.substr(from, static_cast<std::size_t>(width_)) : "");
    }
    return p;
  }

 private:
  int columns_ = 80, rows_ = 25, lines_ = 25, width_ = 80;
  int top_ = 1, left_ = 1;
};

TEST_F(TmuxSizes, EveryStepShowsTheScreenModelThroughAResize) {
  // Six refused answers take the dialogue past line 20; the scale answer
  // is typed past column 60 and the terminal is resized before Enter. After
  // every step the whole pane is what the view of that size shows.
  struct Size {
    int columns, rows;
  };
  const std::vector<Size> sizes = {{60, 20}, {80, 24}, {80, 25}, {120, 40}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Size size = sizes[i];
    const Size other = sizes[(i + 1) % sizes.size()];
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + ", then " +
                 std::to_string(other.columns) + "x" + std::to_string(other.rows));
    TempDir dir;
    Tmux t(dir, run_script(dir, {}), size.columns, size.rows);
    View view(size.columns, size.rows);
    Rows all = {kTitle};  // every line the dialogue has written
    // The model: the last 24 lines (the print area scrolls), and the
    // cursor after the last one.
    const auto expect = [&](const std::string& what) {
      SCOPED_TRACE(what);
      const std::size_t from = all.size() > 24 ? all.size() - 24 : 0;
      const Rows model(all.begin() + static_cast<long>(from), all.end());
      const int line = static_cast<int>(model.size());
      const int column = static_cast<int>(model.back().size()) + 1;
      ASSERT_TRUE(t.wait_screen(view.pane(model, line, column)));
    };
    const auto step = [&](const std::string& prompt, const std::string& typed,
                          const Rows& after) {
      all.push_back(prompt);
      expect("the prompt " + prompt);
      t.type(typed);
      all.back() += typed;
      expect("typed " + typed);
      t.keys({"Enter"});
      view.line_begun();
      all.insert(all.end(), after.begin(), after.end());
    };
    for (int r = 0; r < 6; ++r) step(kDg, "x", {"", "Redo from start"});
    step(kDg, "37", {});
    step(kDm, "37", {});
    step(kShg, "55", {});
    step(kShm, "45", {"Eto fragment lista N-37"});
    all.push_back(kScale);
    expect("the scale prompt");
    const std::string scale = std::string("1").append(20, ' ').append("0");
    t.type(scale);
    all.back() += scale;
    expect("the long answer");
    t.resize(other.columns, other.rows);
    view.resize(other.columns, other.rows);
    expect("the resize");
    t.keys({"Enter"});
    view.line_begun();
    all.push_back("Eto list N-37");
    step(kAnother, "n", {});
    all.push_back(kContinue);
    expect("the last prompt");
    t.type("n");
    t.keys({"Enter"});
    EXPECT_EQ(wait_status(dir), 0);
    const auto before = wait_file(dir, "before");
    const auto after = wait_file(dir, "after");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*after, *before) << "stty -g after the run differs from before it";
  }
}

}  // namespace
}  // namespace nomen::e2e
