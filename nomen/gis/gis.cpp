// The only code that talks to GDAL/OGR. Every GDAL object is held by an
// owning pointer or lives on the stack; GDAL's error messages are kept off
// the terminal and come back in the exceptions.
#include "nomen/gis.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <mutex>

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

// Applies a Reproject to every vertex of a geometry, through OGR's own walk
// over the geometry.
class Move final : public OGRCoordinateTransformation {
 public:
  explicit Move(const Reproject& move) : move_(move) {}
  using OGRCoordinateTransformation::Transform;
  OGRSpatialReference* GetSourceCS() override { return nullptr; }
  OGRSpatialReference* GetTargetCS() override { return nullptr; }
  int Transform(int n, double* x, double* y, double*, double*, int* ok) override {
    bool all = true;
    for (int i = 0; i < n; ++i) {
      bool done = false;
      try {
        const auto [lon, lat] = move_(x[i], y[i]);
        x[i] = lon;
        y[i] = lat;
        done = true;
      } catch (const std::exception& e) {
        if (failure.empty()) failure = e.what();
      }
      if (ok) ok[i] = done;
      all = all && done;
    }
    return all;
  }
  OGRCoordinateTransformation* Clone() const override { return new Move(move_); }
  OGRCoordinateTransformation* GetInverse() const override { return nullptr; }

  std::string failure;

 private:
  const Reproject& move_;
};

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

}  // namespace

void Shape::Free::operator()(OGRGeometry* g) const { OGRGeometryFactory::destroyGeometry(g); }

Shape::Shape(Shape&&) noexcept = default;
Shape& Shape::operator=(Shape&&) noexcept = default;
Shape::~Shape() = default;

void Shape::add(const OGRGeometry* g, bool swap_xy) {
  if (g->IsEmpty()) return;
  // Collections are split into their members: the intersection test takes
  // each on its own.
  if (wkbFlatten(g->getGeometryType()) == wkbGeometryCollection) {
    for (const OGRGeometry* member : *g->toGeometryCollection()) add(member, swap_xy);
    return;
  }
  std::unique_ptr<OGRGeometry, Free> copy(g->clone());
  if (swap_xy) copy->swapXY();
  parts_.push_back(std::move(copy));
}

Shape Shape::read(const std::string& path) {
  QuietErrors quiet;
  VSIStatBufL st;
  if (VSIStatL(path.c_str(), &st) != 0) throw Error(path + ": no such file");
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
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
      if (const OGRGeometry* g = feature->GetGeometryRef()) s.add(g, swap);
    }
  }
  if (s.parts_.empty()) throw Error(path + ": no geometry in it");
  return s;
}

Shape Shape::from_wkt(std::string_view wkt) {
  QuietErrors quiet;
  const std::string text(wkt);
  OGRGeometry* g = nullptr;
  if (OGRGeometryFactory::createFromWkt(text.c_str(), nullptr, &g) != OGRERR_NONE || !g) {
    OGRGeometryFactory::destroyGeometry(g);
    throw Error("not a WKT geometry: «" + text + "»");
  }
  const std::unique_ptr<OGRGeometry, Free> owned(g);
  Shape s;
  s.add(g, false);
  if (s.parts_.empty()) throw Error("the WKT geometry is empty");
  return s;
}

Shape Shape::from_box(const Box& b) {
  if (!(b.west <= b.east && b.south <= b.north)) throw Error("a box is west, south, east, north with west <= east and south <= north");
  Shape s;
  s.parts_.emplace_back(
      polygon({{b.west, b.south}, {b.east, b.south}, {b.east, b.north}, {b.west, b.north}, {b.west, b.south}})
          .clone());
  return s;
}

void Shape::reproject(const Reproject& move, Crs to) {
  QuietErrors quiet;
  Move m(move);
  for (auto& part : parts_) {
    if (part->transform(&m) != OGRERR_NONE) throw Error(m.failure.empty() ? gdal_message("cannot move the shape") : m.failure);
  }
  crs_ = to;
}

Box Shape::envelope() const {
  OGREnvelope all;
  for (const auto& part : parts_) {
    OGREnvelope e;
    part->getEnvelope(&e);
    all.Merge(e);
  }
  return {all.MinX, all.MinY, all.MaxX, all.MaxY};
}

bool Shape::meets(const std::vector<std::array<double, 2>>& ring) const {
  QuietErrors quiet;
  const OGRPolygon p = polygon(ring);
  return std::any_of(parts_.begin(), parts_.end(), [&](const auto& part) { return part->Intersects(&p); });
}

std::vector<sheets::Sheet> cover(const Shape& shape, sheets::Scale scale) {
  using sheets::Angle;
  const Box e = shape.envelope();
  const sheets::Bounds box{Angle::from_degrees(e.west), Angle::from_degrees(e.south), Angle::from_degrees(e.east),
                           Angle::from_degrees(e.north)};
  std::vector<sheets::Sheet> out;
  for (const sheets::Sheet& s : sheets::sheets_meeting(box, scale)) {
    const sheets::Bounds b = sheets::bounds(s);
    const double w = b.west.degrees(), so = b.south.degrees(), ea = b.east.degrees(), n = b.north.degrees();
    if (shape.meets({{w, so}, {ea, so}, {ea, n}, {w, n}, {w, so}})) out.push_back(s);
  }
  return out;
}

void write_layer(const std::string& path, const std::vector<sheets::Sheet>& list, const LayerOptions& options) {
  QuietErrors quiet;
  const std::string ext = extension(path);
  const char* driver_name = ext == "gpkg"                    ? "GPKG"
                            : ext == "geojson" || ext == "json" ? "GeoJSON"
                            : ext == "kml"                   ? "KML"
                            : ext == "shp"                   ? "ESRI Shapefile"
                                                             : nullptr;
  if (!driver_name) throw Error(path + ": the layer's format comes from its extension: .gpkg, .geojson, .kml or .shp");
  if (ext == "kml" && options.crs != Crs::kWgs84) throw Error(path + ": KML is on WGS 84 only (--datum wgs84)");
  if (options.crs != Crs::kSk42 && !options.from_sk42) throw Error("no move from SK-42 to the layer's datum");
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
  if (!driver) throw Error(std::string("GDAL has no ") + driver_name + " driver");
  VSIStatBufL st;
  if (VSIStatL(path.c_str(), &st) == 0 && driver->Delete(path.c_str()) != CE_None) {
    throw Error(gdal_message(path + ": cannot replace it"));
  }
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw Error(gdal_message(path + ": cannot create it"));

  OGRSpatialReference srs = lon_lat(options.crs == Crs::kWgs84 ? 4326 : 4284);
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
                                                         {"north", OFTReal}};
  for (const auto& [field, type] : fields) {
    OGRFieldDefn def(field, type);
    if (layer->CreateField(&def) != OGRERR_NONE) throw Error(gdal_message(path + ": cannot add the field " + field));
  }
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;
  for (const sheets::Sheet& s : list) {
    FeaturePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    const sheets::Bounds b = sheets::bounds(s);
    f->SetField("name", sheets::name(s, sheets::Spelling::kCyrillic).c_str());
    f->SetField("name_lat", sheets::name(s, sheets::Spelling::kLatin).c_str());
    f->SetField("scale", static_cast<int>(s.scale()));
    f->SetField("west", b.west.degrees());
    f->SetField("south", b.south.degrees());
    f->SetField("east", b.east.degrees());
    f->SetField("north", b.north.degrees());
    auto ring = sheets::outline(s, options.densify);
    if (options.crs == Crs::kWgs84) {
      for (auto& v : ring) v = options.from_sk42(v[0], v[1]);
    }
    const OGRPolygon p = polygon(ring);
    f->SetGeometry(&p);
    if (layer->CreateFeature(f.get()) != OGRERR_NONE) throw Error(gdal_message(path + ": cannot write a feature"));
  }
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) throw Error(gdal_message(path + ": cannot write it"));
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw Error(gdal_message(path + ": cannot write it"));
}

std::string gdal_version() { return GDALVersionInfo("RELEASE_NAME"); }

}  // namespace nomen::gis
