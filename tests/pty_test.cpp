// LATLONOM on a pseudo-terminal that plays a terminal speaking the kitty
// keyboard protocol: it answers the start-up queries, sends key reports
// (CSI code ; modifiers ; text u) and reads back what the program writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dialogue.h"
#include "pty_harness.h"

namespace nomen::e2e {
namespace {

using namespace nomen::dialogue;


// What the program asks at start-up, and what it sends to switch the
// protocol on (flags 1 + 8 + 16) and off.
const std::string kAskKitty = "\x1b[?u";
const std::string kAskAttributes = "\x1b[c";
const std::string kPush = "\x1b[>25u";
const std::string kPop = "\x1b[<u";

// A kitty terminal's answers: cursor position, keyboard flags, device
// attributes.
const std::string kKittyAnswer = "\x1b[1;1R\x1b[?0u\x1b[?62c";

// Key reports with Ctrl (modifiers 5).
const std::string kCtrlNumLock = "\x1b[57360;5u";
const std::string kCtrlPause = "\x1b[57362;5u";
const std::string kCtrlPrintScreen = "\x1b[57361;5u";
const std::string kEnter = "\x1b[13u";

// Text keys as plain reports, CSI code u.
std::string keys(std::string_view text) {
  std::string s;
  for (char c : text) s += "\x1b[" + std::to_string(static_cast<unsigned char>(c)) + "u";
  return s;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

// Starts LATLONOM and answers its start-up queries with `answer`, in the
// given pieces.
std::unique_ptr<PtyProcess> start(const std::vector<std::string>& answer,
                                  const std::string& stdout_file = "") {
  auto p = std::make_unique<PtyProcess>(LATLONOM_PATH, stdout_file);
  if (!p->wait_output(kAskAttributes)) {
    ADD_FAILURE() << "the program asked nothing at start-up; it wrote: " << p->output();
    return p;
  }
  // The protocol is asked for before the device attributes, whose answer
  // tells a terminal without it.
  EXPECT_NE(p->output().find(kAskKitty), std::string::npos);
  EXPECT_LT(p->output().find(kAskKitty), p->output().find(kAskAttributes));
  for (const auto& piece : answer) {
    p->send(piece);
    p->settle(50ms);
  }
  return p;
}

// Waits until a file holds `what`.
::testing::AssertionResult file_has(const std::string& path, const std::string& what) {
  if (wait_until([&] { return read_file(path).find(what) != std::string::npos; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << what << "\" never came; the file holds:\n"
                                       << read_file(path);
}

// The key press that ends the key wait, well after its short pause (which
// drops the keys typed during it).
void press_key_after_wait(PtyProcess& p) {
  p.settle(700ms);
  p.send(keys("a"));
}

TEST(PtyKitty, StartUpSwitchesTheProtocolOnlyWhenTheTerminalHasIt) {
  struct Case {
    std::string name;
    std::vector<std::string> answer;
    bool kitty;
    std::string typed_ahead;  // a key typed while the terminal answers
  };
  const std::vector<Case> cases = {
      {"kitty, one answer", {kKittyAnswer}, true, ""},
      {"kitty, answered in pieces with a key typed among them",
       {"\x1b[1;1R", "3\x1b[?0", "u\x1b[?62;22c"}, true, "3"},
      {"device attributes only", {"\x1b[?62c"}, false, ""},
      {"cursor position and device attributes", {"\x1b[1;1R\x1b[?62;1;4c"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start(c.answer);
    ASSERT_TRUE(p->wait_visible(kDg));
    // The typed-ahead 3 is the first key of the answer, so dg is 37 (a
    // lost 3 gives dg 7 and the sheet N-32).
    p->send(std::string("37").substr(c.typed_ahead.size()) + "\r");
    for (const auto& [prompt, a] : std::vector<std::pair<std::string, std::string>>{
             {kDm, "37"}, {kShg, "55"}, {kShm, "45"}, {kScale, "10"}, {kAnother, "n"},
             {kContinue, "n"}}) {
      ASSERT_TRUE(p->wait_visible(prompt)) << visible_text(p->output());
      p->send(a + "\r");
    }
    ASSERT_EQ(p->wait_exit(), 0);
    const std::string& out = p->output();
    EXPECT_NE(visible_text(out).find("Eto list N-37"), std::string::npos) << visible_text(out);
    if (c.kitty) {
      EXPECT_EQ(count(out, kPush), 1u);
      EXPECT_GT(out.find(kPush), out.find(kAskAttributes));
      // Given back once, after everything else the program wrote.
      EXPECT_EQ(count(out, kPop), 1u);
      EXPECT_GT(out.rfind(kPop), out.rfind("Prodolzhit"));
    } else {
      EXPECT_EQ(out.find("\x1b[>"), std::string::npos) << "switched the protocol on";
      EXPECT_EQ(out.find(kPop), std::string::npos) << "popped flags it never pushed";
    }
  }
}

TEST(PtyKitty, KeyReportsEditTheAnswers) {
  // Standard output to a file, so that each answer can be read back whole.
  TempDir dir;
  const std::string out = dir.file("out");
  auto p = start({kKittyAnswer}, out);
  ASSERT_TRUE(p->wait_output(kPush));
  struct Case {
    std::string prompt;
    std::string reports;
    std::string answer;  // as the transcript shows it
  };
  const std::vector<Case> cases = {
      // 4, 7 (with its text), Home, 3 with the Num Lock bit over the 4,
      // Alt+a (refused), Enter.
      {kDg, "\x1b[52u\x1b[55;;55u\x1b[H\x1b[51;129;51u\x1b[97;3u" + kEnter, "37"},
      // Left Ctrl pressed and released (no key), keypad 3 and 7 (Num Lock
      // bit), keypad Enter.
      {kDm, "\x1b[57442;5u\x1b[57442;1:3u\x1b[57402u\x1b[57406;129u\x1b[57414u", "37"},
      // Caps Lock (no key), 4 with the Caps Lock bit, Backspace, 5 with an
      // explicit modifier field and text, 5, Enter with a modifier field.
      {kShg, "\x1b[57358;65u\x1b[52;65;52u\x1b[127u\x1b[53;1;53u\x1b[53u\x1b[13;1u", "55"},
      // 9, Esc (erases), 4, 5, Tab (six blanks to column 8), Enter.
      {kShm, "\x1b[57u\x1b[27u\x1b[52u\x1b[53u\x1b[9u" + kEnter, "45      "},
      {kScale, keys("5") + kEnter, "5"},
      // Shift pressed, then Shift+n with its text N.
      {kAnother, "\x1b[57441;2u\x1b[110;2;78u" + kEnter, "N"},
      // x, Ctrl+K (Home), n over the x, the release of n (no key), Enter.
      {kContinue, "\x1b[120u\x1b[107;5u\x1b[110u\x1b[110;1:3u" + kEnter, "n"},
  };
  std::string transcript = kTitle + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    ASSERT_TRUE(file_has(out, c.prompt));
    p->send(c.reports);
    transcript += c.prompt + c.answer + "\n";
    if (c.prompt == kShm) transcript += "Eto fragment lista N-37\n";
    if (c.prompt == kScale) transcript += "Eto fragment lista N-37-A (5km)\n";
    ASSERT_TRUE(file_has(out, c.prompt + c.answer + "\n"));
  }
  ASSERT_EQ(p->wait_exit(), 0);
  EXPECT_EQ(read_file(out), transcript);
}

TEST(PtyKitty, HoldWaitsForAKeyThatIsThenDropped) {
  TempDir dir;
  const std::string out = dir.file("out");
  auto p = start({kKittyAnswer}, out);
  ASSERT_TRUE(file_has(out, kDg));
  // Ctrl+Num Lock right after Enter: the program holds at its next
  // statement, before the next prompt.
  p->send(keys("37") + kEnter + kCtrlNumLock);
  p->settle(500ms);
  EXPECT_TRUE(p->running());
  EXPECT_EQ(read_file(out).find(kDm), std::string::npos) << "went on while held";
  // Any key ends the hold and is dropped: the answer is 37, not x37.
  p->send(keys("x"));
  ASSERT_TRUE(file_has(out, kDm));
  p->send(keys("37") + kEnter);
  ASSERT_TRUE(file_has(out, kDm + "37\n"));

  // Held while a prompt waits (Ctrl pressed first, Num Lock bit set): the
  // key typed during the hold never reaches the line.
  ASSERT_TRUE(file_has(out, kShg));
  const std::size_t mark = p->output().size();
  p->send("\x1b[57442;5u\x1b[57360;133u");
  p->settle(300ms);
  p->send(keys("9"));
  p->settle(300ms);
  EXPECT_EQ(visible_text(p->output().substr(mark)).find('9'), std::string::npos)
      << "the key that ended the hold was shown";
  p->send(keys("55") + kEnter);
  for (const auto& [prompt, a] : std::vector<std::pair<std::string, std::string>>{
           {kShm, "45"}, {kScale, "5"}, {kAnother, "n"}, {kContinue, "n"}}) {
    ASSERT_TRUE(file_has(out, prompt));
    p->send(keys(a) + kEnter);
  }
  ASSERT_EQ(p->wait_exit(), 0);
  EXPECT_EQ(read_file(out), kTitle + "\n" + kDg + "37\n" + kDm + "37\n" + kShg + "55\n" + kShm +
                                "45\n" + "Eto fragment lista N-37\n" + kScale + "5\n" +
                                "Eto fragment lista N-37-A (5km)\n" + kAnother + "n\n" +
                                kContinue + "n\n");
}

TEST(PtyKitty, CtrlPauseWhileHeldOnlyEndsTheHold) {
  auto p = start({kKittyAnswer});
  ASSERT_TRUE(p->wait_visible(kDg));
  p->send(kCtrlNumLock);
  p->settle(300ms);
  // The first Ctrl+Pause only ends the hold.
  const std::size_t mark = p->output().size();
  p->send(kCtrlPause);
  p->settle(300ms);
  EXPECT_TRUE(p->running());
  EXPECT_EQ(visible_text(p->output().substr(mark)).find("*Break*"), std::string::npos);
  // Not held now: a key is typed as usual, and the next Ctrl+Pause breaks.
  p->send(keys("4"));
  ASSERT_TRUE(p->wait_visible("4", mark)) << "a key after the hold was not shown";
  p->send(kCtrlPause);
  ASSERT_TRUE(p->wait_visible(kDg + "4*Break*\n" + kHitAnyKey)) << visible_text(p->output());
  // Ctrl+Num Lock and Ctrl+Pause do not count as the key of the key wait.
  p->settle(700ms);
  p->send(kCtrlNumLock + kCtrlPause);
  p->settle(500ms);
  EXPECT_TRUE(p->running()) << "the key wait ended on Ctrl+Num Lock or Ctrl+Pause";
  p->send(keys("a"));
  EXPECT_EQ(p->wait_exit(), 130);
  EXPECT_GT(p->output().rfind(kPop), p->output().rfind(kHitAnyKey));
}

TEST(PtyKitty, CtrlCReportBreaksAfterTheLine) {
  // With the protocol on, Ctrl+C comes as CSI 99;5u, not as a signal.
  auto p = start({kKittyAnswer});
  ASSERT_TRUE(p->wait_visible(kDg));
  p->send(keys("12") + "\x1b[D" + "\x1b[99;5u");
  ASSERT_TRUE(p->wait_visible(kDg + "12*Break*\n" + kHitAnyKey)) << visible_text(p->output());
  press_key_after_wait(*p);
  EXPECT_EQ(p->wait_exit(), 130);
}

TEST(PtyKitty, SigintDuringAPromptBreaksAfterTheTypedText) {
  // SIGINT from outside, not a key: the handler's flag is taken by the
  // statement check while the editor waits.
  auto p = start({kKittyAnswer});
  ASSERT_TRUE(p->wait_visible(kDg));
  p->send(keys("12"));
  ASSERT_TRUE(p->wait_visible(kDg + "12"));
  ::kill(p->pid(), SIGINT);
  ASSERT_TRUE(p->wait_visible(kDg + "12*Break*\n" + kHitAnyKey)) << visible_text(p->output());
  press_key_after_wait(*p);
  EXPECT_EQ(p->wait_exit(), 130);
}

TEST(PtyKitty, EveryEndGivesTheTerminalBack) {
  // A normal end, and signals that end the program while a line is edited
  // (raw mode, protocol on).
  const termios fresh = fresh_terminal_settings();
  for (const int sig : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == 0 ? "normal end" : "signal " + std::to_string(sig));
    auto p = start({kKittyAnswer});
    ASSERT_TRUE(p->wait_visible(kDg));
    p->send(keys("12"));
    ASSERT_TRUE(p->wait_visible(kDg + "12"));
    const std::size_t mark = p->output().size();
    if (sig == 0) {
      p->send(std::string("\x1b[127u\x1b[127u") + keys("37") + kEnter);
      for (const auto& [prompt, a] : std::vector<std::pair<std::string, std::string>>{
               {kDm, "37"}, {kShg, "55"}, {kShm, "45"}, {kScale, "10"}, {kAnother, "n"},
               {kContinue, "n"}}) {
        ASSERT_TRUE(p->wait_visible(prompt, mark));
        p->send(keys(a) + kEnter);
      }
    } else {
      ::kill(p->pid(), sig);
    }
    ASSERT_EQ(p->wait_exit(), sig == 0 ? 0 : 128 + sig);
    EXPECT_NE(p->output().find(kPop, mark), std::string::npos) << "the flags were not popped";
    EXPECT_TRUE(same_settings(p->settings(), fresh)) << "the terminal settings were not restored";
  }
}

TEST(PtyKitty, PrinterEchoWithoutAPrinterIsADeviceTimeout) {
  struct stat st {};
  if (::stat("/dev/lp0", &st) == 0) {
    GTEST_SKIP() << "/dev/lp0 exists here; this test needs a machine without a printer";
  }
  {
    // Pressed twice, the echo is off again: the answer is taken as usual.
    auto p = start({kKittyAnswer});
    ASSERT_TRUE(p->wait_visible(kDg));
    p->send(kCtrlPrintScreen);
    p->settle(200ms);
    p->send(kCtrlPrintScreen);
    p->settle(200ms);
    p->send(keys("37") + kEnter);
    ASSERT_TRUE(p->wait_visible(kDm)) << visible_text(p->output());
    EXPECT_EQ(visible_text(p->output()).find("Device"), std::string::npos);
  }
  auto p = start({kKittyAnswer});
  ASSERT_TRUE(p->wait_visible(kDg));
  // Ctrl+Print Screen switches the echo on; the answer's echo then fails.
  p->send(kCtrlPrintScreen);
  p->settle(200ms);
  p->send(keys("37") + kEnter);
  ASSERT_TRUE(p->wait_visible(kHitAnyKey)) << visible_text(p->output());
  const std::string shown = visible_text(p->output());
  EXPECT_TRUE(std::regex_search(
      shown, std::regex("dg\\? 37\nDevice timeout in line 5 of module LATLONOM at address "
                        "[0-9A-F]{4}:[0-9A-F]{4}\n\nHit any key to return to system")))
      << shown;
  press_key_after_wait(*p);
  EXPECT_EQ(p->wait_exit(), 1);
}

}  // namespace
}  // namespace nomen::e2e
