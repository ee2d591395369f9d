// The C++ side of the Python module's benchmark: the library calls that
// nomen.names makes per point, timed here without Python. Reads a point
// file ("lon lat" a line), holds it in memory, and prints nanoseconds per
// point for: the floats' exact angles, sheet_at at 1:25,000 and the name
// appended to a buffer; the same at every scale; and from the texts
// (parse_point) at 1:25,000. Best of `runs` rounds.
//
//   python_library POINTS_FILE [RUNS]
#include <nomen/sheets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace sh = nomen::sheets;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: python_library POINTS_FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream in(argv[1]);
  std::vector<std::string> lon_text, lat_text;
  std::vector<double> lon, lat;
  for (std::string a, b; in >> a >> b;) {
    lon.push_back(std::strtod(a.c_str(), nullptr));
    lat.push_back(std::strtod(b.c_str(), nullptr));
    lon_text.push_back(std::move(a));
    lat_text.push_back(std::move(b));
  }
  if (lon.empty()) return 1;
  using Clock = std::chrono::steady_clock;
  std::size_t bytes = 0;  // keeps the work from being optimized away
  std::string name;
  auto best = [&](auto&& body) {
    double ns = 1e300;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = Clock::now();
      body();
      const auto t1 = Clock::now();
      ns = std::min(ns, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(lon.size()));
    }
    return ns;
  };
  const double floats_25k = best([&] {
    for (std::size_t i = 0; i < lon.size(); ++i) {
      const sh::Point p{sh::Angle::from_degrees(lon[i]), sh::Angle::from_degrees(lat[i])};
      name.clear();
      sh::append_name(name, sh::sheet_at(p, sh::Scale::k25000));
      bytes += name.size();
    }
  });
  const double floats_every = best([&] {
    for (std::size_t i = 0; i < lon.size(); ++i) {
      const sh::Point p{sh::Angle::from_degrees(lon[i]), sh::Angle::from_degrees(lat[i])};
      for (sh::Scale s : sh::kScales) {
        name.clear();
        try {
          sh::append_name(name, sh::sheet_at(p, s));
        } catch (const sh::Error&) {
        }
        bytes += name.size();
      }
    }
  });
  const double texts_25k = best([&] {
    for (std::size_t i = 0; i < lon.size(); ++i) {
      const sh::Point p = sh::parse_point(lon_text[i], lat_text[i]);
      name.clear();
      sh::append_name(name, sh::sheet_at(p, sh::Scale::k25000));
      bytes += name.size();
    }
  });
  std::printf("{\"floats_25k\": %.1f, \"floats_every\": %.1f, \"texts_25k\": %.1f, \"bytes\": %zu}\n", floats_25k,
              floats_every, texts_25k, bytes);
  return 0;
}
