// The only code that talks to PROJ. Every PROJ object is held by an owning
// pointer and destroyed before its context.
#include "nomen/geodesy.h"

#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace nomen::geodesy {

namespace {

struct PjFree {
  void operator()(PJ* p) const { proj_destroy(p); }
};
struct ContextFree {
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct ListFree {
  void operator()(PJ_OBJ_LIST* l) const { proj_list_destroy(l); }
};
struct FactoryFree {
  void operator()(PJ_OPERATION_FACTORY_CONTEXT* f) const { proj_operation_factory_context_destroy(f); }
};
using Pj = std::unique_ptr<PJ, PjFree>;

std::string lower_letters(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '-' && c != ' ' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

int zone_count(int width) { return 360 / width; }

}  // namespace

Datum parse_datum(std::string_view text) {
  const std::string t = lower_letters(text);
  if (t == "sk42" || t == "pulkovo1942" || t == "ck42") return Datum::kSk42;
  if (t == "wgs84") return Datum::kWgs84;
  throw Error("unknown datum «" + std::string(text) + "»: sk42 or wgs84");
}

std::string_view datum_label(Datum d) { return d == Datum::kSk42 ? "SK-42" : "WGS 84"; }

void check_zone(const Zone& z) {
  if (z.width != 6 && z.width != 3) throw Error("zone width is 6 or 3 degrees");
  if (z.number < 1 || z.number > zone_count(z.width)) {
    throw Error("no " + std::to_string(z.width) + "° zone " + std::to_string(z.number) + ": zones are 1.." +
                std::to_string(zone_count(z.width)));
  }
}

Zone zone_of_easting(double y, int width) {
  if (!std::isfinite(y)) throw Error("the easting is not a number");
  const Zone z(ZoneWidth(width), static_cast<int>(std::clamp(std::floor(y / 1e6), -1.0, 1000.0)));
  if (z.number < 1 || z.number > zone_count(width)) {
    throw Error("the easting's millions are the zone (7,412,000 m is zone 7); this one gives no " +
                std::to_string(width) + "° zone");
  }
  return z;
}

Zone zone_at(double lon, int width) {
  // Into [0, 360) east of Greenwich, then the zone whose western edge is at
  // or before the longitude.
  double east = std::fmod(lon, 360.0);
  if (east < 0) east += 360.0;
  if (width == 6) return Zone(ZoneWidth(6), static_cast<int>(std::floor(east / 6.0)) % 60 + 1);
  // 3° zone n is centred on 3n°, from 3n − 1.5° to 3n + 1.5°; zone 120 is
  // centred on 0°.
  const int n = static_cast<int>(std::floor((east + 1.5) / 3.0)) % 120;
  return Zone(ZoneWidth(3), n == 0 ? 120 : n);
}

double central_meridian(const Zone& z) {
  check_zone(z);
  const double east = z.width == 6 ? 6.0 * z.number - 3.0 : 3.0 * z.number;
  return east >= 180.0 ? east - 360.0 : east;
}

struct Geodesy::Impl {
  // Made on first use, as everything else: a Geodesy that is never asked
  // for a coordinate does not reach PROJ at all.
  std::unique_ptr<PJ_CONTEXT, ContextFree> ctx;
  Pj sk42;     // EPSG:4284
  Pj datum;    // EPSG:5044, longitude first
  // By zone (slot()): the grid's CRS, the operation SK-42 (lon, lat) ->
  // (easting, northing), and its label; a batch looks them up per point.
  static constexpr std::size_t kSlots = 1 + 60 + 1 + 120;
  static std::size_t slot(const Zone& z) {
    check_zone(z);
    return static_cast<std::size_t>(z.width == 6 ? z.number : 61 + z.number);
  }
  std::array<Pj, kSlots> grid_crs;
  std::array<Pj, kSlots> grid_op;
  std::array<std::string, kSlots> grid_labels;
  std::map<int, Pj> crs_op;                    // SK-42 (lon, lat) -> another CRS, by EPSG code

  // A second context for the 6° zones' pipelines, which need no file of
  // PROJ's: its search path is a place where no file can be, so that PROJ
  // does not open its database for them (opening proj.db and reading its
  // schema is most of PROJ's first use, and a call that only projects
  // points on SK-42 needs nothing from it). PROJ logs that it found no
  // database; that is expected here, and not shown.
  std::unique_ptr<PJ_CONTEXT, ContextFree> bare;
  PJ_CONTEXT* bare_context() {
    if (!bare) {
      bare.reset(proj_context_create());
      if (!bare) throw Error("PROJ: cannot create a context");
      const char* const nowhere[] = {"/dev/null"};
      proj_context_set_search_paths(bare.get(), 1, nowhere);
      proj_log_level(bare.get(), PJ_LOG_NONE);
      proj_log_func(bare.get(), nullptr, [](void*, int, const char*) {});
    }
    return bare.get();
  }

  PJ_CONTEXT* context() {
    if (!ctx) {
      ctx.reset(proj_context_create());
      if (!ctx) throw Error("PROJ: cannot create a context");
      // Failures come back as exceptions with PROJ's message, not on stderr.
      proj_log_level(ctx.get(), PJ_LOG_NONE);
    }
    return ctx.get();
  }

  [[noreturn]] void fail(const std::string& what) {
    const int e = proj_context_errno(context());
    std::string msg = "PROJ: " + what;
    if (e != 0) msg += std::string(": ") + proj_context_errno_string(context(), e);
    throw Error(msg);
  }

  Pj from_database(const char* code, PJ_CATEGORY category) {
    database();
    Pj p(proj_create_from_database(context(), "EPSG", code, category, 0, nullptr));
    if (!p) fail(std::string("EPSG:") + code + " is not in PROJ's database");
    return p;
  }

  // PROJ's objects use the authority's axis order (latitude first, and for
  // these grids northing first); the normalized operation takes longitude
  // first and gives easting first, and the callers name the axes.
  Pj normalized(Pj op) {
    Pj n(proj_normalize_for_visualization(context(), op.get()));
    if (!n) fail("cannot normalize the axis order");
    return n;
  }

  PJ* geographic() {
    if (!sk42) sk42 = from_database("4284", PJ_CATEGORY_CRS);
    return sk42.get();
  }

  std::string operation;  // empty: PROJ's choice by area of use; else «EPSG:NNNN»
  std::string last_used;  // the label of the operation of the last move
  // The last move's operation is yet to be named by PROJ (see
  // note_operation): done only when last_operation() wants it.
  bool pending = false;

  // Without an operation given, a point is moved as proj_trans() moves it
  // with an object of proj_create_crs_to_crs(): by the best of the
  // operations PROJ lists between the two datums whose area of use holds
  // the point, else by the first that needs no grid. PROJ's own chooser
  // (proj_get_suggested_operation) picks it here from the same list, so
  // that the operation used is known by its place and named once, where
  // proj_trans_get_last_used_operation() clones it at every call, and a
  // point outside every area does not send PROJ through the list and its
  // database again for its fallback.
  struct Candidate {
    Pj op;              // made on first use
    std::string label;  // «EPSG:5044», formed on first use
  };
  std::unique_ptr<PJ_OBJ_LIST, ListFree> candidates;
  std::vector<Candidate> candidate_ops;
  int fallback = -1;          // the first that needs no grid; -1: none
  int last_candidate = -1;    // that of the last move; -1: the move went through `datum`

  PJ* datum_op() {
    if (datum) return datum.get();
    database();
    if (operation.empty()) {
      // As cs2cs does: every operation PROJ knows between the two, each
      // point moved by the best one whose area of use holds it.
      // The operations keep the authority's axis order (latitude first),
      // so that the one used can be asked for by its code.
      datum.reset(proj_create_crs_to_crs(context(), "EPSG:4284", "EPSG:4326", nullptr));
      if (!datum) fail("no operation between Pulkovo 1942 and WGS 84");
    } else {
      datum = from_database(operation.substr(5).c_str(), PJ_CATEGORY_COORDINATE_OPERATION);
      last_used = operation;
    }
    return datum.get();
  }

  static std::string label_of(PJ* op) {
    const char* auth = proj_get_id_auth_name(op, 0);
    const char* code = proj_get_id_code(op, 0);
    return auth && code ? std::string(auth) + ":" + code : std::string(proj_get_name(op));
  }

  // The list of operations that proj_create_crs_to_crs() chooses among,
  // asked for with its criteria.
  void list_candidates() {
    database();
    PJ_CONTEXT* c = context();
    std::unique_ptr<PJ_OPERATION_FACTORY_CONTEXT, FactoryFree> factory(
        proj_create_operation_factory_context(c, nullptr));
    if (!factory) fail("cannot list the operations between Pulkovo 1942 and WGS 84");
    proj_operation_factory_context_set_spatial_criterion(c, factory.get(),
                                                         PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    proj_operation_factory_context_set_grid_availability_use(
        c, factory.get(),
        proj_context_is_network_enabled(c) ? PROJ_GRID_AVAILABILITY_KNOWN_AVAILABLE
                                           : PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
    Pj source(proj_create_from_database(c, "EPSG", "4284", PJ_CATEGORY_CRS, 0, nullptr));
    Pj target(proj_create_from_database(c, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
    if (!source || !target) fail("Pulkovo 1942 or WGS 84 is not in PROJ's database");
    candidates.reset(proj_create_operations(c, source.get(), target.get(), factory.get()));
    if (!candidates) fail("cannot list the operations between Pulkovo 1942 and WGS 84");
    candidate_ops.resize(static_cast<std::size_t>(proj_list_get_count(candidates.get())));
    // The fallback: among those PROJ keeps for choosing (the ones with an
    // area of use), the first that needs no grid.
    for (std::size_t i = 0; i < candidate_ops.size() && fallback < 0; ++i) {
      PJ* op = candidate(static_cast<int>(i));
      double w, so, e, n;
      if (proj_get_area_of_use(c, op, &w, &so, &e, &n, nullptr) &&
          proj_coordoperation_get_grid_used_count(c, op) == 0) {
        fallback = static_cast<int>(i);
      }
    }
  }

  PJ* candidate(int i) {
    Candidate& k = candidate_ops[static_cast<std::size_t>(i)];
    if (!k.op) {
      k.op.reset(proj_list_get(context(), candidates.get(), i));
      if (!k.op) fail("cannot make the operation PROJ chose");
    }
    return k.op.get();
  }

  // A move between the datums: longitude first in and out.
  std::pair<double, double> move(PJ_DIRECTION dir, double lon, double lat) {
    if (operation.empty()) {
      if (!candidates) list_candidates();
      // With one operation only, proj_create_crs_to_crs() gives that one
      // itself, named as before.
      if (candidate_ops.size() > 1) {
        const PJ_COORD in = proj_coord(lat, lon, 0, 0);
        int i = proj_get_suggested_operation(context(), candidates.get(), dir, in);
        if (i < 0) i = fallback;
        if (i >= 0) {
          PJ* op = candidate(i);
          proj_errno_reset(op);
          const PJ_COORD out = proj_trans(op, dir, in);
          if (proj_errno(op) == 0 && std::isfinite(out.xy.x) && std::isfinite(out.xy.y)) {
            last_candidate = i;
            pending = true;
            return {out.xy.y, out.xy.x};
          }
        }
        // The operation chosen failed on the point: PROJ then tries the
        // next best, as proj_trans() does with all of them.
      }
    }
    const auto [to_lat, to_lon] = trans(datum_op(), dir, lat, lon);
    last_candidate = -1;
    pending = operation.empty();
    return {to_lon, to_lat};
  }

  // The label of the operation the last move used.
  void note_operation() {
    if (!operation.empty()) return;
    if (last_candidate >= 0) {
      Candidate& k = candidate_ops[static_cast<std::size_t>(last_candidate)];
      if (k.label.empty()) k.label = label_of(k.op.get());
      last_used = k.label;
      return;
    }
    Pj used(proj_trans_get_last_used_operation(datum.get()));
    last_used = used ? label_of(used.get()) : std::string(proj_get_name(datum.get()));
  }

  // PROJ's database must be there before anything is asked of it: a broken
  // installation is one error, not one per point.
  void database() {
    if (checked) return;
    const char* path = proj_context_get_database_path(context());
    if (!path || !*path) {
      const char* data = std::getenv("PROJ_DATA");
      if (!data) data = std::getenv("PROJ_LIB");
      throw Error(std::string("PROJ cannot open its database proj.db") +
                  (data ? std::string(" (PROJ_DATA is «") + data + "»)" : std::string()));
    }
    checked = true;
  }
  bool checked = false;

  Pj build_zone_crs(const Zone& z) {
    if (z.width == 6 && z.number >= 2 && z.number <= 32) {
      return from_database(std::to_string(28400 + z.number).c_str(), PJ_CATEGORY_CRS);
    }
    if (z.width == 6) {
      // Zones 1 and 33–60: the same transverse Mercator as the coded
      // zones, on the Pulkovo 1942 datum itself, northing first.
      Pj conv(proj_create_conversion_transverse_mercator(context(), 0.0, central_meridian(z), 1.0,
                                                        z.number * 1e6 + 5e5, 0.0, "degree",
                                                        0.0174532925199433, "metre", 1.0));
      Pj cs(proj_create_cartesian_2D_cs(context(), PJ_CART2D_NORTHING_EASTING, "metre", 1.0));
      if (!conv || !cs) fail("cannot build zone " + std::to_string(z.number));
      const std::string name = "Pulkovo 1942 / Gauss-Kruger zone " + std::to_string(z.number);
      Pj crs(proj_create_projected_crs(context(), name.c_str(), geographic(), conv.get(), cs.get()));
      if (!crs) fail("cannot build " + name);
      return crs;
    }
    // 3° zones: as PROJ's database names them, where it has them.
    const std::string name = "Pulkovo 1942 / 3-degree Gauss-Kruger zone " + std::to_string(z.number);
    const PJ_TYPE type = PJ_TYPE_PROJECTED_CRS;
    std::unique_ptr<PJ_OBJ_LIST, ListFree> found(
        proj_create_from_name(context(), "EPSG", name.c_str(), &type, 1, 0, 1, nullptr));
    if (!found || proj_list_get_count(found.get()) == 0) {
      throw Error("PROJ has no 3° zone " + std::to_string(z.number) + " of Pulkovo 1942 (it has zones 7..64)");
    }
    return Pj(proj_list_get(context(), found.get(), 0));
  }

  // The operation SK-42 (lon, lat) -> (easting, northing) of a 6° zone,
  // longitude and easting first, as PROJ writes it for the zone's CRS (the
  // database's EPSG:28402–28432, or the CRS built for zones 1 and 33–60)
  // after normalizing the axis order: the same steps, so the same numbers
  // to the bit.
  static std::string zone_pipeline(const Zone& z) {
    return "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=tmerc +lat_0=0 +lon_0=" +
           std::to_string(static_cast<int>(central_meridian(z))) + " +k=1 +x_0=" +
           std::to_string(z.number * 1000000 + 500000) + " +y_0=0 +ellps=krass";
  }

  PJ* zone_crs(const Zone& z) {
    auto& crs = grid_crs[slot(z)];
    if (!crs) crs = build_zone_crs(z);
    return crs.get();
  }

  PJ* zone_op(const Zone& z) {
    auto& op = grid_op[slot(z)];
    if (!op && z.width == 6) {
      op.reset(proj_create(bare_context(), zone_pipeline(z).c_str()));
      if (!op) fail("cannot build the pipeline of zone " + std::to_string(z.number));
    }
    if (!op) {
      PJ* crs = zone_crs(z);
      Pj raw(proj_create_crs_to_crs_from_pj(context(), geographic(), crs, nullptr, nullptr));
      if (!raw) fail("no operation from SK-42 to the grid of zone " + std::to_string(z.number));
      op = normalized(std::move(raw));
    }
    return op.get();
  }

  std::pair<double, double> trans(PJ* op, PJ_DIRECTION dir, double a, double b) {
    proj_errno_reset(op);
    const PJ_COORD out = proj_trans(op, dir, proj_coord(a, b, 0, 0));
    if (proj_errno(op) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
      const int e = proj_errno(op);
      throw Error(std::string("PROJ cannot transform the point") +
                  (e != 0 ? std::string(": ") + proj_context_errno_string(context(), e) : std::string()));
    }
    return {out.xy.x, out.xy.y};
  }
};

Geodesy::Geodesy() : impl_(std::make_unique<Impl>()) {}
Geodesy::~Geodesy() = default;
Geodesy::Geodesy(Geodesy&&) noexcept = default;
Geodesy& Geodesy::operator=(Geodesy&&) noexcept = default;

Geodesy::Impl& Geodesy::impl() {
  if (!impl_) throw Error("this Geodesy was moved from");
  return *impl_;
}

Geographic Geodesy::to_geographic(const GridPoint& g, const Zone& z) {
  const auto [lon, lat] = impl().trans(impl().zone_op(z), PJ_INV, g.easting(), g.northing());
  return {lon, lat};
}

GridPoint Geodesy::to_grid(const Geographic& p, const Zone& z) {
  const auto [easting, northing] = impl().trans(impl().zone_op(z), PJ_FWD, p.lon, p.lat);
  return {Northing{northing}, Easting{easting}};
}

Geographic Geodesy::to_wgs84(const Geographic& p) {
  const auto [lon, lat] = impl().move(PJ_FWD, p.lon, p.lat);
  return {lon, lat};
}

Geographic Geodesy::to_sk42(const Geographic& p) {
  const auto [lon, lat] = impl().move(PJ_INV, p.lon, p.lat);
  return {lon, lat};
}

void Geodesy::use_operation(std::string_view code) {
  std::string c(code);
  for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (!c.empty()) {
    const bool digits = c.size() > 5 && c.find_first_not_of("0123456789", 5) == std::string::npos;
    if (!c.starts_with("EPSG:") || !digits) throw Error("an operation is named by its code: EPSG:5044");
    // It must be one between Pulkovo 1942 and WGS 84.
    impl().database();
    Pj op(proj_create_from_database(impl().context(), "EPSG", c.substr(5).c_str(), PJ_CATEGORY_COORDINATE_OPERATION,
                                    0, nullptr));
    if (!op) throw Error(c + " is not a coordinate operation in PROJ's database");
    Pj source(proj_get_source_crs(impl().context(), op.get()));
    Pj target(proj_get_target_crs(impl().context(), op.get()));
    auto code_of = [](PJ* crs) {
      const char* id = crs ? proj_get_id_code(crs, 0) : nullptr;
      return std::string(id ? id : "");
    };
    const std::string from = code_of(source.get()), to = code_of(target.get());
    if (!((from == "4284" && to == "4326") || (from == "4326" && to == "4284"))) {
      throw Error(c + " is not an operation between Pulkovo 1942 (EPSG:4284) and WGS 84 (EPSG:4326)");
    }
    if (from == "4326") throw Error(c + " runs from WGS 84 to Pulkovo 1942; name one from Pulkovo 1942");
  }
  impl().operation = c;
  impl().datum.reset();
  impl().last_used.clear();
  impl().pending = false;
  impl().last_candidate = -1;
}

std::string Geodesy::last_operation() const {
  if (!impl_) return std::string();
  if (impl_->pending) {
    impl_->note_operation();
    impl_->pending = false;
  }
  return impl_->last_used;
}

void Geodesy::check_database() { impl().database(); }

std::vector<AreaOfUse> Geodesy::areas_of_use() {
  Impl& i = impl();
  std::vector<AreaOfUse> out;
  if (!i.operation.empty()) return out;
  if (!i.candidates) i.list_candidates();
  for (std::size_t k = 0; k < i.candidate_ops.size(); ++k) {
    AreaOfUse a;
    // One without an area of use is not among those PROJ chooses by area.
    if (proj_get_area_of_use(i.context(), i.candidate(static_cast<int>(k)), &a.west, &a.south, &a.east, &a.north,
                             nullptr)) {
      out.push_back(a);
    }
  }
  return out;
}

std::array<double, 2> Geodesy::from_sk42(const Geographic& p, int epsg) {
  if (epsg == 4284) return {p.lon, p.lat};
  if (epsg == 4326) {
    const Geographic w = to_wgs84(p);
    return {w.lon, w.lat};
  }
  Impl& i = impl();
  auto& op = i.crs_op[epsg];
  if (!op) {
    const std::string code = "EPSG:" + std::to_string(epsg);
    i.database();
    Pj target(proj_create_from_database(i.context(), "EPSG", std::to_string(epsg).c_str(), PJ_CATEGORY_CRS, 0,
                                        nullptr));
    if (!target) throw Error(code + " is not a coordinate reference system in PROJ's database");
    Pj raw(proj_create_crs_to_crs_from_pj(i.context(), i.geographic(), target.get(), nullptr, nullptr));
    if (!raw) i.fail("no operation from SK-42 to " + code);
    op = i.normalized(std::move(raw));
  }
  const auto [x, y] = i.trans(op.get(), PJ_FWD, p.lon, p.lat);
  return {x, y};
}

void Geodesy::check_crs(int epsg) {
  if (epsg == 4284 || epsg == 4326) return;
  from_sk42({37.5, 55.5}, epsg);  // builds the operation, or says why not
}

std::string Geodesy::operation_to(int epsg) {
  if (epsg == 4284) return std::string();
  if (epsg == 4326) return last_operation();
  Impl& i = impl();
  const auto op = i.crs_op.find(epsg);
  if (op == i.crs_op.end()) return std::string();
  Pj used(proj_trans_get_last_used_operation(op->second.get()));
  PJ* whole = used ? used.get() : op->second.get();
  // The steps that change the datum, among the axis swaps and projections.
  std::string out;
  auto name = [&](PJ* step) {
    const PJ_TYPE t = proj_get_type(step);
    if (t != PJ_TYPE_TRANSFORMATION && t != PJ_TYPE_OTHER_COORDINATE_OPERATION) return;
    const char* auth = proj_get_id_auth_name(step, 0);
    const char* code = proj_get_id_code(step, 0);
    out += (out.empty() ? "" : ", ") +
           (auth && code ? std::string(auth) + ":" + code : std::string(proj_get_name(step)));
  };
  if (proj_get_type(whole) == PJ_TYPE_CONCATENATED_OPERATION) {
    const int n = proj_concatoperation_get_step_count(i.context(), whole);
    for (int k = 0; k < n; ++k) {
      Pj step(proj_concatoperation_get_step(i.context(), whole, k));
      if (step) name(step.get());
    }
  } else {
    name(whole);
  }
  return out;
}

const std::string& Geodesy::grid_label(const Zone& z) {
  std::string& label = impl().grid_labels[Impl::slot(z)];
  if (label.empty() && z.width == 6) {
    // As the database names them, without opening it.
    label = z.number >= 2 && z.number <= 32
                ? "EPSG:" + std::to_string(28400 + z.number)
                : "Pulkovo 1942 / Gauss-Kruger zone " + std::to_string(z.number) + " (no EPSG code)";
  }
  if (label.empty()) {
    PJ* crs = impl().zone_crs(z);
    const char* auth = proj_get_id_auth_name(crs, 0);
    const char* code = proj_get_id_code(crs, 0);
    label = auth && code ? std::string(auth) + ":" + code : std::string(proj_get_name(crs)) + " (no EPSG code)";
  }
  return label;
}

namespace {

std::string wkt_of(PJ_CONTEXT* ctx, PJ* crs) {
  const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT2_2019, nullptr);
  if (!wkt) throw Error("PROJ: cannot write the CRS as WKT");
  return wkt;
}

}  // namespace

std::string Geodesy::grid_wkt(const Zone& z) { return wkt_of(impl().ctx.get(), impl().zone_crs(z)); }

std::string Geodesy::wgs84_wkt() {
  Pj crs(proj_create_from_database(impl().ctx.get(), "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
  if (!crs) throw Error("PROJ: EPSG:4326 is not in PROJ's database");
  return wkt_of(impl().ctx.get(), crs.get());
}

std::string Geodesy::proj_version() { return proj_info().version; }

}  // namespace nomen::geodesy
