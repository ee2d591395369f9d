/*
 * Feeds scripted answers to PromptedInput and compares both the returned values and the screen
 * rows. ScriptedLines echoes each answer through the same Console that shows the prompts, so the
 * rows look as they would after real typing.
 */
#include "console/prompted_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace nomen {
namespace {

// Typed lines shown on the screen as if typed, each ended by Enter.
struct ScriptedLines : LineReader {
  Console& console;
  std::deque<std::string> lines;
  ScriptedLines(Console& c, std::deque<std::string> l) : console(c), lines(std::move(l)) {}
  std::string line;
  std::string_view read_line() override {
    // The text is copied out before pop_front() destroys it, which keeps the returned view good
    // until the next read. A script needs a line for every prompt, refused ones included, since
    // front() on an empty deque is undefined.
    line = lines.front();
    lines.pop_front();
    console.write(line);
    console.line_end();
    return line;
  }
};

TEST(PromptedInput, RefusalShowsRedoFromStart) {
  Screen screen(nullptr);
  Console c(screen);
  ScriptedLines typed(c, {"55,5", "1E39", "40000%", "12"});
  PromptedInput input(c, typed);
  EXPECT_EQ(input.single("vvedi gorizontal'nuju koordinatu"), 12.0f);
  const char* expected[] = {
      "vvedi gorizontal'nuju koordinatu? 55,5",
      "",
      "Redo from start",
      "vvedi gorizontal'nuju koordinatu? 1E39",
      "",
      "Overflow",
      "Redo from start",
      "vvedi gorizontal'nuju koordinatu? 40000%",
      "",
      "Type mismatch",
      "Redo from start",
      "vvedi gorizontal'nuju koordinatu? 12",
  };
  for (int i = 0; i < 12; ++i) EXPECT_EQ(screen.row_trimmed(i + 1), expected[i]) << i;
  EXPECT_EQ(screen.line(), 13);
  EXPECT_EQ(screen.column(), 1);
}

TEST(PromptedInput, PromptShowsQuestionMarkAndBlank) {
  Screen screen(nullptr);
  Console c(screen);
  c.write(std::string(70, '.'));  // no line-fit rule: the prompt wraps
  ScriptedLines typed(c, {""});
  PromptedInput input(c, typed);
  EXPECT_EQ(input.text("Posmotret' drugoj mashtab Y/N"), "");
  // 70 dots and the 10 characters of "Posmotret'" fill the 80 columns exactly.
  EXPECT_EQ(screen.row(1), std::string(70, '.') + "Posmotret'");
  EXPECT_EQ(screen.row_trimmed(2), " drugoj mashtab Y/N?");
  // row_trimmed() drops the blank after the question mark, so the untrimmed row is needed to check
  // it.
  EXPECT_EQ(screen.row(2).substr(0, 21), " drugoj mashtab Y/N? ");
}

TEST(PromptedInput, TextAnswers) {
  Screen screen(nullptr);
  Console c(screen);
  ScriptedLines typed(c, {"y,n", " y ", "\"Y\"", "yes"});
  PromptedInput input(c, typed);
  // This one call uses up two scripted lines, so four lines serve three calls.
  EXPECT_EQ(input.text("q"), "y");  // "y,n" was refused first
  EXPECT_EQ(input.text("q"), "Y");
  EXPECT_EQ(input.text("q"), "yes");
  EXPECT_EQ(screen.row_trimmed(2), "");
  EXPECT_EQ(screen.row_trimmed(3), "Redo from start");
}

}  // namespace
}  // namespace nomen
