// Both programs with standard input and output redirected: every line of
// the transcript is compared whole. They run in-process on the scripted
// terminal; what needs a process of its own (the environment, standard
// output on a device, standard error) runs the program as built.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/scripted_terminal.h"
#include "dialogue.h"
#include "geographic/latlonom.h"
#include "process.h"
#include "rectangular/rectnom.h"

namespace nomen {
namespace {

using namespace nomen::dialogue;
using e2e::RunResult;

RunResult in_process(int (*program)(Terminal&), const std::string& input) {
  ScriptedTerminal term(input);
  const int status = program(term);
  return {term.output_text(), "", status};
}
RunResult latlonom(const std::string& input) { return in_process(run_latlonom, input); }
RunResult rectnom(const std::string& input) { return in_process(run_rectnom, input); }

std::string lines(const std::vector<std::string>& ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\n";
  return s;
}

// The entry dialogue of LATLONOM for four answers, up to the fragment line.
std::vector<std::string> geo_entry(const std::string& dg, const std::string& dm,
                                   const std::string& shg, const std::string& shm) {
  return {kTitle, kDg + dg, kDm + dm, kShg + shg, kShm + shm};
}

std::vector<std::string> rect_entry(const std::string& x, const std::string& y) {
  return {kRectTitle, "", kX + x, kY + y};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The scale loop ended at once: scale 10, then no and no.
std::vector<std::string> end_with(const std::string& key) {
  return {kScale + "10", "Eto list " + key, kAnother + "n", kContinue + "n"};
}

TEST(LatlonomTranscript, ScaleDialogue) {
  const auto r = latlonom("37\n37\n55\n45\n5\nY\n7\ny\n10\nyes\nn\n");
  EXPECT_EQ(r.out, lines(geo_entry("37", "37", "55", "45") +
                         std::vector<std::string>{
                             "Eto fragment lista N-37",
                             kScale + "5",
                             "Eto fragment lista N-37-A (5km)",
                             kAnother + "Y",
                             kScale + "7",  // an unlisted value writes nothing
                             kAnother + "y",
                             kScale + "10",
                             "Eto list N-37",
                             kAnother + "yes",  // "yes" is no
                             kContinue + "n",
                         }));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(LatlonomTranscript, AnotherPassStartsWithTheTitle) {
  const auto r = latlonom("37\n37\n55\n45\n10\nn\nY\n30\n0\n50\n30\n10\nn\nn\n");
  EXPECT_EQ(r.out, lines(geo_entry("37", "37", "55", "45") +
                         std::vector<std::string>{"Eto fragment lista N-37", kScale + "10",
                                                  "Eto list N-37", kAnother + "n", kContinue + "Y"} +
                         geo_entry("30", "0", "50", "30") +
                         std::vector<std::string>{"Eto fragment lista M-36"} + end_with("M-36")));
  EXPECT_EQ(r.status, 0);
}

TEST(LatlonomTranscript, EntryCases) {
  struct Case {
    std::vector<std::string> answers;  // dg, dm, shg, shm
    std::string key;
  };
  const Case cases[] = {
      {{"37", "37", "55", "45"}, "N-37"},
      {{"30", "0", "50", "30"}, "M-36"},       // a column boundary belongs to the east
      {{"36", "97", "55", "45"}, "N-37"},      // minutes carry into the degrees
      {{"5", "59.99999", "0", "0"}, "A-32"},   // rounds to exactly 6 before the division
      {{"-37", "30", "0", "0"}, "A-25"},       // minutes are added: -36.5
      {{"-3", "0", "0", "0"}, "A-31"},         // -6 < L < 0 shares column 31
      {{"-37", "30", "-10", "0"}, "?-25"},     // south of the equator
      {{"0", "0", "104", "0"}, "[-31"},        // past Z
      {{"0", "0", "0", "0"}, "A-31"},
      {{"", "", "", ""}, "A-31"},              // empty answers read as 0
      {{"180", "0", "-4", "0"}, "@-61"},
  };
  for (const Case& c : cases) {
    const auto& a = c.answers;
    const auto r = latlonom(a[0] + "\n" + a[1] + "\n" + a[2] + "\n" + a[3] +
                                                  "\n10\nn\nn\n");
    EXPECT_EQ(r.out, lines(geo_entry(a[0], a[1], a[2], a[3]) +
                           std::vector<std::string>{"Eto fragment lista " + c.key} +
                           end_with(c.key)))
        << a[0] << " " << a[1] << " " << a[2] << " " << a[3];
    EXPECT_EQ(r.status, 0);
  }
}

TEST(LatlonomTranscript, RefusedAnswersAreAskedAgain) {
  const auto r = latlonom("55,5\n37\n1E39\n37\n55\n45\n10\nn\nn\n");
  EXPECT_EQ(r.out, lines(std::vector<std::string>{kTitle, kDg + "55,5", "", "Redo from start",
                                                  kDg + "37", kDm + "1E39", "", "Overflow",
                                                  "Redo from start", kDm + "37", kShg + "55",
                                                  kShm + "45", "Eto fragment lista N-37"} +
                         end_with("N-37")));
}

TEST(LatlonomTranscript, LineEndsOfRedirectedInput) {
  // LF, CR and CR LF each end one line; the last line may not lack its end.
  const auto r = latlonom("37\r37\r\n55\n45\r\n10\rn\nn\r");
  EXPECT_EQ(r.out, lines(geo_entry("37", "37", "55", "45") +
                         std::vector<std::string>{"Eto fragment lista N-37"} + end_with("N-37")));
  EXPECT_EQ(r.status, 0);
}

// An error report: the line break before it, the report line, the line
// break after it, and nothing more.
void expect_report(const std::string& out, const std::string& before, const std::string& message,
                   int label, const std::string& module) {
  ASSERT_EQ(out.substr(0, before.size()), before);
  const std::string tail = out.substr(before.size());
  const std::regex report("\n" + message + " in line " + std::to_string(label) + " of module " +
                          module + " at address [0-9A-F]{4}:[0-9A-F]{4}\n");
  EXPECT_TRUE(std::regex_match(tail, report)) << "got: " << tail;
}

std::string address_of(const std::string& out) {
  return out.substr(out.size() - 10, 9);
}

TEST(LatlonomErrors, ReportsAndStatus) {
  // No row letter for 800 degrees: the fragment line is not printed.
  auto r = latlonom("0\n0\n800\n0\n");
  expect_report(r.out, lines(geo_entry("0", "0", "800", "0")), "Illegal function call", 5,
                "LATLONOM");
  EXPECT_EQ(r.status, 1);
  const std::string row_letter_address = address_of(r.out);

  r = latlonom("0\n0\n130812\n0\n");
  expect_report(r.out, lines(geo_entry("0", "0", "130812", "0")), "Overflow", 5, "LATLONOM");
  EXPECT_EQ(address_of(r.out), row_letter_address) << "the same statement fails";

  // A longitude too large for a Single when it is stored.
  r = latlonom("3.4E38\n3E38\n0\n0\n");
  expect_report(r.out, lines(geo_entry("3.4E38", "3E38", "0", "0")), "Overflow", 5, "LATLONOM");
  EXPECT_NE(address_of(r.out), row_letter_address) << "another statement, another address";
  EXPECT_EQ(r.status, 1);
}

TEST(LatlonomErrors, InputPastEndOfFile) {
  // At a coordinate prompt: line 5.
  auto r = latlonom("37\n37\n");
  expect_report(r.out,
                lines({kTitle, kDg + "37", kDm + "37"}) + kShg,
                "Input past end of file", 5, "LATLONOM");
  EXPECT_EQ(r.status, 1);
  // A last line without its line end is the end of input too.
  r = latlonom("37\n37\n55\n45");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Input past end of file in line 5 of module LATLONOM"), std::string::npos);
  // At the scale prompt and the questions, after several scales and passes:
  // line 10.
  for (const std::string input : {"37\n37\n55\n45\n", "37\n37\n55\n45\n5\n",
                                  "37\n37\n55\n45\n5\nY\n2\nn\n",
                                  "37\n37\n55\n45\n5\nn\ny\n1\n2\n3\n4\n1\ny\n"}) {
    r = latlonom(input);
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_NE(r.out.find("\nInput past end of file in line 10 of module LATLONOM at address "),
              std::string::npos)
        << input << r.out;
  }
}

TEST(LatlonomOutput, AFailedWriteIsNotASuccess) {
  // /dev/full refuses every write.
  e2e::RunOptions o;
  o.input = "37\n37\n55\n45\n10\nn\nn\n";
  o.out_path = "/dev/full";
  const auto r = e2e::run_process({LATLONOM_PATH}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "LATLONOM: cannot write to standard output: No space left on device\n");
}

TEST(LatlonomStartUp, No87IsWrittenFirst) {
  e2e::RunOptions o;
  o.input = "\n\n\n\n10\nn\nn\n";
  o.env = {"NO87=  no coprocessor"};
  auto r = e2e::run_process({LATLONOM_PATH}, o);
  EXPECT_EQ(r.out.substr(0, 16), "no coprocessor\nP");
  o.env = {"NO87=   "};
  r = e2e::run_process({LATLONOM_PATH}, o);
  EXPECT_EQ(r.out.substr(0, 10), "Programma ") << "a blank value writes nothing";
}

TEST(RectnomTranscript, WorkedExamples) {
  struct Case {
    std::string x, y;
    std::vector<std::string> lines;  // latitude, longitude and fragment lines
    std::string key;
  };
  const Case cases[] = {
      {"7412", "6170",
       {"Shirota v gradusah =  55.67587 ", "Dolgota v gradusah =  37.5956 ",
        "Eto fragment lista N-37"},
       "N-37"},
      {"7500", "5541",
       {"Shirota v gradusah =  50 ", "Dolgota v gradusah =  39 ", "Eto fragment lista M-37"},
       "M-37"},
      {"4300", "4500",
       {"Shirota v gradusah =  40.60639 ", "Dolgota v gradusah =  18.62931 ",
        "Eto fragment lista K-34"},
       "K-34"},
      {"500", "0",
       {"Shirota v gradusah =  0 ", "Dolgota v gradusah = -3 ", "Eto fragment lista A-30"},
       "A-30"},
      {"", "",
       {"Shirota v gradusah =  0 ", "Dolgota v gradusah = -7.49964 ", "Eto fragment lista A-30"},
       "A-30"},
      {"-500", "100",
       {"Shirota v gradusah =  .9023642 ", "Dolgota v gradusah = -12.0004 ",
        "Eto fragment lista A-30"},
       "A-30"},
      {"7412", "10000",
       {"Shirota v gradusah =  90.23642 ", "Dolgota v gradusah =  233.1097 ",
        "Eto fragment lista W-37"},
       "W-37"},
  };
  for (const Case& c : cases) {
    const auto r = rectnom(c.x + "\n" + c.y + "\n10\nn\nn\n");
    EXPECT_EQ(r.out, lines(rect_entry(c.x, c.y) + c.lines + end_with(c.key))) << c.x << "/" << c.y;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(RectnomTranscript, SameScaleDialogueAsLatlonom) {
  // 55.75 degrees of latitude is 6178.215 km; the longitude differs, the
  // key and the 5 km sheet agree.
  const auto r = rectnom("7412\n6170\n5\nY\n7\ny\n0.25\nn\nn\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(kScale + "5\nEto fragment lista N-37-A (5km)\n" + kAnother + "Y\n" +
                       kScale + "7\n" + kAnother + "y\n" + kScale + "0.25\nEto fragment lista N-37-"),
            std::string::npos)
      << r.out;
}

TEST(RectnomTranscript, NearTheRightAngleTheLongitudeGrowsLarge) {
  // The cosine nearly vanishes near 9974.09 km; the longitude grows to
  // millions of degrees, in the exponent form from eight digits on, and no
  // error is raised. The two values were worked out apart from the program
  // in the machine's 80-bit arithmetic: the latitude 9974.09375 / 110.82 as
  // a Single is 90.0026474, times 3.1415 / 180 it is 1.5707962025747797775
  // radians, whose cosine is 1.2422E-07. At 7412 the 7412 - 7000 - 500 km
  // over cos * 1.852 km make -382516128 minutes as a Single, and
  // / 60 + (37 - 31) * 6 + 3 gives -6375230 degrees; at 7999 the 499 km
  // make 2.16904038E+09 minutes and 36150712 degrees, 3.615071E+07 in
  // seven digits.
  auto r = rectnom("7412\n9974.09375\n10\nn\nn\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Shirota v gradusah =  90.00265 \nDolgota v gradusah = -6375230 \n"),
            std::string::npos)
      << r.out;
  r = rectnom("7999\n9974.09375\n10\nn\nn\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dolgota v gradusah =  3.615071E+07 \n"), std::string::npos) << r.out;
}

TEST(RectnomErrors, NoRowLetterAfterTheLatitudeLine) {
  const auto r = rectnom("7412\n84666.4765625\n");
  expect_report(r.out, lines(rect_entry("7412", "84666.4765625") +
                             std::vector<std::string>{"Shirota v gradusah =  764 "}),
                "Illegal function call", 5, "RECTNOM ");
  EXPECT_EQ(r.status, 1);
  const auto below = rectnom("7412\n84666.47\n10\nn\nn\n");
  EXPECT_EQ(below.status, 0) << "just below the threshold the row letter exists";
}

TEST(RectnomErrors, InputPastEndAtTheScalePrompt) {
  const auto r = rectnom("7412\n6170\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(kScale + "\nInput past end of file in line 10 of module RECTNOM  at address "),
            std::string::npos)
      << r.out;
}

TEST(LatlonomAtTheConsole, BreakAtAPrompt) {
  ScriptedTerminal t("", ScriptedTerminal::at_console());
  t.pause(50).keys("37").pause(50).interrupt().pause(300).keys("x");
  EXPECT_EQ(run_latlonom(t), 130);
  EXPECT_EQ(t.screen_line(1), kTitle);
  EXPECT_EQ(t.screen_line(2), kDg + "37*Break*");
  EXPECT_EQ(t.screen_line(3), kHitAnyKey);
}

// A terminal of `size` (rows, columns) for both standard input and output,
// on which, whenever a key is awaited below 80x25, every cell of the
// terminal is checked to be the model's cell under the window; `checks`
// counts the waits so checked.
struct WindowCheckedConsole {
  explicit WindowCheckedConsole(std::pair<int, int> size) : t("", options(size)) {
    t.on_key_wait([this] {
      const auto [rows, columns] = t.size();
      if (rows >= 25 && columns >= 80) return;  // the model itself, at the top left
      const auto [top, left] = t.window_origin();
      for (int r = 1; r <= t.window().lines(); ++r) {
        std::string want = t.screen_line(top + r - 1) + std::string(80, ' ');
        want = want.substr(static_cast<std::size_t>(left - 1),
                           static_cast<std::size_t>(t.window().columns()));
        want.erase(want.find_last_not_of(' ') + 1);
        ASSERT_EQ(t.terminal_row(r), want) << "row " << r << " of " << columns << "x" << rows;
      }
      ++checks;
    });
  }
  WindowCheckedConsole(const WindowCheckedConsole&) = delete;  // the check holds `this`
  WindowCheckedConsole& operator=(const WindowCheckedConsole&) = delete;

  static ScriptedTerminal::Options options(std::pair<int, int> size) {
    ScriptedTerminal::Options o = ScriptedTerminal::at_console();
    o.size = size;
    return o;
  }

  ScriptedTerminal t;
  int checks = 0;
};

TEST(LatlonomAtTheConsole, SmallerTerminalShowsAWindowOfTheScreenThroughResizes) {
  // 60x20, then 40x10 while an answer longer than the window is typed,
  // then 80x24 and 120x40 at later prompts; refused answers take the
  // dialogue past the bottom.
  WindowCheckedConsole console({20, 60});
  ScriptedTerminal& t = console.t;
  t.pause(50);
  for (int i = 0; i < 8; ++i) t.keys("x\r").pause(50);
  t.keys("37\r").pause(50).keys("37").pause(50).resize(10, 40).pause(50);
  t.keys(std::string(40, ' ') + "\r").pause(50).resize(24, 80).pause(50);
  t.keys("55\r").pause(50).keys("45\r").pause(50).keys("10\r").pause(50);
  t.resize(40, 120).pause(50).keys("n\r").pause(50).resize(20, 60).pause(50).keys("n\r");
  EXPECT_EQ(run_latlonom(t), 0);
  EXPECT_GT(console.checks, 20);
  EXPECT_EQ(t.screen_line(23), kContinue + "n");
}

TEST(LatlonomAtTheConsole, ResizeInTheKeyWaitDrawsTheWindowAgain) {
  WindowCheckedConsole console({24, 80});
  ScriptedTerminal& t = console.t;
  t.pause(50).keys(std::string(60, '1')).pause(50).interrupt().pause(300);
  t.resize(10, 40).pause(50).keys("x");
  EXPECT_EQ(run_latlonom(t), 130);
  EXPECT_EQ(t.screen_line(4), kHitAnyKey);
  // The key wait's text is on the terminal after the resize, and the
  // window follows the cursor at the end of it.
  EXPECT_EQ(t.size(), (std::pair{10, 40}));
  EXPECT_EQ(t.terminal_row(4), kHitAnyKey.substr(0, 31));
  EXPECT_GT(console.checks, 3);
}

}  // namespace
}  // namespace nomen
