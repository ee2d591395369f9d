#include "datum_shift.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace nomen::cli {

namespace geo = nomen::geodesy;

namespace {

// The cells: 30 columns of 12° from 180° W, 22 rows of 8° from 88° S to
// 88° N (beyond are the polar caps). Over such a cell the move strays from
// the quadratic by 2 cm at most (measured on a 17 x 17 grid in each cell),
// and the test points see within a sixth of that.
constexpr int kColumns = 30;
constexpr int kRows = 22;
constexpr double kCellWidth = 12;
constexpr double kCellHeight = 8;
constexpr double kSouthmost = -88;

// An area's edge this close to a piece's side (degrees) is taken to lie on
// it, and the piece then ends kMargin inside, so that every point of it is
// on one side of the edge. PROJ tests a point against its own copy of the
// area, which may differ from what it reports by rounding: up to kSlack.
constexpr double kNear = 1e-7;
constexpr double kMargin = 2e-7;
constexpr double kSlack = 1e-8;

// How far beyond the largest stray seen at the test points the move may
// stray, and the floor added, in degrees of latitude (about 1.1 cm).
constexpr double kSafety = 4;
constexpr double kFloor = 1e-7;
// PROJ's moves that measuring a piece takes: nine for the quadratic, four
// to test it.
constexpr int kMoves = 13;

// The shift of longitude in (-180, 180]: 180° and -180° are one meridian.
double lon_shift(double to, double from) {
  double d = to - from;
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The quadratic in t through f(-1), f(0), f(1): coefficients of 1, t, t².
std::array<double, 3> quadratic(double a, double b, double c) { return {b, (c - a) / 2, (a + c) / 2 - b}; }

double poly(const std::array<double, 9>& c, double t, double u) {
  const double r0 = c[0] + t * (c[1] + t * c[2]);
  const double r1 = c[3] + t * (c[4] + t * c[5]);
  const double r2 = c[6] + t * (c[7] + t * c[8]);
  return r0 + u * (r1 + u * r2);
}

// The polynomial through values at t, u in {-1, 0, 1}: f[i + 3 j] at
// t = i - 1, u = j - 1.
std::array<double, 9> through(const std::array<double, 9>& f) {
  std::array<double, 9> rows{};
  for (int j = 0; j < 3; ++j) {
    const auto q = quadratic(f[3 * j], f[3 * j + 1], f[3 * j + 2]);
    for (int i = 0; i < 3; ++i) rows[3 * j + i] = q[i];
  }
  std::array<double, 9> c{};
  for (int i = 0; i < 3; ++i) {
    const auto q = quadratic(rows[i], rows[3 + i], rows[6 + i]);
    for (int j = 0; j < 3; ++j) c[i + 3 * j] = q[j];
  }
  return c;
}

bool near_any(double side, const std::vector<double>& edges) {
  return std::any_of(edges.begin(), edges.end(), [&](double e) { return std::abs(e - side) <= kNear; });
}

}  // namespace

DatumShiftCells::DatumShiftCells(geo::Geodesy& geodesy, Move move) : geodesy_(geodesy), move_(move) {}

double DatumShiftCells::cos_of(double lat_degrees) { return std::cos(lat_degrees * (std::numbers::pi / 180)); }

std::optional<geo::Geographic> DatumShiftCells::move(double lon, double lat) {
  try {
    return move_ == Move::kToSk42 ? geodesy_.to_sk42({lon, lat}) : geodesy_.to_wgs84({lon, lat});
  } catch (const geo::Error&) {
    return std::nullopt;
  }
}

void DatumShiftCells::cut(Cell& cell, double west, double south) {
  cell.cut = true;
  const double east = west + kCellWidth, north = south + kCellHeight;
  // Every edge of an area that meets the cell, as a cut of it; an area
  // across 180° has no edge there (its two parts are one operation).
  std::vector<double> lon_edges, lat_edges;
  cell.lons = {west, east};
  cell.lats = {south, north};
  for (const geo::AreaOfUse& a : boxes_) {
    const bool across = a.west > a.east;
    const bool meets_lats = a.south <= north && a.north >= south;
    const bool meets_lons = across ? (a.west <= east || a.east >= west) : (a.west <= east && a.east >= west);
    for (double e : {a.west, a.east}) {
      lon_edges.push_back(e);
      if (meets_lats && e > west && e < east) cell.lons.push_back(e);
    }
    for (double e : {a.south, a.north}) {
      lat_edges.push_back(e);
      if (meets_lons && e > south && e < north) cell.lats.push_back(e);
    }
  }
  for (auto* v : {&cell.lons, &cell.lats}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  cell.pieces.assign((cell.lons.size() - 1) * (cell.lats.size() - 1), Piece{});
  for (std::size_t j = 0; j + 1 < cell.lats.size(); ++j) {
    for (std::size_t i = 0; i + 1 < cell.lons.size(); ++i) {
      Piece& p = cell.pieces[j * (cell.lons.size() - 1) + i];
      p.west = cell.lons[i] + (near_any(cell.lons[i], lon_edges) ? kMargin : 0);
      p.east = cell.lons[i + 1] - (near_any(cell.lons[i + 1], lon_edges) ? kMargin : 0);
      p.south = cell.lats[j] + (near_any(cell.lats[j], lat_edges) ? kMargin : 0);
      p.north = cell.lats[j + 1] - (near_any(cell.lats[j + 1], lat_edges) ? kMargin : 0);
      if (!(p.west < p.east && p.south < p.north)) {
        p.state = Piece::State::kUnknown;
        continue;
      }
      // Each area holds the whole piece or none of it, with room for
      // PROJ's rounding; a piece for which that fails is not used.
      for (const geo::AreaOfUse& a : boxes_) {
        const bool lats_in = a.south <= p.south - kSlack && p.north + kSlack <= a.north;
        const bool lats_out = a.north < p.south - kSlack || a.south > p.north + kSlack;
        bool lons_in, lons_out;
        if (a.west > a.east) {
          lons_in = a.west <= p.west - kSlack || p.east + kSlack <= a.east;
          lons_out = a.east < p.west - kSlack && p.east + kSlack < a.west;
        } else {
          lons_in = a.west <= p.west - kSlack && p.east + kSlack <= a.east;
          lons_out = a.east < p.west - kSlack || a.west > p.east + kSlack;
        }
        if (!((lats_in && lons_in) || lats_out || lons_out)) p.state = Piece::State::kUnknown;
      }
    }
  }
}

void DatumShiftCells::measure(Piece& p) {
  p.state = Piece::State::kUnknown;
  p.lon_mid = (p.west + p.east) / 2;
  p.lat_mid = (p.south + p.north) / 2;
  p.lon_scale = 2 / (p.east - p.west);
  p.lat_scale = 2 / (p.north - p.south);
  std::string operation;
  bool first = true;
  // The shift at t, u across the piece, in degrees of latitude; false
  // where PROJ gives none or moves by another operation.
  const auto shift_at = [&](double t, double u, double& lat_shift, double& east_shift) {
    const double lon = t == 1 ? p.east : t == -1 ? p.west : p.lon_mid + t / p.lon_scale;
    const double lat = u == 1 ? p.north : u == -1 ? p.south : p.lat_mid + u / p.lat_scale;
    const auto q = move(lon, lat);
    if (!q) return false;
    const std::string used = geodesy_.last_operation();
    if (first) operation = used;
    first = false;
    if (used != operation) return false;
    lat_shift = q->lat - lat;
    east_shift = lon_shift(q->lon, lon) * cos_of(lat);
    return true;
  };
  std::array<double, 9> lat_at{}, east_at{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (!shift_at(i - 1, j - 1, lat_at[i + 3 * j], east_at[i + 3 * j])) return;
    }
  }
  p.lat_shift = through(lat_at);
  p.east_shift = through(east_at);
  double stray = 0;
  for (double u : {-0.5, 0.5}) {
    for (double t : {-0.5, 0.5}) {
      double lat_shift, east_shift;
      if (!shift_at(t, u, lat_shift, east_shift)) return;
      stray = std::max({stray, std::abs(lat_shift - poly(p.lat_shift, t, u)),
                        std::abs(east_shift - poly(p.east_shift, t, u))});
    }
  }
  p.bound = kSafety * stray + kFloor;
  p.state = Piece::State::kKnown;
}

DatumShiftCells::Cell* DatumShiftCells::cell_at(double lon, double lat) {
  if (!(lat >= kSouthmost && lat <= -kSouthmost && lon >= -180 && lon <= 180) || cells_.empty()) return nullptr;
  const int column = std::min(static_cast<int>((lon + 180) / kCellWidth), kColumns - 1);
  const int row = std::min(static_cast<int>((lat - kSouthmost) / kCellHeight), kRows - 1);
  return &cells_[static_cast<std::size_t>(row * kColumns + column)];
}

DatumShiftCells::Piece& DatumShiftCells::piece_at(Cell& cell, double lon, double lat) {
  std::size_t i = 0, j = 0;
  while (i + 2 < cell.lons.size() && lon >= cell.lons[i + 1]) ++i;
  while (j + 2 < cell.lats.size() && lat >= cell.lats[j + 1]) ++j;
  return cell.pieces[j * (cell.lons.size() - 1) + i];
}

std::optional<DatumShiftCells::Moved> DatumShiftCells::at(const Piece& p, double lon, double lat, double cos_lat) {
  if (p.state != Piece::State::kKnown || lon < p.west || lon > p.east || lat < p.south || lat > p.north) {
    return std::nullopt;
  }
  const double t = (lon - p.lon_mid) * p.lon_scale, u = (lat - p.lat_mid) * p.lat_scale;
  return Moved{lon + poly(p.east_shift, t, u) / cos_lat, lat + poly(p.lat_shift, t, u), p.bound / cos_lat,
               p.bound};
}

std::optional<DatumShiftCells::Moved> DatumShiftCells::known(double lon, double lat, double cos_lat) {
  Cell* cell = cell_at(lon, lat);
  if (!cell || !cell->cut) return std::nullopt;
  return at(piece_at(*cell, lon, lat), lon, lat, cos_lat);
}

std::optional<DatumShiftCells::Moved> DatumShiftCells::moved(double lon, double lat, double cos_lat) {
  if (cells_.empty()) cells_.resize(kColumns * kRows);
  Cell* cell = cell_at(lon, lat);
  if (!cell) return std::nullopt;
  if (!cell->cut) {
    // Measuring a piece costs 13 of PROJ's moves (and the first one makes
    // PROJ's objects of every operation, for their areas): it is done once
    // as many points of it have gone to PROJ, so that a batch of a few
    // points in each piece does not pay for pieces it hardly uses, and one
    // that uses a piece much pays at most twice what it paid before.
    if (++cell->asked < kMoves) return std::nullopt;
    if (!have_boxes_) boxes_ = geodesy_.areas_of_use();
    have_boxes_ = true;
    const auto index = static_cast<int>(cell - cells_.data());
    cut(*cell, -180 + kCellWidth * (index % kColumns), kSouthmost + kCellHeight * (index / kColumns));
    // A cell of one piece has seen its points already.
    if (cell->pieces.size() == 1) cell->pieces.front().asked = cell->asked;
  }
  Piece& p = piece_at(*cell, lon, lat);
  if (p.state == Piece::State::kUnmeasured) {
    if (p.asked++ < kMoves - 1) return std::nullopt;
    measure(p);
  }
  return at(p, lon, lat, cos_lat);
}

}  // namespace nomen::cli
