#include "rectangular/linear_rule.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/scripted_terminal.h"
#include "rectangular/rectnom.h"

namespace nomen {
namespace {

using Outcome = LinearAnswer::Outcome;

TEST(LinearRule, GivesTheProgramsDigitsAndKey) {
  struct Case {
    const char *h, *v, *lat, *lon, *key;
  };
  // The program's worked example, a point on a middle meridian, one 200 km
  // west of it, one south of the equator (row index -2: the code before
  // "A"), and answers in the program's own
  // grammar (blanks inside, an exponent, a suffix).
  for (const Case& c : {Case{"7412", "6170", "55.67587", "37.5956", "N-37"},
                        Case{"7500", "5541", "50", "39", "M-37"},
                        Case{"4300", "4500", "40.60639", "18.62931", "K-34"},
                        Case{"7500", "-1000", "-9.023642", "39", "?-37"},
                        Case{" 74 12 ", "6.17E3", "55.67587", "37.5956", "N-37"},
                        Case{"7412!", "6170#", "55.67587", "37.5956", "N-37"}}) {
    const LinearAnswer r = linear_rule(c.h, c.v);
    ASSERT_TRUE(r.answered()) << c.h << " " << c.v;
    EXPECT_EQ(r.latitude_text, c.lat) << c.h << " " << c.v;
    EXPECT_EQ(r.longitude_text, c.lon) << c.h << " " << c.v;
    EXPECT_EQ(r.key, c.key) << c.h << " " << c.v;
  }
}

TEST(LinearRule, RefusalsAndStopsAreValues) {
  struct Case {
    const char *h, *v;
    Outcome outcome;
    int error;
  };
  for (const Case& c : {
           Case{"abc", "6170", Outcome::kHorizontalRefused, 0},
           Case{"7412", "61,70", Outcome::kVerticalRefused, 0},
           Case{"1E39", "6170", Outcome::kHorizontalRefused, 6},      // Overflow
           Case{"7412", "40000%", Outcome::kVerticalRefused, 13},     // Type mismatch
           Case{"7412", "90000", Outcome::kStopped, 5},               // no row letter: Illegal function call
           Case{"7412", "1E38", Outcome::kStopped, 6},                // the row index overflows
       }) {
    const LinearAnswer r = linear_rule(c.h, c.v);
    EXPECT_EQ(r.outcome, c.outcome) << c.h << " " << c.v;
    EXPECT_EQ(r.error, c.error) << c.h << " " << c.v;
    EXPECT_TRUE(r.key.empty() && r.longitude_text.empty()) << c.h << " " << c.v;
  }
  // A stop after the latitude's line keeps the latitude the program printed.
  EXPECT_EQ(linear_rule("7412", "90000").latitude_text, "812.1277");
  EXPECT_EQ(linear_error_text(5), "Illegal function call");
}

TEST(LinearRule, ReadsALineAsTheProgramDoes) {
  // Only the first 255 characters of a line count.
  EXPECT_EQ(linear_rule("7412", "6170" + std::string(251, ' ') + "x").latitude_text, "55.67587");
  EXPECT_EQ(linear_rule("7412", "6170" + std::string(250, ' ') + "x").outcome, Outcome::kVerticalRefused);
  // Bytes the line editor would apply are not a line's.
  EXPECT_THROW(linear_rule("74\b12", "6170"), std::invalid_argument);
  EXPECT_THROW(linear_rule("7412", "6170\n"), std::invalid_argument);
  // A byte of the upper half is an ordinary character: it ends the number.
  EXPECT_EQ(linear_rule("7412\xb0", "6170").outcome, Outcome::kHorizontalRefused);
}

// The function and the program agree: the same answers typed into the
// program give the latitude and longitude lines and the fragment line of
// the function's texts, or the refusal or the stop it reports.
TEST(LinearRule, AgreesWithTheProgram) {
  const char* answers[][2] = {{"7412", "6170"},   {"7500", "5541"}, {"31234.5", "-7777.25"},
                              {"1E39", "6170"},   {"7412", "61,70"}, {"7412", "90000"},
                              {"999999", "0.001"}, {"-3500", "9999"}, {"7412", "1E38"},
                              {"7500", "-1000"}, {"7412", "40000%"}};
  for (const auto& [h, v] : answers) {
    ScriptedTerminal term(std::string(h) + "\n" + v + "\n0\nn\nn\n");
    const int status = run_rectnom(term);
    const std::string& out = term.output_text();
    const LinearAnswer r = linear_rule(h, v);
    switch (r.outcome) {
      case Outcome::kAnswered:
        EXPECT_EQ(status, 0) << h << " " << v;
        EXPECT_NE(out.find("Shirota v gradusah = " + std::string(r.latitude < 0 ? "" : " ") + r.latitude_text + " \n"),
                  std::string::npos) << out;
        EXPECT_NE(out.find("Dolgota v gradusah = " + std::string(r.longitude < 0 ? "" : " ") + r.longitude_text + " \n"),
                  std::string::npos) << out;
        EXPECT_NE(out.find("Eto fragment lista " + r.key + "\n"), std::string::npos) << out;
        break;
      case Outcome::kHorizontalRefused:
      case Outcome::kVerticalRefused: {
        const std::string refusal =
            (r.error ? std::string(linear_error_text(r.error)) + "\n" : std::string()) + "Redo from start\n";
        const std::string prompt = r.outcome == Outcome::kHorizontalRefused ? "gorizontal'nuju" : "vertikal'nuju";
        const std::size_t at = out.find(prompt);
        ASSERT_NE(at, std::string::npos) << out;
        // The typed line, an empty line, then the refusal.
        EXPECT_EQ(out.find(refusal, at), out.find('\n', at) + 2) << out;
        break;
      }
      case Outcome::kStopped:
        EXPECT_EQ(status, 1) << h << " " << v;
        EXPECT_NE(out.find(std::string(linear_error_text(r.error)) + " in line 5 of module RECTNOM"),
                  std::string::npos) << out;
        break;
    }
  }
}

}  // namespace
}  // namespace nomen
