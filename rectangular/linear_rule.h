// The rectangular program's linear rule: grid coordinates in kilometres to
// a latitude and a longitude in degrees, 110.82 km to a degree of latitude
// and 1.852·cos φ km to a minute of longitude from the zone's middle
// meridian, in the program's own Single and extended arithmetic.
//
// The entry stage (entry.cpp) runs the steps below one statement each; the
// whole rule is also a function of its own, for callers outside the program
// (nomen shows the old rule's answer beside the exact one). Both give the
// same bits, and the texts are the program's number texts:
//
//     linear_rule("7412", "6170")  -> latitude_text "55.67587",
//                                     longitude_text "37.5956", key "N-37"
//     linear_rule("7412", "abc")   -> refused: the vertical answer
//     linear_rule("7412", "90000") -> stopped: "Illegal function call"
//                                     (no row letter for 812°)
//
// This header names nothing but the standard library, so that a caller
// needs nothing else of the program's code to use it.
#pragma once

#include <string>
#include <string_view>

namespace nomen {

// The steps, in the program's order (Single is float).
// Column number: the zone (horizontal / 1000, truncated) + 30.
float linear_column(float horizontal);
// Latitude: vertical / 110.82.
float linear_latitude(float vertical);
// Minutes of longitude east of the middle meridian: the kilometres east of
// it over the length of a minute of longitude at this latitude.
float linear_offset(float horizontal, float latitude);
// Longitude: offset / 60 + (column - 31) * 6 + 3.
float linear_longitude(float offset, float column);

// What the program makes of two typed answers.
struct LinearAnswer {
  enum class Outcome {
    kAnswered,           // both answers taken, the fragment line printed
    kHorizontalRefused,  // "Redo from start" after the first answer
    kVerticalRefused,    // "Redo from start" after the second answer
    kStopped,            // a run-time error ended the run
  };
  Outcome outcome = Outcome::kAnswered;
  // The run-time error: for a refused answer the one shown before "Redo
  // from start" ("Overflow" for "1E39"; 0 when none is shown), for a stop
  // the one reported.
  int error = 0;
  // Set once the program has printed them (the latitude also when the run
  // stops after its line); the texts without the number's leading blank.
  float latitude = 0;
  float longitude = 0;
  std::string latitude_text;   // "55.67587"
  std::string longitude_text;  // "37.5956"
  std::string key;             // the fragment line's sheet: "N-37"

  bool answered() const { return outcome == Outcome::kAnswered; }
};

// The rule on the answers to the horizontal (easting, the zone in its
// thousands) and the vertical (northing) prompts, each one typed line as
// the program reads it: its first 255 characters count, read by the
// program's grammar of a number. A line holds no line end and none of the
// bytes that edit it as typed (NUL, Backspace, Tab, Esc, DEL): such a text
// is the caller's mistake and throws std::invalid_argument.
LinearAnswer linear_rule(std::string_view horizontal_line, std::string_view vertical_line);

// The message text of a run-time error number ("Illegal function call").
std::string_view linear_error_text(int error);

}  // namespace nomen
