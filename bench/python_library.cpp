// The C++ side of the Python module's benchmark: the library calls that
// nomen.names makes per point, timed here without Python. Reads a point
// file ("lon lat" a line), holds it in memory, and prints nanoseconds per
// point for: the floats' exact angles, sheet_at at 1:25,000 and the name
// appended to a buffer; the same at every scale; and from the texts
// (parse_point) at 1:25,000. Best of `runs` rounds. Each of the three
// also as "_keep": the names kept, each one's UTF-8 bytes copied into its
// own slot of one buffer made before the rounds and reused by each, the
// rest of the slot cleared; a slot has as many bytes as the module's
// fixed-width arrays give a name (four a character of the longest name of
// the scale), so that the same amount of warm memory is written.
//
//   python_library POINTS_FILE [RUNS]
#include <nomen/sheets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // The point's name at the scale in `name`, empty where the library
  // names no sheet there.
  auto name_at = [&](const sh::Point& p, sh::Scale s) {
    name.clear();
    try {
      sh::append_name(name, sh::sheet_at(p, s));
    } catch (const sh::Error&) {
    }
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
        name_at(p, s);
        bytes += name.size();
      }
    }
  });
  // The slots' bytes, scale by scale, and the buffers they live in.
  const std::size_t n = lon.size();
  std::vector<std::size_t> slot(sh::kScales.size(), 4);
  auto chars = [](const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const sh::Point p{sh::Angle::from_degrees(lon[i]), sh::Angle::from_degrees(lat[i])};
    for (std::size_t j = 0; j < sh::kScales.size(); ++j) {
      name_at(p, sh::kScales[j]);
      slot[j] = std::max(slot[j], 4 * chars(name));
    }
  }
  std::size_t k25 = 0;
  while (sh::kScales[k25] != sh::Scale::k25000) ++k25;
  // The exact decimals may name another sheet than their nearest floats.
  for (std::size_t i = 0; i < n; ++i) {
    name.clear();
    sh::append_name(name, sh::sheet_at(sh::parse_point(lon_text[i], lat_text[i]), sh::Scale::k25000));
    slot[k25] = std::max(slot[k25], 4 * chars(name));
  }
  std::vector<std::vector<char>> kept(sh::kScales.size());
  for (std::size_t j = 0; j < kept.size(); ++j) kept[j].assign(n * slot[j], 0);
  auto keep = [&](std::size_t j, std::size_t i) {
    char* to = kept[j].data() + i * slot[j];
    std::memcpy(to, name.data(), name.size());
    std::memset(to + name.size(), 0, slot[j] - name.size());
  };
  const double floats_25k_keep = best([&] {
    for (std::size_t i = 0; i < n; ++i) {
      const sh::Point p{sh::Angle::from_degrees(lon[i]), sh::Angle::from_degrees(lat[i])};
      name.clear();
      sh::append_name(name, sh::sheet_at(p, sh::Scale::k25000));
      keep(k25, i);
    }
  });
  const double floats_every_keep = best([&] {
    for (std::size_t i = 0; i < n; ++i) {
      const sh::Point p{sh::Angle::from_degrees(lon[i]), sh::Angle::from_degrees(lat[i])};
      for (std::size_t j = 0; j < sh::kScales.size(); ++j) {
        name_at(p, sh::kScales[j]);
        keep(j, i);
      }
    }
  });
  const double texts_25k_keep = best([&] {
    for (std::size_t i = 0; i < n; ++i) {
      const sh::Point p = sh::parse_point(lon_text[i], lat_text[i]);
      name.clear();
      sh::append_name(name, sh::sheet_at(p, sh::Scale::k25000));
      keep(k25, i);
    }
  });
  for (const auto& b : kept) bytes += static_cast<std::size_t>(std::count(b.begin(), b.end(), '-'));
  const double texts_25k = best([&] {
    for (std::size_t i = 0; i < lon.size(); ++i) {
      const sh::Point p = sh::parse_point(lon_text[i], lat_text[i]);
      name.clear();
      sh::append_name(name, sh::sheet_at(p, sh::Scale::k25000));
      bytes += name.size();
    }
  });
  std::printf(
      "{\"floats_25k\": %.1f, \"floats_every\": %.1f, \"texts_25k\": %.1f, \"floats_25k_keep\": %.1f, "
      "\"floats_every_keep\": %.1f, \"texts_25k_keep\": %.1f, \"bytes\": %zu}\n",
      floats_25k, floats_every, texts_25k, floats_25k_keep, floats_every_keep, texts_25k_keep, bytes);
  return 0;
}
