// Where PROJ's move between SK-42 and WGS 84 takes a point, known to about
// a centimetre without asking PROJ for the point: the batch's datum check
// then asks PROJ only for the few points that close to a sheet's outline.
//
// The move is a Helmert transformation, smooth wherever one operation is
// used; PROJ picks the operation by the areas of use that hold the point.
// The domain is cut into cells of 12° by 8°, cut again along every edge of
// an area of use that crosses them, so that one operation moves every
// point of a piece. A piece is measured once a few points in it have been
// asked for: PROJ's move (the caller's Geodesy, so the same choice of
// operation as for the point itself) at its corners,
// edge midpoints and centre gives a quadratic in each direction; the moves
// at the four points halfway to the corners, which the quadratic does not
// pass through, show how far from it the move strays, and the bound is
// four times the most it strays there and a centimetre more (at most
// 8 cm). The shift in
// longitude is taken times the cosine of the latitude (in metres it is
// smooth up to the poles; in degrees it grows as 1/cos).
//
// Where nothing is known the answer is empty, and the caller asks PROJ:
// beyond 88° (the polar caps), within 2e-7° of an area's edge, in a piece
// not yet measured, or whose moves PROJ did not give or gave by more than
// one operation.
#pragma once

#include <array>
#include <cstdint>
#include <nomen/geodesy.h>
#include <optional>
#include <vector>

namespace nomen::cli {

class DatumShiftCells {
 public:
  // Which of the Geodesy's moves: to_sk42 (a point read as WGS 84, as the
  // batch's check reads it) or to_wgs84.
  enum class Move { kToSk42, kToWgs84 };

  // The moved point, in degrees: within ±lon_bound and ±lat_bound of
  // where PROJ moves it (its longitude as PROJ gives it, or 360° away).
  struct Moved {
    double lon, lat;
    double lon_bound, lat_bound;
  };

  // Asks `geodesy` (kept by reference) for its moves and areas of use as
  // cells are needed; none of it before the first point.
  explicit DatumShiftCells(geodesy::Geodesy& geodesy, Move move = Move::kToSk42);

  // Where the move takes the point (degrees); `cos_lat` is the cosine of
  // its latitude. Empty where the cells do not know; a point in a piece
  // not yet measured counts towards measuring it.
  std::optional<Moved> moved(double lon, double lat, double cos_lat);
  // The same from the pieces measured already: nothing is counted or
  // asked of PROJ.
  std::optional<Moved> known(double lon, double lat, double cos_lat);

  // The cosine of a latitude in degrees, as moved() wants it.
  static double cos_of(double lat_degrees);

 private:
  // A piece of a cell: a box over which one operation moves every point,
  // and the quadratic through the moves at its nine points.
  struct Piece {
    enum class State : std::uint8_t { kUnmeasured, kKnown, kUnknown };
    State state = State::kUnmeasured;
    int asked = 0;  // points asked for before it was measured
    double west = 0, south = 0, east = 0, north = 0;  // where the piece may be used
    double lon_mid = 0, lat_mid = 0, lon_scale = 0, lat_scale = 0;  // to [-1, 1] across it
    // The shift of latitude and the shift of longitude times the cosine of
    // the latitude, each as a polynomial in t (across) and u (up):
    // sum of c[i + 3 j] t^i u^j.
    std::array<double, 9> lat_shift{}, east_shift{};
    double bound = 0;  // degrees of latitude
  };
  struct Cell {
    bool cut = false;                 // the pieces are made
    int asked = 0;                    // points asked for before
    std::vector<double> lons, lats;   // the pieces' edges, west to east and south to north
    std::vector<Piece> pieces;        // row by row from the south
  };

  Cell* cell_at(double lon, double lat);
  static Piece& piece_at(Cell& cell, double lon, double lat);
  static std::optional<Moved> at(const Piece& p, double lon, double lat, double cos_lat);
  void cut(Cell& cell, double west, double south);
  void measure(Piece& p);
  std::optional<geodesy::Geographic> move(double lon, double lat);

  geodesy::Geodesy& geodesy_;
  Move move_;
  bool have_boxes_ = false;
  std::vector<geodesy::AreaOfUse> boxes_;  // the areas of use
  std::vector<Cell> cells_;                // row by row from the south; empty before the first point
};

}  // namespace nomen::cli
