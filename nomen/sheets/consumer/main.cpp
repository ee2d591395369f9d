#include <cstdio>

#include <nomen/sheets.h>

int main() {
  using namespace nomen::sheets;
  const Sheet s = sheet_at(parse_point("37.6173", "55.7558"), Scale::k25000);
  std::printf("%s %s\n", name(s).c_str(), dms_text(bounds(s).north).c_str());
  // A sheet made from its grid cell, and the errors' common base.
  if (name(Sheet::of_cell(Scale::k1000000, 13, 36)) != "N-37") return 1;
  try {
    parse_name("N-37-145");
    return 1;
  } catch (const nomen::Error&) {
  }
  return 0;
}
