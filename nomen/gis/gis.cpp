// The only code that talks to GDAL/OGR. Every GDAL object is held by an
// owning pointer or lives on the stack; GDAL's error messages are kept off
// the terminal and come back in the exceptions.
#include "nomen/gis.h"

#include "sheets/exact.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>

namespace nomen::gis {

namespace {

void start_gdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL reports through a handler of its own; while one of these lives, its
// messages are only kept for the exceptions.
class QuietErrors {
 public:
  QuietErrors() {
    start_gdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

std::string gdal_message(const std::string& what) {
  const char* m = CPLGetLastErrorMsg();
  return m && *m ? what + ": " + m : what;
}

struct GeometryFree {
  void operator()(OGRGeometry* g) const { OGRGeometryFactory::destroyGeometry(g); }
};

struct FeatureFree {
  void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, FeatureFree>;

OGRSpatialReference lon_lat(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// WGS 84 or SK-42 longitude and latitude, or neither (kUnstated).
Crs known_crs(const OGRSpatialReference& srs) {
  const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  const OGRSpatialReference wgs84 = lon_lat(4326), sk42 = lon_lat(4284);
  if (srs.IsSame(&wgs84, same)) return Crs::kWgs84;
  if (srs.IsSame(&sk42, same)) return Crs::kSk42;
  return Crs::kUnstated;
}

std::string crs_name(const OGRSpatialReference& srs) {
  const char* name = srs.GetName();
  return name && *name ? name : "an unnamed CRS";
}

// How a layer's coordinates reach WGS 84 or SK-42 longitude and latitude:
// not at all where they are on one of them; else through OGR (PROJ) into
// the geographic CRS the layer's own is based on when that is one of them
// (the inverse of its projection, no change of datum), or into WGS 84 (a
// change of datum, PROJ's choice by area of use).
struct LayerCrs {
  Crs crs = Crs::kUnstated;
  std::unique_ptr<OGRCoordinateTransformation> move;
  std::string how;  // what the move was, for the user
  std::string stated;  // the name of the CRS the layer states; empty: none
  Crs datum = Crs::kUnstated;  // its datum, where SK-42 or WGS 84
};

// A GeoPackage's layer of no SRS (srs_id 0 or -1) reads as one of these
// placeholders, which state nothing about the coordinates.
bool undefined(const OGRSpatialReference& srs) {
  const char* name = srs.GetName();
  return name &&
         (std::strcmp(name, "Undefined geographic SRS") == 0 || std::strcmp(name, "Undefined Cartesian SRS") == 0);
}

LayerCrs layer_crs(const OGRSpatialReference* srs) {
  LayerCrs out;
  if (!srs || srs->IsEmpty() || undefined(*srs)) return out;
  out.stated = crs_name(*srs);
  out.crs = out.datum = known_crs(*srs);
  if (out.crs != Crs::kUnstated) return out;
  OGRSpatialReference base;
  if (srs->IsProjected() || srs->IsGeographic()) {
    std::unique_ptr<OGRSpatialReference> g(srs->CloneGeogCS());
    if (g) base = *g;
  }
  base.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  Crs to = base.IsEmpty() ? Crs::kUnstated : known_crs(base);
  std::string how;
  if (to != Crs::kUnstated) {
    how = "«" + crs_name(*srs) + "» to " + (to == Crs::kSk42 ? "SK-42" : "WGS 84") + " (the inverse of its projection)";
    out.datum = to;
  } else {
    to = Crs::kWgs84;
    base = lon_lat(4326);
    how = "«" + crs_name(*srs) + "» to WGS 84 (PROJ's choice of transformation by area of use)";
  }
  OGRSpatialReference from(*srs);
  out.move.reset(OGRCreateCoordinateTransformation(&from, &base));
  if (!out.move) {
    throw Error(gdal_message("the file's coordinates are on «" + crs_name(*srs) +
                             "», which PROJ cannot move to WGS 84 or SK-42"));
  }
  out.crs = to;
  out.how = how;
  return out;
}

OGRPolygon polygon(const std::vector<std::array<double, 2>>& ring) {
  OGRLinearRing r;
  r.setNumPoints(static_cast<int>(ring.size()));
  for (std::size_t i = 0; i < ring.size(); ++i) r.setPoint(static_cast<int>(i), ring[i][0], ring[i][1]);
  r.closeRings();
  OGRPolygon p;
  p.addRing(&r);
  return p;
}

std::string extension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

std::string point_text(const OGRPoint& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g %.10g", p.getX(), p.getY());
  return buf;
}

// Refuses a geometry that cannot be covered as it stands: a ring that is
// not closed or has fewer than four points, a line of one point, or a
// polygon GEOS finds invalid (its reason: a self-intersection, a hole
// outside its shell, ...). `what` names the geometry in the message.
void check_valid(const OGRGeometry* g, const std::string& what) {
  const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
  if (type == wkbMultiPolygon || type == wkbMultiLineString) {
    int k = 0;
    for (const OGRGeometry* member : *g->toGeometryCollection()) {
      check_valid(member, what + "'s part " + std::to_string(++k));
    }
    return;
  }
  if (type == wkbLineString && g->toLineString()->getNumPoints() < 2) {
    throw Error(what + ": a line has at least two points");
  }
  if (type != wkbPolygon) return;
  for (const OGRLinearRing* ring : *g->toPolygon()) {
    OGRPoint first, last;
    const int n = ring->getNumPoints();
    if (n > 0) {
      ring->getPoint(0, &first);
      ring->getPoint(n - 1, &last);
    }
    if (n > 0 && !(first.getX() == last.getX() && first.getY() == last.getY())) {
      throw Error(what + ": a ring is not closed: it ends at " + point_text(last) + ", not at its first point " +
                  point_text(first));
    }
    if (n < 4) throw Error(what + ": a ring has at least four points, the last the first");
  }
  CPLErrorReset();
  if (!g->IsValid()) {
    const char* why = CPLGetLastErrorMsg();
    throw Error(what + " is not valid" + (why && *why ? std::string(": ") + why : std::string()));
  }
}

}  // namespace

// The numbers of a WKT text in the order they are written, each read
// exactly as the decimal it is; a number that does not read back as the
// value GDAL took from it (or no number left) spoils the lot, and the
// shape is then built from GDAL's binary values.
class Shape::Numbers {
 public:
  explicit Numbers(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      const bool starts = std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
      if (!starts) {
        // A word (POINT, EMPTY, Z, ...) with any digits in it, or a mark.
        std::size_t j = i + 1;
        if (std::isalpha(static_cast<unsigned char>(c))) {
          while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
        }
        i = j;
        continue;
      }
      std::size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                                 ((text[j] == '-' || text[j] == '+') && (text[j - 1] == 'e' || text[j - 1] == 'E')))) {
        ++j;
      }
      numbers_.push_back(text.substr(i, j - i));
      i = j;
    }
  }

  // The next number, exactly, when it is the one GDAL read as `value`.
  sheets::Angle take(double value) {
    if (!failed_ && next_ < numbers_.size()) {
      const std::string_view t = numbers_[next_++];
      const std::string copy(t);
      char* end = nullptr;
      if (std::strtod(copy.c_str(), &end) == value && end == copy.c_str() + copy.size()) {
        if (const auto a = decimal(t)) return *a;
      }
    }
    failed_ = true;
    return sheets::Angle::from_degrees(value);
  }
  void skip(int n) { next_ += static_cast<std::size_t>(n); }
  bool failed() const { return failed_ || next_ != numbers_.size(); }

 private:
  // «-37.5», «1e-05», «.5E2»: digits / 10^decimals, when the decimals come
  // to at most 30 (trailing zeros dropped).
  static std::optional<sheets::Angle> decimal(std::string_view t) {
    std::size_t i = 0;
    const bool negative = t[0] == '-';
    if (t[0] == '-' || t[0] == '+') ++i;
    sheets::Int128 digits = 0;
    constexpr sheets::Int128 kLimit = static_cast<sheets::Int128>(1'000'000'000'000'000'000) * 1'000'000'000'000;
    int decimals = 0;
    bool any = false, dot = false;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c >= '0' && c <= '9') {
        if (digits >= kLimit) return std::nullopt;
        digits = digits * 10 + (c - '0');
        if (dot) ++decimals;
        any = true;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        break;
      }
    }
    if (!any) return std::nullopt;
    if (i < t.size()) {
      if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
      int exponent = 0;
      const auto [end, ec] = std::from_chars(t.data() + i + 1 + (t[i + 1] == '+' ? 1 : 0), t.data() + t.size(), exponent);
      if (ec != std::errc() || end != t.data() + t.size() || exponent > 400 || exponent < -400) return std::nullopt;
      decimals -= exponent;
    }
    if (digits == 0) return sheets::Angle();
    while (decimals > 0 && digits % 10 == 0) {
      digits /= 10;
      --decimals;
    }
    for (; decimals < 0; ++decimals) {
      if (digits >= kLimit) return std::nullopt;
      digits *= 10;
    }
    // Up to 30 places the ratio's denominator (10^30 at most) is one an
    // angle holds.
    if (decimals > 30) return std::nullopt;
    try {
      const sheets::Int128 value = negative ? -digits : digits;
      if (decimals <= 18) return sheets::AngleAccess::from_decimal(value, decimals);
      sheets::Int128 ten = 1;
      for (int k = 0; k < decimals; ++k) ten *= 10;
      return sheets::AngleAccess::from_ratio(value * sheets::Angle::kUnitsPerDegree, ten);
    } catch (const sheets::Error&) {
      return std::nullopt;
    }
  }

  std::vector<std::string_view> numbers_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

namespace {

// Longitude in degrees, near enough to choose a side of 180°.
double near_degrees(const sheets::Angle& a) {
  const sheets::AngleParts p = sheets::AngleAccess::parts(a);
  return static_cast<double>(p.num) / static_cast<double>(p.den) / sheets::Angle::kUnitsPerDegree;
}

bool on_180(const sheets::Angle& a) {
  static const sheets::Angle east = sheets::Angle::from_units(180 * sheets::Angle::kUnitsPerDegree);
  static const sheets::Angle west = sheets::Angle::from_units(-180 * sheets::Angle::kUnitsPerDegree);
  return a == east || a == west;
}

// The turns that put a longitude within 180° of `beside` (unwrapped).
std::int32_t turns_beside(double lon, double beside) {
  return static_cast<std::int32_t>(std::lround((beside - lon) / 360));
}

// Gives each vertex after the first the turns that take the step to it the
// short way; a step from -180° to 180° (or back) stays as it is written.
void unwrap(std::vector<Shape::Vertex>& line) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Shape::Vertex& prev = line[i - 1];
    Shape::Vertex& v = line[i];
    if (on_180(prev.lon) && on_180(v.lon) && !(prev.lon == v.lon)) {
      v.turns = prev.turns;
    } else {
      v.turns = turns_beside(near_degrees(v.lon), near_degrees(prev.lon) + 360.0 * prev.turns);
    }
  }
}

}  // namespace

Shape::Shape(Shape&&) noexcept = default;
Shape& Shape::operator=(Shape&&) noexcept = default;
Shape::~Shape() = default;

void Shape::add(const OGRGeometry* g, bool swap_xy, Numbers* exact, bool checked) {
  const auto type = wkbFlatten(g->getGeometryType());
  // A shape that cannot be covered as it stands is refused: each geometry
  // once, a multi-geometry whole (its parts named), the members of a
  // collection each on their own. Its vertices are taken first, so that a
  // ring round a pole is named as that rather than as the self-intersection
  // GEOS sees in it.
  if (!checked && type != wkbGeometryCollection) {
    add(g, swap_xy, exact, true);
    std::unique_ptr<OGRGeometry, void (*)(OGRGeometry*)> copy(
        g->clone(), [](OGRGeometry* x) { OGRGeometryFactory::destroyGeometry(x); });
    if (swap_xy) copy->swapXY();
    std::string what = copy->getGeometryName();  // POLYGON, LINESTRING, ...
    for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check_valid(copy.get(), "the " + what);
    return;
  }
  const int skip = g->CoordinateDimension() - 2;
  auto vertex = [&](double x, double y) {
    if (swap_xy) std::swap(x, y);
    Vertex v;
    if (exact) {
      v.lon = exact->take(x);
      v.lat = exact->take(y);
      exact->skip(skip);
    } else {
      v.lon = sheets::Angle::from_degrees(x);
      v.lat = sheets::Angle::from_degrees(y);
    }
    return v;
  };
  auto line = [&](const OGRSimpleCurve& c) {
    std::vector<Vertex> out;
    out.reserve(static_cast<std::size_t>(c.getNumPoints()));
    for (int i = 0; i < c.getNumPoints(); ++i) out.push_back(vertex(c.getX(i), c.getY(i)));
    unwrap(out);
    return out;
  };
  if (g->IsEmpty()) return;
  switch (type) {
    case wkbPoint: {
      const OGRPoint* p = g->toPoint();
      parts_.push_back({Part::Kind::kPoints, {{vertex(p->getX(), p->getY())}}});
      return;
    }
    case wkbLineString:
      parts_.push_back({Part::Kind::kLine, {line(*g->toLineString())}});
      return;
    case wkbPolygon: {
      Part part{Part::Kind::kPolygon, {}};
      for (const OGRLinearRing* ring : *g->toPolygon()) {
        if (ring->IsEmpty()) continue;
        std::vector<Vertex> r = line(*ring);
        if (!part.rings.empty()) {
          // A hole on the same side of 180° as its outline.
          const Vertex& outline = part.rings.front().front();
          const std::int32_t shift =
              turns_beside(near_degrees(r.front().lon) + 360.0 * r.front().turns,
                           near_degrees(outline.lon) + 360.0 * outline.turns);
          for (Vertex& v : r) v.turns += shift;
        }
        if (r.front().turns != r.back().turns) {
          throw Error("a ring of the shape goes round a pole; split it at 180°, as GeoJSON does (RFC 7946)");
        }
        part.rings.push_back(std::move(r));
      }
      if (!part.rings.empty()) parts_.push_back(std::move(part));
      return;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      // Collections are split into their members.
      for (const OGRGeometry* member : *g->toGeometryCollection()) add(member, swap_xy, exact, checked);
      return;
    default: {
      // Curves and surfaces as the lines and polygons that GDAL makes of
      // them: binary values, no longer the numbers as written.
      if (exact) exact->skip(1 << 20);
      const std::unique_ptr<OGRGeometry, void (*)(OGRGeometry*)> linear(
          g->getLinearGeometry(), [](OGRGeometry* x) { OGRGeometryFactory::destroyGeometry(x); });
      if (linear && wkbFlatten(linear->getGeometryType()) != type) add(linear.get(), swap_xy, nullptr);
      return;
    }
  }
}

namespace {

// The most read from standard input or a pipe, which is held in memory.
constexpr std::size_t kMaxStreamBytes = std::size_t{1} << 30;

// Standard input or a pipe read to its end into a file in GDAL's memory, so
// that GDAL can look at it more than once (it reopens a path for each
// format it tries, and a pipe reopened waits for a writer that never
// comes). Removed when this goes.
class StreamCopy {
 public:
  StreamCopy(const std::string& shown, int fd) {
    static std::atomic<int> counter{0};
    name_ = "/vsimem/nomen-stream-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::string data;
    char buf[1 << 16];
    while (true) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Error(shown + ": cannot read it: " + std::strerror(errno));
      }
      if (data.size() + static_cast<std::size_t>(n) > kMaxStreamBytes)
        throw Error(shown + ": more than 1 GiB from a pipe; give it as a file");
      data.append(buf, static_cast<std::size_t>(n));
    }
    auto* bytes = static_cast<GByte*>(CPLMalloc(data.size() + 1));
    std::memcpy(bytes, data.data(), data.size());
    VSILFILE* f = VSIFileFromMemBuffer(name_.c_str(), bytes, data.size(), TRUE);
    if (!f) {
      CPLFree(bytes);
      throw Error(shown + ": cannot keep it in memory");
    }
    VSIFCloseL(f);
  }
  ~StreamCopy() { VSIUnlink(name_.c_str()); }
  StreamCopy(const StreamCopy&) = delete;
  StreamCopy& operator=(const StreamCopy&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace

Shape Shape::read(const std::string& path) { return read(path, {}); }

Shape Shape::read(const std::string& path, const std::vector<std::string>& drivers) {
  QuietErrors quiet;
  // "-" and /dev/stdin are standard input; a pipe or a device is read to its
  // end first.
  std::optional<StreamCopy> copy;
  if (path == "-" || path == "/dev/stdin") {
    copy.emplace(path, STDIN_FILENO);
  } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(path + ": cannot open it: " + std::strerror(errno));
    try {
      copy.emplace(path, fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  const std::string& source = copy ? copy->name() : path;
  VSIStatBufL st;
  if (VSIStatL(source.c_str(), &st) != 0) throw Error(path + ": no such file");
  std::vector<const char*> allowed;
  for (const std::string& d : drivers) allowed.push_back(d.c_str());
  allowed.push_back(nullptr);
  GDALDatasetUniquePtr ds(GDALDataset::Open(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                            drivers.empty() ? nullptr : allowed.data()));
  if (!ds) throw Error(gdal_message(path + ": not a vector file GDAL reads"));
  const bool gpx = EQUAL(ds->GetDriverName(), "GPX");
  Shape s;
  bool first = true;
  for (OGRLayer* layer : ds->GetLayers()) {
    // A GPX's route and track points are the vertices of its routes and
    // tracks, read a second time.
    if (gpx && (EQUAL(layer->GetName(), "route_points") || EQUAL(layer->GetName(), "track_points"))) continue;
    if (layer->GetFeatureCount() == 0) continue;
    const OGRSpatialReference* srs = layer->GetSpatialRef();
    const LayerCrs crs = layer_crs(srs);
    if (!first && (crs.crs != s.crs_ || crs.how != s.moved_ || crs.stated != s.stated_))
      throw Error(path + ": its layers are on different coordinate systems");
    s.crs_ = crs.crs;
    s.moved_ = crs.how;
    s.stated_ = crs.stated;
    s.stated_datum_ = crs.datum;
    first = false;
    if (crs.stated.empty()) {
      // Coordinates beyond any longitude and latitude are a projection's:
      // without its CRS they cannot be read.
      OGREnvelope e;
      if (layer->GetExtent(&e, TRUE) == OGRERR_NONE &&
          (e.MinY < -90 || e.MaxY > 90 || e.MinX < -360 || e.MaxX > 360)) {
        throw Error(path + ": states no CRS, and its coordinates (" + point_text(OGRPoint(e.MinX, e.MinY)) +
                    ", its first corner) are not longitudes and latitudes: state the projection in the file (a "
                    ".prj beside a shapefile)");
      }
    }
    // A latitude-first axis order in the data is turned round (a move puts
    // longitude first itself).
    const bool swap = !crs.move && srs && srs->GetDataAxisToSRSAxisMapping() == std::vector<int>{1, 2} &&
                      srs->EPSGTreatsAsLatLong();
    for (const auto& feature : *layer) {
      if (const OGRGeometry* g = feature->GetGeometryRef()) {
        try {
          if (crs.move) {
            const std::unique_ptr<OGRGeometry, GeometryFree> moved(g->clone());
            if (moved->transform(crs.move.get()) != OGRERR_NONE)
              throw Error(gdal_message("cannot move it from «" + crs_name(*srs) + "»"));
            s.add(moved.get(), false, nullptr);
            continue;
          }
          s.add(g, swap, nullptr);
        } catch (const Error& e) {
          throw Error(path + ": feature " + std::to_string(feature->GetFID()) + ": " + e.what());
        }
      }
    }
  }
  if (s.parts_.empty()) throw Error(path + ": no geometry in it");
  return s;
}

Shape Shape::from_wkt(std::string_view wkt) {
  QuietErrors quiet;
  const std::string text(wkt);
  OGRGeometry* g = nullptr;
  const char* rest = text.c_str();
  if (OGRGeometryFactory::createFromWkt(&rest, nullptr, &g) != OGRERR_NONE || !g) {
    OGRGeometryFactory::destroyGeometry(g);
    throw Error("not a WKT geometry: «" + text + "»");
  }
  const std::unique_ptr<OGRGeometry, void (*)(OGRGeometry*)> owned(
      g, [](OGRGeometry* x) { OGRGeometryFactory::destroyGeometry(x); });
  while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') ++rest;
  if (*rest) throw Error("text after the WKT geometry: «" + std::string(rest) + "»");
  Shape s;
  Numbers numbers(text);
  s.add(g, false, &numbers);
  if (numbers.failed()) {
    s.parts_.clear();
    s.add(g, false, nullptr);
  }
  if (s.parts_.empty()) throw Error("the WKT geometry is empty");
  return s;
}

Shape Shape::from_box(const sheets::Bounds& b) {
  if (b.south > b.north) throw Error("a box is west, south, east, north with south <= north");
  // West of the east edge, or across 180° to it.
  const std::int32_t east = b.west > b.east ? 1 : 0;
  Shape s;
  // A box of no width or no height is the line (or the point) it is.
  const bool thin = b.west == b.east, flat = b.south == b.north;
  if (thin && flat) {
    s.parts_.push_back({Part::Kind::kPoints, {{{b.west, b.south, 0}}}});
    return s;
  }
  if (thin || flat) {
    s.parts_.push_back({Part::Kind::kLine, {{{b.west, b.south, 0}, {b.east, b.north, east}}}});
    return s;
  }
  s.parts_.push_back({Part::Kind::kPolygon,
                      {{{b.west, b.south, 0}, {b.east, b.south, east}, {b.east, b.north, east}, {b.west, b.north, 0},
                        {b.west, b.south, 0}}}});
  return s;
}

Shape Shape::from_box(const Box& b) {
  using sheets::Angle;
  return from_box(sheets::Bounds{Angle::from_degrees(b.west), Angle::from_degrees(b.south),
                                 Angle::from_degrees(b.east), Angle::from_degrees(b.north)});
}

void Shape::reproject(const Reproject& move, Crs to) {
  for (Part& part : parts_) {
    for (auto& ring : part.rings) {
      for (Vertex& v : ring) {
        const double lon = v.lon.degrees();
        std::array<double, 2> moved;
        try {
          moved = move(lon, v.lat.degrees());
          v.lon = sheets::Angle::from_degrees(moved[0]);
          v.lat = sheets::Angle::from_degrees(moved[1]);
        } catch (const Error&) {
          throw;
        } catch (const std::exception& e) {
          throw Error(e.what());
        }
        // On the side of 180° it was on.
        v.turns = turns_beside(moved[0], lon + 360.0 * v.turns);
      }
    }
  }
  crs_ = to;
}

Box Shape::envelope() const {
  Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Part& part : parts_) {
    for (const auto& ring : part.rings) {
      for (const Vertex& v : ring) {
        const double lon = v.lon.degrees() + 360.0 * v.turns, lat = v.lat.degrees();
        b = {std::min(b.west, lon), std::min(b.south, lat), std::max(b.east, lon), std::max(b.north, lat)};
      }
    }
  }
  return b;
}

namespace {

// The temporary directories of the layers being written, for the signal
// handler: each holds every path GDAL may have made in its directory.
struct Temporary {
  std::string dir;
  std::vector<std::string> files;
};

std::array<std::atomic<const Temporary*>, 16> temporaries{};

std::size_t register_temporary(const Temporary* t) {
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    const Temporary* none = nullptr;
    if (temporaries[i].compare_exchange_strong(none, t)) return i;
  }
  return temporaries.size();  // more writers than slots: left to the destructors
}

void unregister_temporary(std::size_t slot) {
  if (slot < temporaries.size()) temporaries[slot].store(nullptr);
}

// SIGINT, SIGTERM and SIGHUP held back while a layer's files are renamed into
// place, so that a shapefile's files are replaced together.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

// A failure after the first of a shapefile's files was renamed into place:
// the target is no longer as it was.
class Partial : public Error {
 public:
  using Error::Error;
};

std::string errno_text(int error) { return std::strerror(error); }

// Why a write in `dir` failed where the disk is the cause: the errno of a
// full disk or quota, or a file system that has (almost) no room or no
// inode left. What GDAL or SQLite report then is of no help to the user
// («no such table» from a GeoPackage whose tables could not be made, a
// GeoJSON cut short that does not read back). Empty for any other cause.
std::string disk_trouble(int error, const std::string& dir) {
  if (error == ENOSPC || error == EDQUOT) return errno_text(error);
  struct statvfs v{};
  if (::statvfs(dir.c_str(), &v) != 0) return "";
  // Less than what one more write of a driver takes.
  constexpr unsigned long long kRoom = 1 << 20;
  const bool no_room = static_cast<unsigned long long>(v.f_bavail) * v.f_frsize < kRoom;
  const bool no_inode = v.f_files > 0 && v.f_favail == 0;
  return no_room || no_inode ? errno_text(ENOSPC) : "";
}

// A write of a layer's file (in `dir`) that failed: «PATH: cannot write
// it: » and the disk's trouble where that is the cause, else «PATH: what»
// with GDAL's message.
Error write_failed(const std::string& path, const std::string& what, const std::string& dir) {
  const std::string disk = disk_trouble(errno, dir);
  return Error(disk.empty() ? gdal_message(path + ": " + what) : path + ": cannot write it: " + disk);
}

// What is said of a symbolic link where a layer's file is to be written:
// neither the link nor the file it leads to is replaced by a guess.
std::string link_text(const std::string& link) {
  std::string to(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), to.data(), to.size());
  to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return "is a symbolic link" + (to.empty() ? std::string() : " (to «" + to + "»)") +
         ", which is not replaced: give the file it leads to, or another name";
}

// Makes the file's data durable before it is renamed into place.
void sync_path(const std::string& path, const std::string& target) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(target + ": cannot write it: " + errno_text(errno));
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  if (!ok) throw Error(target + ": cannot write it: " + errno_text(error));
}

// A layer's fields, in the order a GIS shows them: name, name_lat and
// scale first, then with `labels` the label (the name in the spelling
// asked for, for a GIS to label the outlines without a style of its own),
// then the SK-42 bounds.
std::vector<std::pair<const char*, OGRFieldType>> fields_of(const LayerOptions& options) {
  std::vector<std::pair<const char*, OGRFieldType>> fields = {
      {"name", OFTString}, {"name_lat", OFTString}, {"scale", OFTInteger}, {"west", OFTReal},
      {"south", OFTReal},  {"east", OFTReal},       {"north", OFTReal},    {"bounds_crs", OFTString}};
  if (options.labels) fields.insert(fields.begin() + 3, {"label", OFTString});
  if (options.points) fields.insert(fields.begin() + (options.labels ? 4 : 3), {"points", OFTInteger64});
  if (options.operation) fields.push_back({"operation", OFTString});
  return fields;
}

// A shapefile's files: the first is the one named on the command line.
const char* const kShapefileParts[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
// Files of an old shapefile that a new one does not have and that would
// no longer fit it (spatial indexes).
const char* const kShapefileStale[] = {".qix", ".sbn", ".sbx"};

// Every vertex of the geometry moved.
void move_points(OGRGeometry* g, const Reproject& move) {
  switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
      OGRPoint* p = g->toPoint();
      if (p->IsEmpty()) return;
      const auto m = move(p->getX(), p->getY());
      p->setX(m[0]);
      p->setY(m[1]);
      return;
    }
    case wkbLineString:
    case wkbLinearRing: {
      OGRSimpleCurve* c = g->toSimpleCurve();
      for (int i = 0; i < c->getNumPoints(); ++i) {
        const auto m = move(c->getX(i), c->getY(i));
        c->setPoint(i, m[0], m[1]);
      }
      return;
    }
    case wkbPolygon:
      for (OGRLinearRing* r : *g->toPolygon()) move_points(r, move);
      return;
    default:
      for (OGRGeometry* member : *g->toGeometryCollection()) move_points(member, move);
  }
}

// The geometry's part inside the box: GEOS's intersection, or the whole
// where it lies inside (no cut needed, and GEOS's is slow on large shapes).
std::unique_ptr<OGRGeometry, GeometryFree> cut_to(const OGRGeometry& g, double west, double south, double east,
                                                  double north) {
  OGREnvelope e;
  g.getEnvelope(&e);
  std::unique_ptr<OGRGeometry, GeometryFree> out;
  if (e.MinX >= west && e.MaxX <= east && e.MinY >= south && e.MaxY <= north) {
    out.reset(g.clone());
  } else {
    const OGRPolygon box = polygon({{west, south}, {east, south}, {east, north}, {west, north}});
    out.reset(g.Intersection(&box));
  }
  if (!out) throw Error(gdal_message("GEOS cannot cut the shape"));
  return out;
}

// A geometry cut in halves along one axis, the halves in halves, and so on,
// as they are asked for: the smallest strip that holds a span is a small
// part of the geometry near it, so that cutting it to the span is cheap.
// Every strip is cut once, so finding the spans of a whole grid costs the
// geometry's size times the depth, not times the number of spans.
class Strips {
 public:
  // `across`: the extent of the geometry on the other axis.
  Strips(const OGRGeometry& whole, bool along_x, double lo, double hi, double across_lo, double across_hi)
      : along_x_(along_x), across_lo_(across_lo - 1), across_hi_(across_hi + 1) {
    root_.lo = lo;
    root_.hi = hi;
    root_.geometry.reset(whole.clone());
  }

  // The smallest strip that holds lo..hi: its part of the geometry, or
  // null where it has none.
  const OGRGeometry* holding(double lo, double hi) { return find(root_, lo, hi); }

 private:
  struct Strip {
    double lo = 0, hi = 0;
    std::unique_ptr<OGRGeometry, GeometryFree> geometry;
    std::unique_ptr<Strip> low, high;
  };

  const OGRGeometry* find(Strip& s, double lo, double hi) {
    if (!s.geometry || 2 * (hi - lo) > s.hi - s.lo) return s.geometry.get();
    const double middle = (s.lo + s.hi) / 2;
    if (hi > middle && lo < middle) return s.geometry.get();
    std::unique_ptr<Strip>& half = hi <= middle ? s.low : s.high;
    if (!half) {
      half = std::make_unique<Strip>();
      half->lo = hi <= middle ? s.lo : middle;
      half->hi = hi <= middle ? middle : s.hi;
      half->geometry = along_x_ ? cut_to(*s.geometry, half->lo, across_lo_, half->hi, across_hi_)
                                : cut_to(*s.geometry, across_lo_, half->lo, across_hi_, half->hi);
      if (half->geometry->IsEmpty()) half->geometry.reset();
    }
    return find(*half, lo, hi);
  }

  bool along_x_;
  double across_lo_, across_hi_;
  Strip root_;
};

// The parts of a shape (on SK-42) inside sheets, by GEOS: the shape is cut
// to each row of sheets once (from the strips of latitude that hold it),
// and that band to each sheet of the row (from the band's strips of
// longitude), so that the work grows with the shape's size times the
// depth of the strips, not times the number of sheets.
// Longitudes run on past ±180° as the shape's parts do; a sheet is cut
// where it lies beside them, and its part brought back within ±180°.
class Clipper {
 public:
  Clipper(const Shape& shape, double densify) : densify_(densify) {
    for (const Shape::Part& part : shape.parts()) {
      Piece piece{part.kind, nullptr, {}, nullptr, nullptr, nullptr};
      auto at = [](const Shape::Vertex& v) {
        return std::array<double, 2>{v.lon.degrees() + 360.0 * v.turns, v.lat.degrees()};
      };
      if (part.kind == Shape::Part::Kind::kPolygon) {
        auto* p = new OGRPolygon;
        piece.geometry.reset(p);
        for (const auto& ring : part.rings) {
          OGRLinearRing r;
          for (const Shape::Vertex& v : ring) r.addPoint(at(v)[0], at(v)[1]);
          r.closeRings();
          p->addRing(&r);
        }
        polygons_ = true;
      } else if (part.kind == Shape::Part::Kind::kLine) {
        auto* l = new OGRLineString;
        piece.geometry.reset(l);
        for (const Shape::Vertex& v : part.rings.front()) l->addPoint(at(v)[0], at(v)[1]);
        lines_ = true;
      } else {
        auto* m = new OGRMultiPoint;
        piece.geometry.reset(m);
        for (const Shape::Vertex& v : part.rings.front()) {
          OGRPoint p(at(v)[0], at(v)[1]);
          m->addGeometry(&p);
        }
        points_ = true;
      }
      piece.geometry->getEnvelope(&piece.envelope);
      whole_.Merge(piece.envelope);
      pieces_.push_back(std::move(piece));
    }
    for (Piece& piece : pieces_) {
      piece.rows = std::make_unique<Strips>(*piece.geometry, false, piece.envelope.MinY - 1, piece.envelope.MaxY + 1,
                                            whole_.MinX, whole_.MaxX);
    }
  }

  // The layer's geometry type: a multi-geometry of the shape's kind, or a
  // collection where it has several.
  OGRwkbGeometryType type() const {
    if (polygons_ + lines_ + points_ > 1) return wkbGeometryCollection;
    return polygons_ ? wkbMultiPolygon : lines_ ? wkbMultiLineString : wkbMultiPoint;
  }

  // The shape's part inside the sheet of these bounds, densified.
  std::unique_ptr<OGRGeometry, GeometryFree> part(const sheets::Bounds& b) {
    const double west = b.west.degrees(), east = b.east.degrees();
    const double south = b.south.degrees(), north = b.north.degrees();
    if (!(south == band_south_ && north == band_north_)) cut_band(south, north);
    OGRMultiPolygon areas;
    OGRMultiLineString lines;
    OGRMultiPoint points;
    int area_parts = 0;
    for (const Piece& piece : pieces_) {
      if (!piece.band) continue;
      for (int turn = -1; turn <= 1; ++turn) {
        const double w = west + 360.0 * turn, e = east + 360.0 * turn;
        if (e < piece.envelope.MinX || w > piece.envelope.MaxX) continue;
        const OGRGeometry* near = piece.columns->holding(w, e);
        if (!near) continue;
        const std::unique_ptr<OGRGeometry, GeometryFree> cut = cut_to(*near, w, south, e, north);
        if (turn != 0) {
          move_points(cut.get(), [turn](double x, double y) { return std::array<double, 2>{x - 360.0 * turn, y}; });
        }
        const int before = areas.getNumGeometries();
        take(cut.get(), piece.kind, areas, lines, points);
        area_parts += areas.getNumGeometries() > before;
      }
    }
    std::unique_ptr<OGRGeometry, GeometryFree> out;
    // Areas of several parts may overlap: their union.
    if (area_parts > 1) {
      out.reset(areas.UnionCascaded());
      if (out && wkbFlatten(out->getGeometryType()) == wkbPolygon) {
        out.reset(OGRGeometryFactory::forceToMultiPolygon(out.release()));
      }
    }
    if (type() == wkbMultiPolygon) {
      if (!out) out.reset(areas.clone());
    } else if (type() == wkbMultiLineString) {
      out.reset(lines.clone());
    } else if (type() == wkbMultiPoint) {
      out.reset(points.clone());
    } else {
      auto* all = new OGRGeometryCollection;
      if (out) {
        all->addGeometryDirectly(out.release());
      } else if (!areas.IsEmpty()) {
        all->addGeometry(&areas);
      }
      if (!lines.IsEmpty()) all->addGeometry(&lines);
      if (!points.IsEmpty()) all->addGeometry(&points);
      out.reset(all);
    }
    if (densify_ > 0) out->segmentize(densify_);
    return out;
  }

 private:
  struct Piece {
    Shape::Part::Kind kind;
    std::unique_ptr<OGRGeometry, GeometryFree> geometry;
    OGREnvelope envelope;
    std::unique_ptr<OGRGeometry, GeometryFree> band;  // its part in the row being cut
    std::unique_ptr<Strips> rows, columns;  // of the piece, of its band
  };

  void cut_band(double south, double north) {
    band_south_ = south;
    band_north_ = north;
    for (Piece& piece : pieces_) {
      piece.columns.reset();
      piece.band.reset();
      if (piece.envelope.MaxY < south || piece.envelope.MinY > north) continue;
      const OGRGeometry* near = piece.rows->holding(south, north);
      if (!near) continue;
      piece.band = cut_to(*near, whole_.MinX - 1, south, whole_.MaxX + 1, north);
      if (piece.band->IsEmpty()) {
        piece.band.reset();
        continue;
      }
      piece.columns = std::make_unique<Strips>(*piece.band, true, whole_.MinX - 1, whole_.MaxX + 1, south, north);
    }
  }

  // The parts of a cut of the piece's own kind (a cut of an area also
  // holds the lines and points where it only touches the sheet).
  static void take(const OGRGeometry* g, Shape::Part::Kind kind, OGRMultiPolygon& areas, OGRMultiLineString& lines,
                   OGRMultiPoint& points) {
    switch (wkbFlatten(g->getGeometryType())) {
      case wkbPolygon:
        if (kind == Shape::Part::Kind::kPolygon && !g->IsEmpty()) areas.addGeometry(g);
        return;
      case wkbLineString:
        if (kind == Shape::Part::Kind::kLine && !g->IsEmpty()) lines.addGeometry(g);
        return;
      case wkbPoint:
        if (kind == Shape::Part::Kind::kPoints && !g->IsEmpty()) points.addGeometry(g);
        return;
      default:
        for (const OGRGeometry* member : *g->toGeometryCollection()) take(member, kind, areas, lines, points);
    }
  }

  double densify_;
  std::vector<Piece> pieces_;
  OGREnvelope whole_;
  bool polygons_ = false, lines_ = false, points_ = false;
  double band_south_ = std::numeric_limits<double>::quiet_NaN(), band_north_ = band_south_;
};

}  // namespace

struct LayerWriter::Impl {
  std::string path;  // the target
  LayerOptions options;
  std::string driver_name;
  bool shapefile = false;
  std::string dir, base, stem;  // the target's directory, file name, and name without ".shp"
  Temporary temp;
  std::size_t slot = temporaries.size();
  std::string temp_path;
  GDALDatasetUniquePtr ds;
  OGRLayer* layer = nullptr;
  bool transaction = false;
  bool existed = false;
  bool appending = false;
  int lock_fd = -1;
  // Each layer written: its name, the features it had, and those added.
  struct Count {
    std::string name;
    std::int64_t before = 0, added = 0;
  };
  std::vector<Count> counts;
  bool committed = false;
  std::optional<Clipper> clipper;

  ~Impl() {
    if (!committed) discard();
    if (lock_fd >= 0) ::close(lock_fd);
  }

  // The target's files, by name in its directory.
  std::vector<std::string> parts() const {
    if (!shapefile) return {base};
    std::vector<std::string> out;
    for (const char* ext : kShapefileParts) out.push_back(stem + ext);
    return out;
  }

  void discard() noexcept {
    {
      QuietErrors quiet;
      ds.reset();
    }
    if (!temp.dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(temp.dir, ec);
    }
    unregister_temporary(slot);
    slot = temporaries.size();
  }

  void open(const std::string& target, const LayerOptions& opts);
  void open_layer(const std::string& name);
  OGRSpatialReference layer_srs() const {
    return lon_lat(options.epsg ? options.epsg : options.crs == Crs::kWgs84 ? 4326 : 4284);
  }
  void lock_target();
  void create_fields();
  bool same_schema(OGRLayer* l, const OGRSpatialReference& srs) const;
  bool reads_back() const;
  void commit();
  template <class Step>
  void step(Step&& s);
};

void LayerWriter::Impl::open(const std::string& target, const LayerOptions& opts) {
  path = target;
  options = opts;
  const std::string ext = extension(path);
  driver_name = ext == "gpkg"                       ? "GPKG"
                : ext == "geojson" || ext == "json" ? "GeoJSON"
                : ext == "kml"                      ? "KML"
                : ext == "shp"                      ? "ESRI Shapefile"
                                                    : "";
  if (driver_name.empty()) throw Error(path + ": the layer's format comes from its extension: .gpkg, .geojson, .kml or .shp");
  if (ext == "kml" && (options.crs != Crs::kWgs84 || options.epsg)) throw Error(path + ": KML is on WGS 84 only");
  if ((options.crs != Crs::kSk42 || options.epsg) && !options.from_sk42) {
    throw Error("no move from SK-42 to the layer's datum");
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
  if (!driver) throw Error("GDAL has no " + driver_name + " driver");
  shapefile = ext == "shp";

  const std::filesystem::path p(path);
  dir = p.has_parent_path() ? p.parent_path().string() : ".";
  base = p.filename().string();
  stem = base.substr(0, base.size() - (shapefile ? 4 : 0));

  struct stat st{};
  // The file's own entry, not what a link at it leads to: a layer is
  // renamed into place, which would put a file where the link was.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) throw Error(path + ": " + link_text(path));
    if (S_ISDIR(st.st_mode)) throw Error(path + ": is a directory");
    if (!S_ISREG(st.st_mode)) throw Error(path + ": is not a regular file");
    existed = true;
  } else if (errno != ENOENT) {
    throw Error(path + ": " + errno_text(errno));
  }
  if (shapefile) {
    // The same for the shapefile's other files, which are renamed with it.
    for (const char* e : kShapefileParts) {
      const std::string part = dir + "/" + stem + e;
      if (::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        throw Error(path + ": " + (p.has_parent_path() ? part : stem + e) + " " + link_text(part));
      }
    }
  }
  if (existed && options.existing == Existing::kRefuse) throw Exists(path + ": exists");
  if (shapefile && !existed && options.existing != Existing::kOverwrite) {
    // A shapefile is several files: one of its parts left without its .shp
    // (a .dbf of the user's own) is not replaced unless asked.
    for (const char* e : kShapefileParts) {
      const std::string part = dir + "/" + stem + e;
      if (::lstat(part.c_str(), &st) == 0) {
        throw Error(path + ": " + (p.has_parent_path() ? part : stem + e) +
                    " exists without it and would be replaced by the layer's own; --overwrite replaces it");
      }
    }
  }
  const bool append = existed && options.existing == Existing::kAppend;
  if (append && driver_name == "KML") throw Error(path + ": a KML file cannot be added to, only replaced");
  if (append) lock_target();

  std::string pattern = dir + "/." + base + ".nomen-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw Error(path + ": cannot make a temporary directory beside it: " + errno_text(errno));
  temp.dir = pattern;
  temp_path = temp.dir + "/" + base;
  for (const std::string& name : parts()) temp.files.push_back(temp.dir + "/" + name);
  if (shapefile) {
    for (const char* e : kShapefileStale) temp.files.push_back(temp.dir + "/" + stem + e);
  } else {
    for (const char* e : {"-journal", "-wal", "-shm"}) temp.files.push_back(temp_path + e);
  }
  slot = register_temporary(&temp);

  const char* const only[] = {driver_name.c_str(), nullptr};
  appending = append;
  if (append) {
    for (const std::string& name : parts()) {
      std::error_code ec;
      const std::string from = dir + "/" + name;
      if (!std::filesystem::exists(from, ec)) continue;
      if (!std::filesystem::copy_file(from, temp.dir + "/" + name, ec))
        throw Error(path + ": cannot copy it to add to it: " + ec.message());
    }
    ds.reset(GDALDataset::Open(temp_path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, only));
    if (!ds) throw Error(gdal_message(path + ": not a " + driver_name + " layer that can be added to"));
  } else {
    ds.reset(driver->Create(temp_path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) throw write_failed(path, "cannot create it", temp.dir);
  }
  if (options.clip) clipper.emplace(*options.clip, options.densify);
  open_layer(options.name);
}

// The layer of that name: found in the file added to, else made.
void LayerWriter::Impl::open_layer(const std::string& name) {
  const OGRSpatialReference srs = layer_srs();
  layer = nullptr;
  Count count{name};
  if (appending) {
    if (driver_name == "GPKG") {
      layer = ds->GetLayerByName(name.c_str());
    } else if (ds->GetLayerCount() == 1) {
      layer = ds->GetLayer(0);
    } else {
      throw Error(path + ": holds " + std::to_string(ds->GetLayerCount()) + " layers, not one");
    }
    if (layer) {
      if (!same_schema(layer, srs))
        throw Error(path + ": its layer «" + layer->GetName() +
                    "» has other fields or another datum than a layer of sheets");
      count.before = layer->GetFeatureCount(TRUE);
    }
  }
  if (!layer) {
    char** layer_options = nullptr;
    // Shapefile attributes are written as UTF-8 and its .cpg says so.
    if (shapefile) layer_options = CSLSetNameValue(layer_options, "ENCODING", "UTF-8");
    const OGRwkbGeometryType type = clipper ? clipper->type() : wkbPolygon;
    if (shapefile && type == wkbGeometryCollection)
      throw Error(path + ": a shapefile holds one kind of geometry, and the shape's parts inside the sheets are "
                         "areas, tracks or points together; a GeoPackage holds them");
    layer = ds->CreateLayer(name.c_str(), const_cast<OGRSpatialReference*>(&srs), type, layer_options);
    CSLDestroy(layer_options);
    if (!layer) throw write_failed(path, "cannot create its layer", temp.dir);
    create_fields();
  }
  counts.push_back(count);
  transaction = ds->StartTransaction() == OGRERR_NONE;
}

// Two runs adding to one file at once would each add to the file as it was,
// and the last to finish would drop the other's sheets: the second refuses.
void LayerWriter::Impl::lock_target() {
  lock_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd < 0) throw Error(path + ": " + errno_text(errno));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw Error(path + ": another run is adding to it; try again when it has finished");
    throw Error(path + ": cannot lock it: " + errno_text(errno));
  }
  // The file locked must still be the one at the path, not one a run that
  // has just finished renamed away.
  struct stat locked{}, now{};
  if (::fstat(lock_fd, &locked) != 0 || ::stat(path.c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
      locked.st_dev != now.st_dev)
    throw Error(path + ": another run is adding to it; try again when it has finished");
}

void LayerWriter::Impl::create_fields() {
  // Every attribute name fits a Shapefile's ten characters.
  for (const auto& [field, type] : fields_of(options)) {
    OGRFieldDefn def(field, type);
    if (layer->CreateField(&def) != OGRERR_NONE)
      throw write_failed(path, std::string("cannot add the field ") + field, temp.dir);
  }
}

bool LayerWriter::Impl::same_schema(OGRLayer* l, const OGRSpatialReference& srs) const {
  OGRFeatureDefn* defn = l->GetLayerDefn();
  for (const auto& [field, type] : fields_of(options)) {
    const int i = defn->GetFieldIndex(field);
    if (i < 0 || defn->GetFieldDefn(i)->GetType() != type) return false;
  }
  const OGRSpatialReference* has = l->GetSpatialRef();
  const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  return has && has->IsSame(&srs, same);
}

namespace {

// The placemarks of a KML file and whether it ends with its closing tag,
// read in pieces: GDAL's KML reader holds the whole document in memory.
std::int64_t count_kml_placemarks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::string tag = "<Placemark";
  std::string piece, carry;
  std::int64_t n = 0;
  std::vector<char> buf(1 << 16);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    piece = carry;
    piece.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    for (auto at = piece.find(tag); at != std::string::npos; at = piece.find(tag, at + tag.size())) ++n;
    // A tag cut between two pieces is found in the next one.
    carry = piece.substr(piece.size() - std::min(piece.size(), tag.size() - 1));
    if (carry.find('<') == std::string::npos) carry.clear();
  }
  if (in.bad()) return -1;
  const auto end = piece.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || !std::string_view(piece).substr(0, end + 1).ends_with("</kml>")) return -1;
  return n;
}

}  // namespace

// Whether every layer written reads back from the start with the features
// it had and those added, each with its geometry.
bool LayerWriter::Impl::reads_back() const {
  if (driver_name == "KML") return counts.size() == 1 && count_kml_placemarks(temp_path) == counts[0].added;
  const char* const only[] = {driver_name.c_str(), nullptr};
  CPLErrorReset();
  GDALDatasetUniquePtr back(GDALDataset::Open(temp_path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, only));
  if (!back) return false;
  for (const Count& c : counts) {
    OGRLayer* l = driver_name == "GPKG" ? back->GetLayerByName(c.name.c_str())
                                        : back->GetLayerCount() == 1 ? back->GetLayer(0) : nullptr;
    if (!l) return false;
    std::int64_t n = 0;
    for (const auto& feature : *l) n += feature->GetGeometryRef() != nullptr;
    if (CPLGetLastErrorType() >= CE_Failure || n != c.before + c.added) return false;
  }
  return true;
}

void LayerWriter::Impl::commit() {
  QuietErrors quiet;
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) throw write_failed(path, "cannot write it", temp.dir);
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw write_failed(path, "cannot write it", temp.dir);
  // A close that failed may show only here (a full disk cuts a GeoJSON
  // file short without an error from GDAL).
  if (!reads_back()) throw write_failed(path, "cannot write it: the layer does not read back whole", temp.dir);

  std::vector<std::string> written;
  for (const std::string& name : parts()) {
    std::error_code ec;
    if (std::filesystem::exists(temp.dir + "/" + name, ec)) written.push_back(name);
  }
  for (const std::string& name : written) sync_path(temp.dir + "/" + name, path);

  HoldSignals hold;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::string from = temp.dir + "/" + written[i], to = dir + "/" + written[i];
    // A new file is not put over one that another run made meanwhile,
    // unless replacing was asked for.
    if (i == 0 && !existed && options.existing != Existing::kOverwrite) {
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) continue;
      if (errno == EEXIST) throw Exists(path + ": exists (another run made it meanwhile)");
      if (errno != EINVAL && errno != ENOSYS) throw Error(path + ": cannot rename the layer into place: " + errno_text(errno));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      if (i == 0) throw Error(path + ": cannot rename the layer into place: " + errno_text(errno));
      throw Partial(path + ": cannot rename " + written[i] + " into place: " + errno_text(errno));
    }
  }
  if (shapefile) {
    for (const char* e : kShapefileStale) ::unlink((dir + "/" + stem + e).c_str());
  }
  committed = true;
  if (const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  std::error_code ec;
  std::filesystem::remove_all(temp.dir, ec);
  unregister_temporary(slot);
  slot = temporaries.size();
}

LayerWriter::LayerWriter(const std::string& path, const LayerOptions& options) : impl_(std::make_unique<Impl>()) {
  QuietErrors quiet;
  impl_->open(path, options);
}

LayerWriter::~LayerWriter() = default;

// Runs one step of the writer; a failure says that the target is untouched.
template <class Step>
void LayerWriter::Impl::step(Step&& s) {
  try {
    s();
  } catch (const Exists&) {
    throw;
  } catch (const Partial&) {
    throw;
  } catch (const std::exception& e) {
    const std::string what = e.what();
    const std::string named = what.starts_with(path + ": ") ? what : path + ": " + what;
    throw Error(existed ? named + "; the file is left as it was" : named);
  }
}

void LayerWriter::add(const sheets::Sheet& s, std::int64_t points) {
  impl_->step([&] { add_now(s, points); });
}

void LayerWriter::next_layer(const std::string& name) {
  Impl& w = *impl_;
  w.step([&] {
    QuietErrors quiet;
    if (!w.layer) throw Error(w.path + ": the layer is already written");
    if (w.driver_name != "GPKG") throw Error(w.path + ": only a GeoPackage holds several layers");
    for (const auto& c : w.counts) {
      if (c.name == name) throw Error(w.path + ": the layer «" + name + "» is written twice");
    }
    if (w.transaction && w.ds->CommitTransaction() != OGRERR_NONE)
      throw write_failed(w.path, "cannot write it", w.temp.dir);
    w.transaction = false;
    w.open_layer(name);
  });
}

void LayerWriter::add_now(const sheets::Sheet& s, std::int64_t points) {
  QuietErrors quiet;
  Impl& w = *impl_;
  if (!w.layer) throw Error(w.path + ": the layer is already written");
  FeaturePtr f(OGRFeature::CreateFeature(w.layer->GetLayerDefn()));
  const sheets::Bounds b = sheets::bounds(s);
  f->SetField("name", sheets::name(s, sheets::Spelling::kCyrillic).c_str());
  f->SetField("name_lat", sheets::name(s, sheets::Spelling::kLatin).c_str());
  f->SetField("scale", static_cast<int>(s.scale()));
  f->SetField("west", b.west.degrees());
  f->SetField("south", b.south.degrees());
  f->SetField("east", b.east.degrees());
  f->SetField("north", b.north.degrees());
  // The bounds are on SK-42 whatever the layer's CRS.
  f->SetField("bounds_crs", "SK-42 (EPSG:4284)");
  if (w.options.labels) f->SetField("label", sheets::name(s, w.options.spelling).c_str());
  if (w.options.points) f->SetField("points", static_cast<GIntBig>(points));
  const bool moved = w.options.crs != Crs::kSk42 || w.options.epsg;
  if (w.clipper) {
    const std::unique_ptr<OGRGeometry, GeometryFree> part = w.clipper->part(b);
    if (moved) move_points(part.get(), w.options.from_sk42);
    f->SetGeometry(part.get());
  } else {
    auto ring = sheets::outline(s, w.options.densify);
    if (moved) {
      for (auto& v : ring) v = w.options.from_sk42(v[0], v[1]);
    }
    const OGRPolygon p = polygon(ring);
    f->SetGeometry(&p);
  }
  // The transformation that moved the outline, named once it has moved.
  if (w.options.operation) f->SetField("operation", w.options.operation().c_str());
  if (w.layer->CreateFeature(f.get()) != OGRERR_NONE) throw write_failed(w.path, "cannot write a feature", w.temp.dir);
  ++w.counts.back().added;
}

void LayerWriter::commit() {
  if (!impl_->layer || impl_->committed) throw Error(impl_->path + ": the layer is already written");
  impl_->layer = nullptr;
  impl_->step([&] { impl_->commit(); });
}

void write_layer(const std::string& path, const std::vector<sheets::Sheet>& list, const LayerOptions& options) {
  LayerWriter writer(path, options);
  for (const sheets::Sheet& s : list) writer.add(s);
  writer.commit();
}

void write_layer(const std::string& path, const SheetSource& source, const LayerOptions& options) {
  LayerWriter writer(path, options);
  source([&writer](const sheets::Sheet& s) { writer.add(s); });
  writer.commit();
}

void remove_temporary_layers() noexcept {
  for (auto& slot : temporaries) {
    if (const Temporary* t = slot.exchange(nullptr)) {
      for (const std::string& f : t->files) ::unlink(f.c_str());
      ::rmdir(t->dir.c_str());
    }
  }
}

std::vector<GridLine> grid_lines(const std::vector<std::array<double, 2>>& area, double step) {
  QuietErrors quiet;
  if (!(step > 0) || !std::isfinite(step)) throw Error("the grid's step must be a positive number of metres");
  const OGRPolygon shape = polygon(area);
  OGREnvelope e;
  shape.getEnvelope(&e);
  const double x0 = std::ceil(e.MinY / step), x1 = std::floor(e.MaxY / step);
  const double y0 = std::ceil(e.MinX / step), y1 = std::floor(e.MaxX / step);
  if ((x1 - x0) + (y1 - y0) > 100'000) throw Error("a step that small gives more than 100,000 grid lines");
  std::vector<GridLine> out;
  auto add = [&](char axis, double metres, double ax, double ay, double bx, double by) {
    OGRLineString line;
    line.addPoint(ax, ay);
    line.addPoint(bx, by);
    const std::unique_ptr<OGRGeometry, GeometryFree> cut(line.Intersection(&shape));
    if (!cut || cut->IsEmpty()) return;
    // The last two digits of the kilometres, and the fraction of a
    // kilometre (to the metre) where the line is not on a whole one. South
    // of the equator, where X is negative, the digits are those of the
    // distance from the equator, as the maps print them: «72» for
    // X = -6172 km.
    char label[32];
    std::snprintf(label, sizeof label, "%06.3f", std::fmod(std::fabs(metres) / 1000, 100.0));
    std::string text = label;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    GridLine g{axis, metres, std::move(text), {}};
    auto take = [&](const OGRLineString* l) {
      std::vector<std::array<double, 2>> run;
      for (const OGRPoint& p : *l) run.push_back({p.getX(), p.getY()});
      if (run.size() >= 2) g.runs.push_back(std::move(run));
    };
    const auto type = wkbFlatten(cut->getGeometryType());
    if (type == wkbLineString) {
      take(cut->toLineString());
    } else if (type == wkbMultiLineString || type == wkbGeometryCollection) {
      for (const OGRGeometry* part : *cut->toGeometryCollection()) {
        if (wkbFlatten(part->getGeometryType()) == wkbLineString) take(part->toLineString());
      }
    }
    if (!g.runs.empty()) out.push_back(std::move(g));
  };
  for (double k = x1; k >= x0; --k) add('X', k * step, e.MinX - step, k * step, e.MaxX + step, k * step);
  for (double k = y0; k <= y1; ++k) add('Y', k * step, k * step, e.MinY - step, k * step, e.MaxY + step);
  return out;
}

void write_grid_layer(const std::string& path, const std::vector<GridLine>& lines, const std::string& crs,
                      const std::string& target) {
  QuietErrors quiet;
  const std::string& shown = target.empty() ? path : target;
  const std::filesystem::path at(path);
  const std::string dir = at.has_parent_path() ? at.parent_path().string() : ".";
  const std::string ext = extension(path);
  const char* driver_name = ext == "gpkg"                       ? "GPKG"
                            : ext == "geojson" || ext == "json" ? "GeoJSON"
                            : ext == "shp"                      ? "ESRI Shapefile"
                            : ext == "kml"                      ? "KML"
                                                                : nullptr;
  if (!driver_name) throw Error(shown + ": a grid layer is .gpkg, .geojson, .shp or .kml");
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
  if (!driver) throw Error(std::string("GDAL has no ") + driver_name + " driver");
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(crs.c_str()) != OGRERR_NONE) throw Error(gdal_message("not a CRS GDAL reads"));
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw write_failed(shown, "cannot create it", dir);
  // GeoJSON is written with its grid coordinates as they are, the CRS named
  // in the file (not the RFC 7946 form, which is WGS 84 only).
  char** layer_options = ext == "geojson" || ext == "json" ? CSLSetNameValue(nullptr, "RFC7946", "NO")
                         : ext == "shp"                    ? CSLSetNameValue(nullptr, "ENCODING", "UTF-8")
                                                           : nullptr;
  OGRLayer* layer = ds->CreateLayer("grid", &srs, wkbMultiLineString, layer_options);
  CSLDestroy(layer_options);
  if (!layer) throw write_failed(shown, "cannot create its layer", dir);
  const std::pair<const char*, OGRFieldType> fields[] = {
      {"axis", OFTString}, {"value", OFTReal}, {"km", OFTReal}, {"label", OFTString}};
  for (const auto& [field, type] : fields) {
    OGRFieldDefn def(field, type);
    if (layer->CreateField(&def) != OGRERR_NONE)
      throw write_failed(shown, std::string("cannot add the field ") + field, dir);
  }
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;
  for (const GridLine& g : lines) {
    FeaturePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    const char axis[2] = {g.axis, 0};
    f->SetField("axis", axis);
    f->SetField("value", g.metres);
    f->SetField("km", g.metres / 1000);
    f->SetField("label", g.label.c_str());
    OGRMultiLineString m;
    for (const auto& run : g.runs) {
      OGRLineString l;
      for (const auto& p : run) l.addPoint(p[0], p[1]);
      m.addGeometry(&l);
    }
    f->SetGeometry(&m);
    if (layer->CreateFeature(f.get()) != OGRERR_NONE) throw write_failed(shown, "cannot write a feature", dir);
  }
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) throw write_failed(shown, "cannot write it", dir);
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw write_failed(shown, "cannot write it", dir);
  // A close that failed may show only when the file is read (a full disk
  // cuts a GeoJSON or KML file short without an error from GDAL): every
  // line must read back.
  std::int64_t back = -1;
  if (ext == "kml") {
    back = count_kml_placemarks(path);
  } else {
    const char* const only[] = {driver_name, nullptr};
    CPLErrorReset();
    GDALDatasetUniquePtr in(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, only));
    if (OGRLayer* l = in && in->GetLayerCount() == 1 ? in->GetLayer(0) : nullptr) {
      back = 0;
      for (const auto& feature : *l) back += feature->GetGeometryRef() != nullptr;
      if (CPLGetLastErrorType() >= CE_Failure) back = -1;
    }
  }
  if (back != static_cast<std::int64_t>(lines.size()))
    throw write_failed(shown, "cannot write it: the layer does not read back whole", dir);
}

void write_gcp_vrt(const std::string& raster, const std::string& vrt, const std::vector<Gcp>& gcps,
                   const std::string& crs, const std::string& target) {
  QuietErrors quiet;
  const std::string& shown = target.empty() ? vrt : target;
  const std::filesystem::path at(vrt);
  const std::string dir = at.has_parent_path() ? at.parent_path().string() : ".";
  VSIStatBufL st;
  if (VSIStatL(raster.c_str(), &st) != 0) throw Error(raster + ": no such file");
  GDALDatasetUniquePtr src(GDALDataset::Open(raster.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!src) throw Error(gdal_message(raster + ": not a raster GDAL reads"));
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(crs.c_str()) != OGRERR_NONE) throw Error(gdal_message("not a CRS GDAL reads"));
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  std::vector<GDAL_GCP> list(gcps.size());
  GDALInitGCPs(static_cast<int>(list.size()), list.data());
  for (std::size_t i = 0; i < gcps.size(); ++i) {
    CPLFree(list[i].pszId);
    list[i].pszId = CPLStrdup(gcps[i].id.c_str());
    list[i].dfGCPPixel = gcps[i].pixel;
    list[i].dfGCPLine = gcps[i].line;
    list[i].dfGCPX = gcps[i].x;
    list[i].dfGCPY = gcps[i].y;
  }
  struct GcpsFree {
    std::vector<GDAL_GCP>& l;
    ~GcpsFree() { GDALDeinitGCPs(static_cast<int>(l.size()), l.data()); }
  } free_gcps{list};

  // A copy of the raster as a VRT (each band read from the file), with the
  // GCPs set on it; the VRT driver writes the file when it is closed.
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("VRT");
  if (!driver) throw Error("GDAL has no VRT driver");
  GDALDatasetUniquePtr out(driver->CreateCopy(vrt.c_str(), src.get(), FALSE, nullptr, nullptr, nullptr));
  if (!out) throw write_failed(shown, "cannot create it", dir);
  if (out->SetGCPs(static_cast<int>(list.size()), list.data(), &srs) != CE_None) {
    throw write_failed(shown, "cannot set its GCPs", dir);
  }
  out.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw write_failed(shown, "cannot write it", dir);

  GDALDatasetUniquePtr back(GDALDataset::Open(vrt.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!back || back->GetGCPCount() != static_cast<int>(gcps.size()) || !back->GetGCPSpatialRef()) {
    throw write_failed(shown, "what was written does not read back with its GCPs", dir);
  }
}

std::string gdal_version() { return GDALVersionInfo("RELEASE_NAME"); }

}  // namespace nomen::gis
