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

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

Shape Shape::read(const std::string& path) {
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
  GDALDatasetUniquePtr ds(GDALDataset::Open(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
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

// Makes the file's data durable before it is renamed into place.
void sync_path(const std::string& path, const std::string& target) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(target + ": cannot write it: " + errno_text(errno));
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  if (!ok) throw Error(target + ": cannot write it: " + errno_text(error));
}

const std::pair<const char*, OGRFieldType> kFields[] = {{"name", OFTString},  {"name_lat", OFTString},
                                                        {"scale", OFTInteger}, {"west", OFTReal},
                                                        {"south", OFTReal},   {"east", OFTReal},
                                                        {"north", OFTReal}};

// A shapefile's files: the first is the one named on the command line.
const char* const kShapefileParts[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
// Files of an old shapefile that a new one does not have and that would
// no longer fit it (spatial indexes).
const char* const kShapefileStale[] = {".qix", ".sbn", ".sbx"};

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
  int lock_fd = -1;
  std::int64_t before = 0, added = 0;
  bool committed = false;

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
  void lock_target();
  void create_fields();
  bool same_schema(OGRLayer* l, const OGRSpatialReference& srs) const;
  std::int64_t count_back() const;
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
  if (ext == "kml" && options.crs != Crs::kWgs84) throw Error(path + ": KML is on WGS 84 only (--datum wgs84)");
  if (options.crs != Crs::kSk42 && !options.from_sk42) throw Error("no move from SK-42 to the layer's datum");
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
  if (!driver) throw Error("GDAL has no " + driver_name + " driver");
  shapefile = ext == "shp";

  const std::filesystem::path p(path);
  dir = p.has_parent_path() ? p.parent_path().string() : ".";
  base = p.filename().string();
  stem = base.substr(0, base.size() - (shapefile ? 4 : 0));

  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Error(path + ": is a directory");
    if (!S_ISREG(st.st_mode)) throw Error(path + ": is not a regular file");
    existed = true;
  } else if (errno != ENOENT) {
    throw Error(path + ": " + errno_text(errno));
  }
  if (existed && options.existing == Existing::kRefuse) throw Exists(path + ": exists");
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

  const OGRSpatialReference srs = lon_lat(options.crs == Crs::kWgs84 ? 4326 : 4284);
  const char* const only[] = {driver_name.c_str(), nullptr};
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
    if (driver_name == "GPKG") {
      layer = ds->GetLayerByName(options.name.c_str());
    } else if (ds->GetLayerCount() == 1) {
      layer = ds->GetLayer(0);
    } else {
      throw Error(path + ": holds " + std::to_string(ds->GetLayerCount()) + " layers, not one");
    }
    if (layer) {
      if (!same_schema(layer, srs))
        throw Error(path + ": its layer «" + layer->GetName() +
                    "» has other fields or another datum than a layer of sheets");
      before = layer->GetFeatureCount(TRUE);
    }
  } else {
    ds.reset(driver->Create(temp_path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) throw Error(gdal_message(path + ": cannot create it"));
  }
  if (!layer) {
    char** layer_options = nullptr;
    // Shapefile attributes are written as UTF-8 and its .cpg says so.
    if (shapefile) layer_options = CSLSetNameValue(layer_options, "ENCODING", "UTF-8");
    layer = ds->CreateLayer(options.name.c_str(), const_cast<OGRSpatialReference*>(&srs), wkbPolygon, layer_options);
    CSLDestroy(layer_options);
    if (!layer) throw Error(gdal_message(path + ": cannot create its layer"));
    create_fields();
  }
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
  for (const auto& [field, type] : kFields) {
    OGRFieldDefn def(field, type);
    if (layer->CreateField(&def) != OGRERR_NONE) throw Error(gdal_message(path + ": cannot add the field " + field));
  }
}

bool LayerWriter::Impl::same_schema(OGRLayer* l, const OGRSpatialReference& srs) const {
  OGRFeatureDefn* defn = l->GetLayerDefn();
  for (const auto& [field, type] : kFields) {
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

// The features of the written file, read back from the start.
std::int64_t LayerWriter::Impl::count_back() const {
  if (driver_name == "KML") return count_kml_placemarks(temp_path);
  const char* const only[] = {driver_name.c_str(), nullptr};
  CPLErrorReset();
  GDALDatasetUniquePtr back(GDALDataset::Open(temp_path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, only));
  if (!back) return -1;
  OGRLayer* l = driver_name == "GPKG" ? back->GetLayerByName(options.name.c_str())
                                      : back->GetLayerCount() == 1 ? back->GetLayer(0) : nullptr;
  if (!l) return -1;
  std::int64_t n = 0;
  for (const auto& feature : *l) n += feature->GetGeometryRef() != nullptr;
  return CPLGetLastErrorType() >= CE_Failure ? -1 : n;
}

void LayerWriter::Impl::commit() {
  QuietErrors quiet;
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) throw Error(gdal_message(path + ": cannot write it"));
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw Error(gdal_message(path + ": cannot write it"));
  // A close that failed may show only here (a full disk cuts a GeoJSON
  // file short without an error from GDAL).
  const std::int64_t n = count_back();
  if (n != before + added) throw Error(gdal_message(path + ": cannot write it: the layer does not read back whole"));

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

void LayerWriter::add(const sheets::Sheet& s) {
  impl_->step([&] { add_now(s); });
}

void LayerWriter::add_now(const sheets::Sheet& s) {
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
  auto ring = sheets::outline(s, w.options.densify);
  if (w.options.crs == Crs::kWgs84) {
    for (auto& v : ring) v = w.options.from_sk42(v[0], v[1]);
  }
  const OGRPolygon p = polygon(ring);
  f->SetGeometry(&p);
  if (w.layer->CreateFeature(f.get()) != OGRERR_NONE) throw Error(gdal_message(w.path + ": cannot write a feature"));
  ++w.added;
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

void remove_temporary_layers() noexcept {
  for (auto& slot : temporaries) {
    if (const Temporary* t = slot.exchange(nullptr)) {
      for (const std::string& f : t->files) ::unlink(f.c_str());
      ::rmdir(t->dir.c_str());
    }
  }
}

std::string gdal_version() { return GDALVersionInfo("RELEASE_NAME"); }

}  // namespace nomen::gis
