#include <cstdio>

#include <nomen/sheets.h>

int main() {
  using namespace nomen::sheets;
  const Sheet s = sheet_at(parse_point("37.6173", "55.7558"), Scale::k25000);
  std::printf("%s %s\n", name(s).c_str(), dms_text(bounds(s).north).c_str());
  return 0;
}
