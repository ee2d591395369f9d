// How much of a `nomen sheet` batch run is the sheet library's own work:
// reads a point file into memory, then times parse_point, sheet_at and name
// over all of it, at 1:25,000 and at every scale, and prints nanoseconds per
// point. Everything nomen does beyond these (reading and splitting lines,
// writing CSV) is the rest of its time.
//
//   nomen_library POINTS_FILE
#include <nomen/sheets.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sh = nomen::sheets;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nomen_library POINTS_FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> lon, lat;
    for (std::string a, b; in >> a >> b;) {
        lon.push_back(a);
        lat.push_back(b);
    }
    if (lon.empty()) return 1;
    using Clock = std::chrono::steady_clock;
    auto ns = [&](Clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(lon.size());
    };
    std::size_t bytes = 0;  // keeps the results alive

    auto t0 = Clock::now();
    std::vector<sh::Point> points;
    points.reserve(lon.size());
    for (std::size_t i = 0; i < lon.size(); ++i) points.push_back(sh::parse_point(lon[i], lat[i]));
    auto t1 = Clock::now();
    std::vector<sh::Sheet> sheets;
    sheets.reserve(points.size());
    for (const auto& p : points) sheets.push_back(sh::sheet_at(p, sh::Scale::k25000));
    auto t2 = Clock::now();
    for (const auto& s : sheets) bytes += sh::name(s).size();
    auto t3 = Clock::now();
    for (const auto& p : points)
        for (sh::Scale s : sh::kScales) bytes += sh::name(sh::sheet_at(p, s)).size();
    auto t4 = Clock::now();

    std::printf("library, ns per point: parse_point %.0f, sheet_at 1:25,000 %.0f, name %.0f; "
                "sheet_at and name at every scale %.0f (%zu bytes of names)\n",
                ns(t1 - t0), ns(t2 - t1), ns(t3 - t2), ns(t4 - t3), bytes);
    return 0;
}
