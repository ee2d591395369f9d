#include "console/runtime.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/scripted_terminal.h"

namespace nomen {
namespace {

TEST(ErrorReport, WholeLine) {
  const Module lat{"LATLONOM", 0x1F3C};
  const Module rect{"RECTNOM", 0x1F21};
  EXPECT_EQ(error_report(5, 5, lat, 11),
            "Illegal function call in line 5 of module LATLONOM at address " + code_address(lat, 11));
  // The module field is 8 characters: one blank of padding, then " at".
  EXPECT_EQ(error_report(6, 10, rect, 9), "Overflow in line 10 of module RECTNOM  at address 1F21:006A");
  EXPECT_EQ(error_report(99, 5, lat, 0).substr(0, 26), "Unprintable error in line ");
}

TEST(ErrorReport, AddressesAreFourHexDigitsAndDistinct) {
  const Module m{"RECTNOM", 0x1F21};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < 200; ++i) {
    const std::string a = code_address(m, i);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[4], ':');
    EXPECT_EQ(a.substr(0, 4), "1F21");
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << a;
    EXPECT_TRUE(seen.insert(a).second) << a;
  }
}

}  // namespace
}  // namespace nomen

// --- whole runs on the scripted terminal ---

namespace nomen {
namespace {

const Module kModule{"TEST", 0x1F00};

// A program of one prompt, "name? ", whose answer is then printed.
int run_one_prompt(Terminal& term) {
  Text answer;
  return run_program(
      kModule,
      [&](Io& io) {
        return Statements{
            {5, [&] { answer = io.input.text("name"); }},
            {[&] { io.console.print_line("got " + answer); }},
        };
      },
      term);
}

TEST(ScriptedRun, InterruptDuringAPromptBreaksAfterTheTypedText) {
  ScriptedTerminal t("", ScriptedTerminal::at_console());
  t.keys("ab").pause(30).interrupt().pause(300).keys("x");
  EXPECT_EQ(run_one_prompt(t), kExitBreak);
  EXPECT_EQ(t.screen_line(1), "name? ab*Break*");
  EXPECT_EQ(t.screen_line(2), "Hit any key to return to system");
  EXPECT_EQ(t.cursor(), (std::pair{3, 1}));
  EXPECT_EQ(t.keys_left(), 0u) << "the key wait ended before its key";
  EXPECT_TRUE(t.restored());
}

TEST(ScriptedRun, EscAloneAfter50MillisecondsElseASequence) {
  struct Case {
    int pause_ms;  // between ESC and "[D"
    const char* answer;
  };
  // After the wait ESC is a lone Esc, which erases "12", and "[D3" is
  // typed; within it ESC [ D is Left, and 3 overwrites the 2.
  for (const Case& c : {Case{60, "[D3"}, Case{40, "13"}}) {
    SCOPED_TRACE(c.pause_ms);
    ScriptedTerminal t("", ScriptedTerminal::at_console());
    t.keys("12\x1b").pause(c.pause_ms).keys("[D3\r");
    EXPECT_EQ(run_one_prompt(t), kExitNormal);
    EXPECT_EQ(t.screen_line(2), std::string("got ") + c.answer);
  }
}

TEST(ScriptedRun, StopAndContinueRepaintAndKeepTheTypedText) {
  ScriptedTerminal t("", ScriptedTerminal::at_console());
  t.keys("3").pause(30).stop().pause(30).keys("7\r");
  EXPECT_EQ(run_one_prompt(t), kExitNormal);
  EXPECT_EQ(t.clears(), 1) << "the screen is drawn anew once, after the continue";
  EXPECT_EQ(t.screen_line(1), "name? 37");
  EXPECT_EQ(t.screen_line(2), "got 37");
}

TEST(ScriptedRun, KeyWaitDropsKeysTypedDuringItsPauseAndEndsOnTheNext) {
  // The break comes first; "abc" is typed during the key wait's pause, "x"
  // after it, "y" later still.
  ScriptedTerminal t("", ScriptedTerminal::at_console());
  t.interrupt().pause(100).keys("abc").pause(300).keys("x").pause(300).keys("y");
  EXPECT_EQ(run_one_prompt(t), kExitBreak);
  EXPECT_EQ(t.keys_left(), 1u) << "the wait must end on x, leaving only y";
}

TEST(ScriptedRun, PrinterEchoGetsEveryCharacterAndTheTypedLineWhole) {
  // Ctrl+Print Screen as a kitty key report, there before the first
  // statement's check: the prompt goes to the printer, the typed line whole
  // (once, not key by key) after Enter with its line end, then everything
  // the console writes.
  ScriptedTerminal t("", ScriptedTerminal::at_console());
  t.keys("\x1b[57361;5u").keys("ab").pause(60).keys("\r");
  EXPECT_EQ(run_one_prompt(t), kExitNormal);
  EXPECT_EQ(t.printed(), "name? ab\r\ngot ab\r\n");
  EXPECT_EQ(t.screen_line(1), "name? ab");
  EXPECT_EQ(t.screen_line(2), "got ab");
}

TEST(ScriptedRun, RedirectedLineTakenWholeEqualsKeyByKey) {
  // With the input read ahead a plain line is taken whole; byte by byte it
  // is typed key by key. Transcript and status agree, including the column
  // after the line (the printed line after it is fitted to it).
  const std::string lines[] = {
      std::string(254, 'x'), std::string(255, 'x'), std::string(256, 'x'),
      std::string(700, 'x') + "y", std::string(260, 'x') + "\bab", std::string(300, 'x') + "\x03",
      "12\b3",  "12\x1b" "34", "1\t2", std::string("1\0" "2", 3),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.size());
    const std::string input = line + "\nnext\n";
    ScriptedTerminal whole(input);
    ScriptedTerminal::Options by_byte;
    by_byte.read_ahead = false;
    ScriptedTerminal keys(input, by_byte);
    auto run = [](Terminal& term) {
      Text a, b;
      return run_program(
          kModule,
          [&](Io& io) {
            return Statements{
                {5, [&] { a = io.input.text("first"); }},
                {[&] { io.console.print_text(std::string(70, '-')); }},
                {[&] { b = io.input.text("second"); }},
                {[&] { io.console.print_line(std::to_string(a.size()) + " " + b); }},
            };
          },
          term);
    };
    EXPECT_EQ(run(whole), run(keys));
    EXPECT_EQ(whole.output_text(), keys.output_text());
  }
}

}  // namespace
}  // namespace nomen
