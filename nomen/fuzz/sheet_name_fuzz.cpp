// libFuzzer harness for the readers of sheet names and coordinates. The
// input bytes go to parse_name under every spelling hint and to
// parse_angle for both axes, which must throw nothing but
// nomen::sheets::Error and keep to their contract:
//   - a sheet read is a valid sheet: its outline's centre maps back to it,
//     and its name in the default spelling reads back as the sheet;
//   - an angle read lies within ±90° (latitude) or ±180° (longitude), has
//     a sheet at 1:1,000,000, and its DMS text reads back as the angle when
//     its seconds end within 12 decimals.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nomen/sheets.h"
#include "sheets/exact.h"

namespace {

using namespace nomen::sheets;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

void check_name(const std::string& text, const Spelling* hint) {
  Sheet s;
  try {
    s = hint ? parse_name(text, *hint) : parse_name(text);
  } catch (const Error&) {
    return;
  } catch (...) {
    fail("parse_name threw something else", text);
  }
  try {
    if (!(sheet_at(centre(s), s.scale()) == s)) fail("centre maps elsewhere", text);
    if (!(parse_name(name(s)) == s)) fail("name does not read back", text);
  } catch (const Error& e) {
    fail(e.what(), text);
  }
}

void check_angle(const std::string& text, Axis axis) {
  Angle a;
  try {
    a = parse_angle(text, axis);
  } catch (const Error&) {
    return;
  } catch (...) {
    fail("parse_angle threw something else", text);
  }
  const std::int64_t limit = (axis == Axis::kLatitude ? 90 : 180) * Angle::kUnitsPerDegree;
  if (a < Angle::from_units(-limit) || a > Angle::from_units(limit)) fail("angle out of range", text);
  try {
    const Point p = axis == Axis::kLatitude ? Point{Angle(), a} : Point{a, Angle()};
    sheet_at(p, Scale::k1000000);
    const std::string dms = dms_text(a);
    if (Int128{500000000000} % AngleAccess::parts(a).den == 0 && !(parse_angle(dms, axis) == a)) {
      fail("DMS text does not read back", text);
    }
    decimal_text(a, 12);
  } catch (const Error& e) {
    fail(e.what(), text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_name(text, nullptr);
  for (Spelling hint : {Spelling::kCyrillic, Spelling::kLatin, Spelling::kOldPrograms}) check_name(text, &hint);
  check_angle(text, Axis::kLatitude);
  check_angle(text, Axis::kLongitude);
  return 0;
}
