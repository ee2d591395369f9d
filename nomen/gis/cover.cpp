// The cover of a shape: every sheet of a scale that shares more than a
// boundary with it (Rule::kOverlap), or every sheet whose closed outline
// meets it (Rule::kTouching), found row by row of the scale's grid from the
// north.
//
// Sharing more than a boundary: an area and a sheet overlap in a part of
// positive area, a track runs a positive length inside the closed sheet
// (along its border too), and a point lies in the sheet sheet_at gives.
// For an area that is the cells whose open inside one of its edges
// crosses, and the cells no edge crosses whose centre lies inside it (such
// a cell is wholly inside or wholly outside); for a track, the cells whose
// open inside it crosses, and both cells beside a grid line it runs along.
//
// Each edge of the shape (a point is an edge of no length) is taken into
// the rows it meets, and in each row the part of the edge inside the row's
// band gives the run of columns it meets; a polygon also holds the cells
// between its runs that lie inside it, found by one point-in-polygon test
// per gap. So the work is the edges times the rows each one crosses, plus
// the sheets found, and a sheet is handed over as soon as its row is done.
//
// Every decision is exact. Vertices are exact rationals (decimals as
// written, or the binary values read from a file) and the sheet borders are
// whole units of 1/7200 degree; where an edge crosses a row's border, the
// column it is in comes from a double computation when that is far enough
// from a column border to be sure, else from exact rational arithmetic.
// The inside test of a gap needs no exactness: the gap's first cell is
// met by no edge, so its centre lies half a cell from any of them.
#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "nomen/gis.h"
#include "sheets/exact.h"

namespace nomen::gis {
namespace {

namespace sh = nomen::sheets;
using sh::Int128;
using sh::U128;

constexpr std::int64_t kHalfTurn = 180 * sh::Angle::kUnitsPerDegree;
constexpr std::int64_t kTurn = 2 * kHalfTurn;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

std::int64_t modulo(std::int64_t a, std::int64_t b) { return (a % b + b) % b; }

mpz_class big(Int128 v) {
  const bool negative = v < 0;
  const U128 m = negative ? U128(0) - U128(v) : U128(v);
  mpz_class r(static_cast<unsigned long>(static_cast<std::uint64_t>(m >> 64)));
  r <<= 64;
  r += static_cast<unsigned long>(static_cast<std::uint64_t>(m));
  if (negative) r = -r;
  return r;
}

// An angle in units, plus a whole number of units.
mpq_class exact(const sh::Angle& a, std::int64_t plus) {
  const sh::AngleParts p = sh::AngleAccess::parts(a);
  mpq_class q(big(p.num), big(p.den));  // in lowest terms already
  q += mpq_class(mpz_class(static_cast<long>(plus)));
  return q;
}

// A vertex in units, its longitude unwrapped (turns added).
struct Node {
  double x = 0, y = 0;  // within a few units in the last place
  std::int64_t x_floor = 0, x_ceil = 0, y_floor = 0, y_ceil = 0;
  const Shape::Vertex* vertex = nullptr;
  std::int64_t shift = 0;  // the turns in units
};

Node node_of(const Shape::Vertex& v) {
  Node n;
  n.vertex = &v;
  n.shift = std::int64_t{v.turns} * kTurn;
  const sh::AngleParts lon = sh::AngleAccess::parts(v.lon), lat = sh::AngleAccess::parts(v.lat);
  n.x = static_cast<double>(lon.num) / static_cast<double>(lon.den) + static_cast<double>(n.shift);
  n.y = static_cast<double>(lat.num) / static_cast<double>(lat.den);
  n.x_floor = v.lon.floor_units() + n.shift;
  n.x_ceil = n.x_floor + (v.lon.on_grid() ? 0 : 1);
  n.y_floor = v.lat.floor_units();
  n.y_ceil = n.y_floor + (v.lat.on_grid() ? 0 : 1);
  return n;
}

struct Bracket {
  std::int64_t floor, ceil;
};

// The floor and ceiling, in units, of the longitude at which the edge from
// a (south) to b (north, higher) crosses the parallel y, a.y <= y <= b.y.
Bracket crossing(const Node& a, const Node& b, std::int64_t y) {
  const double dy = b.y - a.y, dx = b.x - a.x;
  if (dy > 1e-5) {
    const double x = a.x + (static_cast<double>(y) - a.y) / dy * dx;
    // The inputs are within 3 parts in 2^53 of their values; the error of x
    // is below 17 such parts of the largest magnitude, times 1 + |dx / dy|:
    // 128 of them leave a wide margin.
    const double m = std::max({std::fabs(a.x), std::fabs(b.x), std::fabs(a.y), std::fabs(b.y), 1.0});
    const double tolerance = 128 * std::numeric_limits<double>::epsilon() / 2 * m * (1 + std::fabs(dx) / dy);
    const double f = std::floor(x);
    if (x - f > tolerance && f + 1 - x > tolerance) {
      const auto k = static_cast<std::int64_t>(f);
      return {k, k + 1};
    }
  }
  const mpq_class ax = exact(a.vertex->lon, a.shift), ay = exact(a.vertex->lat, 0);
  const mpq_class bx = exact(b.vertex->lon, b.shift), by = exact(b.vertex->lat, 0);
  const mpq_class x = ax + (mpq_class(mpz_class(static_cast<long>(y))) - ay) * (bx - ax) / (by - ay);
  mpz_class f;
  mpz_fdiv_q(f.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
  const auto k = static_cast<std::int64_t>(mpz_get_si(f.get_mpz_t()));
  return {k, x.get_den() == 1 ? k : k + 1};
}

struct Edge {
  std::uint32_t south, north;  // nodes; the same one for a point
  std::int32_t polygon;        // the polygon it bounds, or -1
  std::int32_t top, bottom;    // the rows it meets
  bool flat;                   // both ends on one parallel
  // A point under the overlap rule: the columns of its sheet, in its row.
  bool point = false;
  std::int64_t first = 0, last = -1;
};

// A run of columns, first..last.
struct Run {
  std::int64_t first, last;
  std::int32_t polygon = -1;
};

// The shape taken apart into edges in one scale's grid.
class Walk {
 public:
  Walk(const Shape& shape, sh::Scale scale, Rule rule) : grid_(sh::grid_of(scale)), scale_(scale), touching_(rule == Rule::kTouching) {
    const std::int64_t cap = std::int64_t{grid_.rows} * grid_.height;
    std::int32_t polygons = 0;
    bool plain = true;  // no part runs past ±180°
    std::vector<Run> spans;
    for (const Shape::Part& part : shape.parts()) {
      const std::int32_t polygon = part.kind == Shape::Part::Kind::kPolygon ? polygons++ : -1;
      std::int64_t west = std::numeric_limits<std::int64_t>::max(), east = std::numeric_limits<std::int64_t>::min();
      for (const auto& ring : part.rings) {
        const auto start = static_cast<std::uint32_t>(nodes_.size());
        for (const Shape::Vertex& v : ring) {
          const Node n = node_of(v);
          if (touching_) {
            north_cap_ = north_cap_ || n.y_floor >= cap;
            south_cap_ = south_cap_ || n.y_ceil <= -cap;
          } else if (part.kind != Shape::Part::Kind::kPoints) {
            // A line or an area goes into a cap past its border.
            north_cap_ = north_cap_ || n.y_ceil > cap;
            south_cap_ = south_cap_ || n.y_floor < -cap;
          }
          plain = plain && v.turns == 0 && n.x_ceil >= -kHalfTurn && n.x_floor <= kHalfTurn;
          west = std::min(west, n.x_ceil);
          east = std::max(east, n.x_floor);
          nodes_.push_back(n);
        }
        const auto end = static_cast<std::uint32_t>(nodes_.size());
        if (part.kind == Shape::Part::Kind::kPoints) {
          for (std::uint32_t i = start; i < end; ++i) {
            if (touching_) {
              add_edge(i, i, -1);
            } else {
              add_point(i);
            }
          }
        } else if (end - start == 1) {
          add_edge(start, start, polygon);
        } else {
          for (std::uint32_t i = start; i + 1 < end; ++i) add_edge(i, i + 1, polygon);
          // A ring is closed, whether its text repeats the first vertex or not.
          const Shape::Vertex &a = *nodes_[start].vertex, &b = *nodes_[end - 1].vertex;
          const bool closed = a.lon == b.lon && a.lat == b.lat && a.turns == b.turns;
          if (polygon >= 0 && !closed) add_edge(end - 1, start, polygon);
        }
      }
      if (east != std::numeric_limits<std::int64_t>::min()) spans.push_back({column_lo(west), column_hi(east)});
    }
    polygons_ = polygons;
    start_ = west_column(spans, plain);
    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.top > b.top; });
    for (const Edge& e : edges_) bottom_ = std::min(bottom_, e.bottom);
    // An estimate from above: the rows times the columns between the
    // west and east edges.
    std::int64_t width = 0;
    for (const Run& s : spans) width = std::max(width, s.last - s.first + 1);
    const std::int64_t lo = spans.empty() ? 0 : std::min_element(spans.begin(), spans.end(), [](auto& a, auto& b) {
                                                  return a.first < b.first;
                                                })->first;
    const std::int64_t hi = spans.empty() ? 0 : std::max_element(spans.begin(), spans.end(), [](auto& a, auto& b) {
                                                  return a.last < b.last;
                                                })->last;
    width = std::min<std::int64_t>(std::max(width, hi - lo + 1), grid_.columns);
    bound_ = 2 + (edges_.empty() ? 0 : (std::int64_t{edges_.front().top} - bottom_ + 1) * width);
  }

  // At most this many sheets.
  std::int64_t bound() const { return bound_; }
  bool north_cap() const { return north_cap_; }
  bool south_cap() const { return south_cap_; }
  std::int64_t start() const { return start_; }
  const sh::Grid& grid() const { return grid_; }

  // Calls row(r, runs) for every row from the north that the shape meets,
  // the runs as columns counted east from start(), sorted and apart.
  template <class Row>
  void rows(const Row& row, const Progress& progress) const {
    if (edges_.empty()) return;
    const std::int64_t total = std::int64_t{edges_.front().top} - bottom_ + 1;
    std::vector<std::uint32_t> active;
    std::vector<Run> runs, keys;
    std::vector<std::vector<double>> crossings(static_cast<std::size_t>(polygons_));
    std::size_t next = 0;
    std::int32_t r = edges_.front().top;
    while (true) {
      if (active.empty()) {
        if (next == edges_.size()) break;
        r = std::min(r, edges_[next].top);
      }
      while (next < edges_.size() && edges_[next].top >= r) active.push_back(static_cast<std::uint32_t>(next++));
      std::erase_if(active, [&](std::uint32_t e) { return edges_[e].bottom > r; });
      if (active.empty()) continue;
      if (touching_) {
        runs_of_row(r, active, runs, crossings);
      } else {
        open_runs_of_row(r, active, runs, crossings);
      }
      to_keys(runs, keys);
      row(r, keys);
      if (progress) progress(std::int64_t{edges_.front().top} - r + 1, total);
      if (r == -grid_.rows) break;
      --r;
    }
  }

 private:
  std::int64_t column_lo(std::int64_t x_ceil) const { return ceil_div(x_ceil + kHalfTurn, grid_.width) - 1; }
  std::int64_t column_hi(std::int64_t x_floor) const { return floor_div(x_floor + kHalfTurn, grid_.width); }

  void add_edge(std::uint32_t a, std::uint32_t b, std::int32_t polygon) {
    const Node &na = nodes_[a], &nb = nodes_[b];
    const bool flat = na.vertex->lat == nb.vertex->lat;
    const bool a_south = flat || na.vertex->lat < nb.vertex->lat;
    const std::uint32_t south = a_south ? a : b, north = a_south ? b : a;
    const std::int64_t top = std::min<std::int64_t>(floor_div(nodes_[north].y_floor, grid_.height), grid_.rows - 1);
    const std::int64_t bottom = std::max<std::int64_t>(ceil_div(nodes_[south].y_ceil, grid_.height) - 1, -grid_.rows);
    if (!touching_ && flat && polygon < 0 && a != b && !same_x(na, nb) && na.y_floor == na.y_ceil) {
      // A track along a cap's border runs along the cap too.
      const std::int64_t cap = std::int64_t{grid_.rows} * grid_.height;
      north_cap_ = north_cap_ || na.y_floor == cap;
      south_cap_ = south_cap_ || na.y_floor == -cap;
    }
    if (bottom > top) return;  // inside a polar cap
    edges_.push_back({south, north, polygon, static_cast<std::int32_t>(top), static_cast<std::int32_t>(bottom), flat});
  }

  // A point under the overlap rule: the one sheet sheet_at gives it.
  void add_point(std::uint32_t i) {
    const Shape::Vertex& v = *nodes_[i].vertex;
    sh::Sheet s;
    try {
      s = sh::sheet_at({v.lon, v.lat}, scale_);
    } catch (const sh::Error&) {
      return;  // inside a polar cap, where the scale has no sheet
    }
    if (s.polar()) {
      (v.lat.degrees() > 0 ? north_cap_ : south_cap_) = true;
      return;
    }
    Edge e{i, i, -1, s.row(), s.row(), false};
    e.point = true;
    e.first = s.column();
    e.last = s.column() + s.span() - 1;
    edges_.push_back(e);
  }

  static bool same_x(const Node& a, const Node& b) {
    return a.vertex->lon == b.vertex->lon && a.vertex->turns == b.vertex->turns;
  }

  // The west edge of the shape, as the column to count from: the westmost
  // column where no part runs past ±180°, else the column east of the
  // widest gap between the parts round the globe.
  std::int64_t west_column(std::vector<Run> spans, bool plain) const {
    if (spans.empty()) return 0;
    if (plain) {
      return std::min_element(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.first < b.first; })->first;
    }
    const std::int64_t cols = grid_.columns;
    for (Run& s : spans) {
      const std::int64_t length = std::min(s.last - s.first + 1, cols);
      s.first = modulo(s.first, cols);
      s.last = s.first + length - 1;
    }
    std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Run> merged{spans.front()};
    for (const Run& s : spans) {
      if (s.first <= merged.back().last + 1) {
        merged.back().last = std::max(merged.back().last, s.last);
      } else {
        merged.push_back(s);
      }
    }
    std::int64_t best = merged.front().first + cols - merged.back().last - 1, start = merged.front().first;
    for (std::size_t i = 0; i + 1 < merged.size(); ++i) {
      const std::int64_t gap = merged[i + 1].first - merged[i].last - 1;
      if (gap > best) {
        best = gap;
        start = merged[i + 1].first;
      }
    }
    return start;
  }

  // The columns the edge meets in row r.
  Run run_of(const Edge& e, std::int32_t r) const {
    const Node &s = nodes_[e.south], &n = nodes_[e.north];
    Bracket west, east;
    if (e.flat) {
      west = {std::min(s.x_floor, n.x_floor), std::min(s.x_ceil, n.x_ceil)};
      east = {std::max(s.x_floor, n.x_floor), std::max(s.x_ceil, n.x_ceil)};
    } else {
      const std::int64_t y0 = std::int64_t{r} * grid_.height, y1 = y0 + grid_.height;
      const Bracket low = s.y_floor >= y0 ? Bracket{s.x_floor, s.x_ceil} : crossing(s, n, y0);
      const Bracket high = n.y_ceil <= y1 ? Bracket{n.x_floor, n.x_ceil} : crossing(s, n, y1);
      west = {std::min(low.floor, high.floor), std::min(low.ceil, high.ceil)};
      east = {std::max(low.floor, high.floor), std::max(low.ceil, high.ceil)};
    }
    return {column_lo(west.ceil), column_hi(east.floor), e.polygon};
  }

  std::int64_t open_lo(std::int64_t x_floor) const { return floor_div(x_floor + kHalfTurn, grid_.width); }
  std::int64_t open_hi(std::int64_t x_ceil) const { return ceil_div(x_ceil + kHalfTurn, grid_.width) - 1; }

  // Under the overlap rule, the columns of row r whose cell the edge
  // shares more than a point with: whose open inside it crosses, and for a
  // track both cells beside a grid line it runs along. May be empty
  // (first > last).
  Run open_run_of(const Edge& e, std::int32_t r) const {
    if (e.point) return {e.first, e.last, -1};
    const Node &s = nodes_[e.south], &n = nodes_[e.north];
    const bool line = e.polygon < 0;
    const Run none{1, 0, e.polygon};
    if (e.south == e.north || (e.flat && same_x(s, n))) return none;  // no length
    if (e.flat) {
      // Along a parallel: on a row border only a track has a share, in the
      // rows on both sides.
      const bool on_border = s.y_floor == s.y_ceil && modulo(s.y_floor, grid_.height) == 0;
      if (on_border && !line) return none;
      return {open_lo(std::min(s.x_floor, n.x_floor)), open_hi(std::max(s.x_ceil, n.x_ceil)), e.polygon};
    }
    // The part of the edge strictly inside the row's band.
    const std::int64_t y0 = std::int64_t{r} * grid_.height, y1 = y0 + grid_.height;
    if (!(s.y_floor < y1 && n.y_ceil > y0)) return none;
    if (same_x(s, n) && s.x_floor == s.x_ceil && modulo(s.x_floor + kHalfTurn, grid_.width) == 0) {
      // Along a meridian that is a grid line.
      if (!line) return none;
      const std::int64_t k = (s.x_floor + kHalfTurn) / grid_.width;
      return {k - 1, k, e.polygon};
    }
    const Bracket low = s.y_floor >= y0 ? Bracket{s.x_floor, s.x_ceil} : crossing(s, n, y0);
    const Bracket high = n.y_ceil <= y1 ? Bracket{n.x_floor, n.x_ceil} : crossing(s, n, y1);
    return {open_lo(std::min(low.floor, high.floor)), open_hi(std::max(low.ceil, high.ceil)), e.polygon};
  }

  // The crossings of row r's middle parallel with each polygon's edges,
  // per polygon, in the order of the active edges.
  void middle_crossings(std::int32_t r, const std::vector<std::uint32_t>& active,
                        std::vector<std::vector<double>>& crossings) const {
    const double middle = (r + 0.5) * static_cast<double>(grid_.height);
    for (auto& c : crossings) c.clear();
    for (std::uint32_t i : active) {
      const Edge& e = edges_[i];
      if (e.polygon < 0) continue;
      const Node &s = nodes_[e.south], &n = nodes_[e.north];
      if (!(s.y <= middle && middle < n.y)) continue;
      crossings[static_cast<std::size_t>(e.polygon)].push_back(s.x + (middle - s.y) / (n.y - s.y) * (n.x - s.x));
    }
  }

  // Under the overlap rule, the runs of row r: those of its edges, and for
  // each polygon the cells whose centre lies inside it. A centre is half a
  // cell from any crossing of the row's middle parallel that is not in the
  // open inside of the centre's own cell, so the double crossings decide
  // all but cells an edge crosses, which are in anyway.
  void open_runs_of_row(std::int32_t r, const std::vector<std::uint32_t>& active, std::vector<Run>& runs,
                        std::vector<std::vector<double>>& crossings) const {
    runs.clear();
    for (std::uint32_t e : active) {
      const Run run = open_run_of(edges_[e], r);
      if (run.first <= run.last) runs.push_back(run);
    }
    if (polygons_ == 0) return;
    middle_crossings(r, active, crossings);
    const double w = static_cast<double>(grid_.width);
    for (std::size_t p = 0; p < crossings.size(); ++p) {
      auto& xs = crossings[p];
      std::sort(xs.begin(), xs.end());
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        const auto first = static_cast<std::int64_t>(std::ceil((xs[k] + kHalfTurn) / w - 0.5));
        const auto last = static_cast<std::int64_t>(std::floor((xs[k + 1] + kHalfTurn) / w - 0.5));
        if (first <= last) runs.push_back({first, last, static_cast<std::int32_t>(p)});
      }
    }
  }

  // The runs of row r: those of its edges, and for each polygon the gaps
  // between its runs that lie inside it.
  void runs_of_row(std::int32_t r, const std::vector<std::uint32_t>& active, std::vector<Run>& runs,
                   std::vector<std::vector<double>>& crossings) const {
    runs.clear();
    for (std::uint32_t e : active) runs.push_back(run_of(edges_[e], r));
    if (polygons_ == 0) return;
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.polygon != b.polygon ? a.polygon < b.polygon : a.first < b.first; });
    middle_crossings(r, active, crossings);
    const std::size_t edge_runs = runs.size();
    std::size_t i = 0;
    while (i < edge_runs) {
      const std::int32_t polygon = runs[i].polygon;
      std::size_t j = i;
      std::int64_t reach = runs[i].last;
      if (polygon >= 0) {
        auto& xs = crossings[static_cast<std::size_t>(polygon)];
        std::sort(xs.begin(), xs.end());
        for (++j; j < edge_runs && runs[j].polygon == polygon; ++j) {
          if (runs[j].first > reach + 1) {
            // A gap: inside when the centre of its first cell is.
            const double x = (static_cast<double>(reach + 1) + 0.5) * static_cast<double>(grid_.width) - kHalfTurn;
            const auto west = std::lower_bound(xs.begin(), xs.end(), x) - xs.begin();
            if (west % 2 == 1) runs.push_back({reach + 1, runs[j].first - 1, polygon});
          }
          reach = std::max(reach, runs[j].last);
        }
      } else {
        for (++j; j < edge_runs && runs[j].polygon == polygon; ++j) {
        }
      }
      i = j;
    }
  }

  // Runs as sorted, separate runs of columns counted east from start().
  void to_keys(const std::vector<Run>& runs, std::vector<Run>& keys) const {
    const std::int64_t cols = grid_.columns;
    keys.clear();
    for (const Run& run : runs) {
      const std::int64_t length = run.last - run.first + 1;
      if (length >= cols) {
        keys.push_back({0, cols - 1});
        continue;
      }
      const std::int64_t first = modulo(run.first - start_, cols), last = first + length - 1;
      if (last < cols) {
        keys.push_back({first, last});
      } else {
        keys.push_back({first, cols - 1});
        keys.push_back({0, last - cols});
      }
    }
    std::sort(keys.begin(), keys.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    std::size_t out = 0;
    for (const Run& k : keys) {
      if (out > 0 && k.first <= keys[out - 1].last + 1) {
        keys[out - 1].last = std::max(keys[out - 1].last, k.last);
      } else {
        keys[out++] = k;
      }
    }
    keys.resize(out);
  }

  sh::Grid grid_;
  sh::Scale scale_;
  bool touching_;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  std::int32_t polygons_ = 0;
  std::int32_t bottom_ = std::numeric_limits<std::int32_t>::max();
  std::int64_t start_ = 0;
  std::int64_t bound_ = 0;
  bool north_cap_ = false, south_cap_ = false;
};

// The sheets of a row's runs, west to east from the start column, each
// once (a combined sheet holds several columns).
template <class Each>
void sheets_of_row(const Walk& walk, sh::Scale scale, std::int32_t r, const std::vector<Run>& keys, const Each& each) {
  const std::int64_t cols = walk.grid().columns;
  bool any = false;
  sh::Sheet first, last;
  for (const Run& k : keys) {
    for (std::int64_t key = k.first; key <= k.last;) {
      const std::int64_t column = modulo(key + walk.start(), cols);
      const sh::Sheet s = sh::Sheet::of_cell(scale, r, static_cast<std::int32_t>(column));
      if (!any || (!(s == last) && !(s == first))) {
        if (!any) first = s;
        any = true;
        last = s;
        each(s);
      }
      key += s.column() + s.span() - column;  // on to the next sheet's first cell
    }
  }
}

// How many sheets a row's runs hold.
std::int64_t count_of_row(const Walk& walk, sh::Scale scale, std::int32_t r, const std::vector<Run>& keys) {
  const std::int64_t cols = walk.grid().columns;
  const std::int64_t span = sh::Sheet::of_cell(scale, r, 0).span();
  // The runs by true column, 0 .. cols - 1.
  std::vector<Run> runs;
  for (const Run& k : keys) {
    const std::int64_t first = modulo(k.first + walk.start(), cols), last = first + (k.last - k.first);
    if (last < cols) {
      runs.push_back({first, last});
    } else {
      runs.push_back({first, cols - 1});
      runs.push_back({0, last - cols});
    }
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
  std::int64_t n = 0, previous = -1;  // the last sheet counted, by its index in the row
  for (const Run& run : runs) {
    const std::int64_t a = run.first / span, b = run.last / span;
    n += b - a + 1 - (a == previous ? 1 : 0);
    previous = b;
  }
  return n;
}

std::int64_t count(const Walk& walk, sh::Scale scale) {
  std::int64_t n = (walk.north_cap() ? 1 : 0) + (walk.south_cap() ? 1 : 0);
  if (scale != sh::Scale::k1000000) n = 0;
  walk.rows([&](std::int32_t r, const std::vector<Run>& keys) { n += count_of_row(walk, scale, r, keys); }, nullptr);
  return n;
}

std::string grouped(std::int64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

}  // namespace

std::int64_t cover_count(const Shape& shape, sheets::Scale scale, Rule rule) {
  return count(Walk(shape, scale, rule), scale);
}

void cover(const Shape& shape, sheets::Scale scale, const std::function<void(const sheets::Sheet&)>& each,
           const Progress& progress, Rule rule) {
  const Walk walk(shape, scale, rule);
  if (walk.bound() > sh::kMaxSheets) {
    const std::int64_t n = count(walk, scale);
    if (n > sh::kMaxSheets) {
      std::string message = "the cover at " + sh::scale_text(scale) + " would have " + grouped(n) +
                            " sheets, more than " + grouped(sh::kMaxSheets);
      // The largest scale of fewer: the scales run from the smallest.
      const auto at = std::find(sh::kScales.begin(), sh::kScales.end(), scale);
      for (auto smaller = at; smaller != sh::kScales.begin();) {
        --smaller;
        const std::int64_t m = cover_count(shape, *smaller, rule);
        if (m <= sh::kMaxSheets) {
          message += "; the largest scale that fits is " + sh::scale_text(*smaller) + " (" + grouped(m) + " sheets)";
          break;
        }
      }
      throw Error(message);
    }
  }
  const bool caps = scale == sh::Scale::k1000000;
  if (caps && walk.north_cap()) each(sh::Sheet::polar_cap(false));
  walk.rows([&](std::int32_t r, const std::vector<Run>& keys) { sheets_of_row(walk, scale, r, keys, each); },
            progress);
  if (caps && walk.south_cap()) each(sh::Sheet::polar_cap(true));
}

std::vector<sheets::Sheet> cover(const Shape& shape, sheets::Scale scale, Rule rule) {
  std::vector<sheets::Sheet> out;
  cover(shape, scale, [&out](const sheets::Sheet& s) { out.push_back(s); }, nullptr, rule);
  return out;
}

}  // namespace nomen::gis
