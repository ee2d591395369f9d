// The only code that talks to GDAL/OGR. Every GDAL object is held by an
// owning pointer or lives on the stack; GDAL's error messages are kept off
// the terminal and come back in the exceptions.
#include "nomen/gis.h"

#include "sheets/exact.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

Crs crs_of(const OGRSpatialReference* srs) {
  if (!srs) return Crs::kUnstated;
  const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  const OGRSpatialReference wgs84 = lon_lat(4326), sk42 = lon_lat(4284);
  if (srs->IsSame(&wgs84, same)) return Crs::kWgs84;
  if (srs->IsSame(&sk42, same)) return Crs::kSk42;
  const char* name = srs->GetName();
  throw Error(std::string("the file's coordinates are on «") + (name ? name : "an unknown system") +
              "»; WGS 84 or SK-42 longitude and latitude are read");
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

Shape Shape::read(const std::string& path) { return read(path, {}); }

Shape Shape::read(const std::string& path, const std::vector<std::string>& drivers) {
  QuietErrors quiet;
  VSIStatBufL st;
  if (VSIStatL(path.c_str(), &st) != 0) throw Error(path + ": no such file");
  std::vector<const char*> allowed;
  for (const std::string& d : drivers) allowed.push_back(d.c_str());
  allowed.push_back(nullptr);
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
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
    const Crs crs = crs_of(srs);
    if (!first && crs != s.crs_) throw Error(path + ": its layers are on different datums");
    s.crs_ = crs;
    first = false;
    // A latitude-first axis order in the data is turned round.
    const bool swap = srs && srs->GetDataAxisToSRSAxisMapping() == std::vector<int>{1, 2} &&
                      srs->EPSGTreatsAsLatLong();
    for (const auto& feature : *layer) {
      if (const OGRGeometry* g = feature->GetGeometryRef()) {
        try {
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

void write_layer(const std::string& path, const std::vector<sheets::Sheet>& list, const LayerOptions& options) {
  write_layer(
      path, [&list](const std::function<void(const sheets::Sheet&)>& add) { for (const auto& s : list) add(s); },
      options);
}

void write_layer(const std::string& path, const SheetSource& list, const LayerOptions& options) {
  QuietErrors quiet;
  const std::string ext = extension(path);
  const char* driver_name = ext == "gpkg"                    ? "GPKG"
                            : ext == "geojson" || ext == "json" ? "GeoJSON"
                            : ext == "kml"                   ? "KML"
                            : ext == "shp"                   ? "ESRI Shapefile"
                                                             : nullptr;
  if (!driver_name) throw Error(path + ": the layer's format comes from its extension: .gpkg, .geojson, .kml or .shp");
  if (ext == "kml" && (options.crs != Crs::kWgs84 || options.epsg)) throw Error(path + ": KML is on WGS 84 only");
  if ((options.crs != Crs::kSk42 || options.epsg) && !options.from_sk42) {
    throw Error("no move from SK-42 to the layer's datum");
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
  if (!driver) throw Error(std::string("GDAL has no ") + driver_name + " driver");
  VSIStatBufL st;
  if (VSIStatL(path.c_str(), &st) == 0 && driver->Delete(path.c_str()) != CE_None) {
    throw Error(gdal_message(path + ": cannot replace it"));
  }
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw Error(gdal_message(path + ": cannot create it"));

  OGRSpatialReference srs = lon_lat(options.epsg ? options.epsg : options.crs == Crs::kWgs84 ? 4326 : 4284);
  char** layer_options = nullptr;
  // Shapefile attributes are written as UTF-8 and its .cpg says so.
  if (ext == "shp") layer_options = CSLSetNameValue(layer_options, "ENCODING", "UTF-8");
  OGRLayer* layer = ds->CreateLayer("sheets", &srs, wkbPolygon, layer_options);
  CSLDestroy(layer_options);
  if (!layer) throw Error(gdal_message(path + ": cannot create its layer"));
  // Every attribute name fits a Shapefile's ten characters.
  const std::pair<const char*, OGRFieldType> fields[] = {{"name", OFTString},  {"name_lat", OFTString},
                                                         {"scale", OFTInteger}, {"west", OFTReal},
                                                         {"south", OFTReal},   {"east", OFTReal},
                                                         {"north", OFTReal},   {"bounds_crs", OFTString}};
  for (const auto& [field, type] : fields) {
    OGRFieldDefn def(field, type);
    if (layer->CreateField(&def) != OGRERR_NONE) throw Error(gdal_message(path + ": cannot add the field " + field));
  }
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;
  list([&](const sheets::Sheet& s) {
    FeaturePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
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
    auto ring = sheets::outline(s, options.densify);
    if (options.crs != Crs::kSk42 || options.epsg) {
      for (auto& v : ring) v = options.from_sk42(v[0], v[1]);
    }
    const OGRPolygon p = polygon(ring);
    f->SetGeometry(&p);
    if (layer->CreateFeature(f.get()) != OGRERR_NONE) throw Error(gdal_message(path + ": cannot write a feature"));
  });
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) throw Error(gdal_message(path + ": cannot write it"));
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw Error(gdal_message(path + ": cannot write it"));
}

std::string gdal_version() { return GDALVersionInfo("RELEASE_NAME"); }

}  // namespace nomen::gis
