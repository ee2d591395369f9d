// nomen sheet LON LAT [--scale S] [--touching]: the sheet of a point.
#include <nomen/geodesy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "commands.h"
#include "common.h"
#include "coordinates.h"
#include "datum_reach.h"
#include "datum_shift.h"

namespace nomen::cli {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;

namespace {

struct SheetOptions {
  InputOptions in;
  OutputOptions out;
  std::vector<std::string> scales;
  bool touching = false;
  CoordinateOptions coords;
};

std::string scale_number(sh::Scale s) { return std::to_string(static_cast<std::int32_t>(s)); }

void run_sheet(const SheetOptions& o) {
  std::vector<sh::Scale> scales;
  for (const auto& s : o.scales) scales.push_back(parse_scale(s));
  const bool every = scales.empty();
  if (every) scales.assign(sh::kScales.begin(), sh::kScales.end());

  std::vector<Column> columns;
  for (sh::Scale s : scales)
    columns.push_back({"sheet_" + scale_number(s), sh::scale_text(s),
                       o.touching ? Kind::kTextList : Kind::kText, false});
  const sh::Spelling spelling = o.out.spelling();
  PointInput input(o.coords, scales, spelling);
  input.add_columns(columns);

  // For each scale, the earlier one whose name its own extends, if any:
  // that name is then extended rather than the whole name written again.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> above(scales.size(), kNone);
  for (std::size_t i = 0; i < scales.size(); ++i) {
    if (const auto s = sh::scale_named_above(scales[i])) {
      for (std::size_t j = 0; j < i; ++j) {
        if (scales[j] == *s) above[i] = j;
      }
    }
  }
  std::vector<sh::Sheet> found(scales.size());
  std::vector<bool> named(scales.size());
  // A point given without --datum is taken on SK-42; where its sheet
  // would be another were it on WGS 84 (as a phone's points are), the
  // output says so: a column in csv and jsonl, a property of each sheet in
  // GeoJSON, a warning on standard error in text and WKT. With --touching,
  // what is said is the sheets the point touches on WGS 84 that the answer
  // does not list. PROJ is asked only for points near a border, and of
  // those only for the ones that the datum shift known per cell does not
  // keep clear of every outline.
  const bool check_wgs84 = !o.coords.given();
  const bool as_column = o.out.format == Format::kCsv || o.out.format == Format::kJsonl;
  const bool as_property = o.out.format == Format::kGeojson;
  if (check_wgs84 && as_column) columns.push_back({"if_wgs84", "if on WGS 84", Kind::kTextList, false});
  std::optional<geo::Geodesy> geodesy;
  std::optional<DatumShiftCells> cells;
  // Nearly every point lies within reach of the outline of a sheet under
  // 0.03° tall (1:5,000 and 1:2,000): with such a scale the cells, once
  // measured, are asked first; with others most points are clear of their
  // outlines, which the reach sees at less cost.
  bool cells_first = false;
  for (sh::Scale s : scales) cells_first = cells_first || sh::grid_of(s).height < 0.03 * sh::Angle::kUnitsPerDegree;
  // The scales from the smallest sheets up, and for each the scales whose
  // cells hold whole cells of its own (the grids meet at 180° W and the
  // equator, so a cell of one lies in a cell of another whose width and
  // height are multiples of its own): a single sheet of it lies in one
  // sheet of each of those, whatever combines them.
  std::vector<std::size_t> smallest_first(scales.size());
  std::vector<std::vector<std::size_t>> holding(scales.size());
  for (std::size_t i = 0; i < scales.size(); ++i) {
    smallest_first[i] = i;
    const sh::Grid a = sh::grid_of(scales[i]);
    for (std::size_t j = 0; j < scales.size(); ++j) {
      const sh::Grid b = sh::grid_of(scales[j]);
      if (j != i && b.width % a.width == 0 && b.height % a.height == 0) holding[i].push_back(j);
    }
  }
  std::stable_sort(smallest_first.begin(), smallest_first.end(), [&](std::size_t a, std::size_t b) {
    return sh::grid_of(scales[a]).height < sh::grid_of(scales[b]).height;
  });
  // Scale j is settled in a loop when settled_in[j] is that loop's stamp.
  std::vector<std::uint64_t> settled_in(scales.size());
  std::uint64_t stamp = 0;
  std::vector<std::optional<sh::Sheet>> moved_sheet(scales.size());
  std::vector<std::vector<sh::Sheet>> touched(o.touching ? scales.size() : 0);  // with --touching, by scale
  bool proj_failed = false;
  std::vector<std::string> other;
  std::vector<std::size_t> other_from(scales.size() + 1);  // each scale's part of `other`
  std::vector<std::size_t> shapes_from(scales.size() + 1);  // each scale's shapes in the row

  InputOptions in = o.in;
  if (o.coords.grid) {
    in.echo = {"easting", "northing"};
    in.columns.grid = true;
  }
  run(in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> results, Row& row) {
    const sh::Point p = input.point(item, results.subspan(scales.size()));
    bool near = false;  // within reach of a datum shift from a border
    std::optional<DatumReach> reach;
    const auto near_border = [&](const sh::Sheet& s) {
      if (!reach) reach.emplace(p.lon.degrees(), p.lat.degrees());
      return reach->near(sh::bounds(s));
    };
    for (std::size_t i = 0; i < scales.size(); ++i) {
      named[i] = false;
      if (o.touching) touched[i].clear();
      const std::size_t shapes_before = row.shape_count;
      shapes_from[i] = shapes_before;
      try {
        if (o.touching) {
          for (const sh::Sheet& s : sh::sheets_touching(p, scales[i])) {
            put_sheet(results[i], row, s, o.out, true);
            touched[i].push_back(s);
            near = near || (check_wgs84 && near_border(s));
          }
        } else {
          const sh::Sheet s = sh::sheet_at(p, scales[i]);
          // Into the row's emptied text, whose storage is reused.
          const std::size_t a = above[i];
          if (a != kNone && named[a]) {
            sh::append_name_below(results[i].text, s, found[a], results[a].text, spelling);
          } else {
            sh::append_name(results[i].text, s, spelling);
          }
          found[i] = s;
          named[i] = true;
          if (o.out.shapes()) fill_shape(row.add_shape(), s, o.out);
        }
      } catch (const sh::Error&) {
        // Asked for every scale, a scale at which the point has no sheet
        // (inside a polar cap) or whose sheet has no name in the spelling
        // (the old programs' form) is left empty; asked for by name, it is
        // an error.
        if (!every) throw;
        results[i].text.clear();
        results[i].items.clear();
        row.shape_count = shapes_before;
      }
    }
    shapes_from[scales.size()] = row.shape_count;
    input.compare(results.first(scales.size()), results.subspan(scales.size()));
    // Every sheet of a GeoJSON answer has the property, empty where the
    // datum makes no difference.
    if (check_wgs84 && as_property) {
      for (std::size_t k = 0; k < row.shape_count; ++k) row.shapes[k].properties.push_back({"if_wgs84", ""});
    }
    if (!check_wgs84 || proj_failed) return;
    // Each loop below looks at the scales from the smallest sheets up; a
    // scale is settled once a single sheet of a smaller one has answered
    // for it (see `holding`).
    ++stamp;
    const auto settled = [&](std::size_t i) { return settled_in[i] == stamp; };
    const auto settle = [&](std::size_t i, const sh::Sheet& s) {
      if (s.span() != 1 || s.polar()) return;
      for (std::size_t j : holding[i]) settled_in[j] = stamp;
    };
    // Where the cells know already where the point moves (PROJ is open by
    // then), they may decide alone; else only a point within reach of a
    // datum shift from a border needs them or PROJ.
    std::optional<DatumShiftCells::Moved> m;
    if (cells && cells_first) {
      const double lat = p.lat.degrees();
      m = cells->known(p.lon.degrees(), lat, DatumShiftCells::cos_of(lat));
    }
    if (!m) {
      // A point clear of a single sheet's outline is clear of the outline
      // of every sheet that holds it.
      for (std::size_t i : smallest_first) {
        if (near) break;
        if (!named[i] || settled(i)) continue;
        near = near_border(found[i]);
        if (!near) settle(i, found[i]);
      }
      if (!near) return;
      if (!geodesy) {
        geodesy.emplace();
        try {
          prepare(*geodesy, o.out.operation);
        } catch (const sh::Error& e) {
          proj_failed = true;
          std::fprintf(stderr, "nomen: warning: %s: the sheets on WGS 84 are not compared\n",
                       message_of(e).c_str());
          return;
        }
        cells.emplace(*geodesy);
      }
      m = cells->moved(reach->lon(), reach->lat(), reach->cos_lat());
    }
    // Where the moved point is known to lie in a box, and the box lies
    // strictly inside one sheet at every scale, those are its sheets on
    // WGS 84, and PROJ is not asked: first the point's own sheets (it stays
    // in them), then the sheets of the box's centre. (A box inside a
    // single sheet is inside every sheet that holds it.)
    std::optional<sh::Point> moved_to;
    if (m) {
      // In units of 1/7200°, as the outlines are whole numbers of them.
      constexpr double u = sh::Angle::kUnitsPerDegree;
      const double west = (m->lon - m->lon_bound) * u, east = (m->lon + m->lon_bound) * u;
      const double south = (m->lat - m->lat_bound) * u, north = (m->lat + m->lat_bound) * u;
      const auto holds = [&](const sh::Sheet& s) {
        const sh::Bounds b = sh::bounds(s);
        return static_cast<double>(b.west.floor_units()) < west && east < static_cast<double>(b.east.floor_units()) &&
               static_cast<double>(b.south.floor_units()) < south &&
               north < static_cast<double>(b.north.floor_units());
      };
      bool stays = true;
      if (o.touching) {
        for (std::size_t i = 0; i < scales.size() && stays; ++i) {
          if (results[i].text.empty() && results[i].items.empty()) continue;
          stays = std::any_of(touched[i].begin(), touched[i].end(), holds);
        }
      } else {
        ++stamp;
        for (std::size_t i : smallest_first) {
          if (!named[i] || settled(i)) continue;
          stays = holds(found[i]);
          if (!stays) break;
          settle(i, found[i]);
        }
      }
      if (stays) return;
      try {
        const sh::Point centre = exact_point({m->lon, m->lat});
        bool inside = true;
        ++stamp;
        for (std::size_t i : smallest_first) {
          if (results[i].text.empty() && results[i].items.empty()) continue;
          if (o.touching) {
            const auto t = sh::sheets_touching(centre, scales[i]);
            inside = t.size() == 1 && holds(t.front());
          } else if (!settled(i)) {
            const sh::Sheet s = sh::sheet_at(centre, scales[i]);
            inside = holds(s);
            settle(i, s);
          }
          if (!inside) break;
        }
        if (inside) moved_to = centre;
      } catch (const sh::Error&) {
        // No sheet there at a scale (a polar cap), or beyond 180°: PROJ
        // decides.
      }
    }
    const sh::Point q = moved_to ? *moved_to : exact_point(geodesy->to_sk42(degrees_of(p)));
    other.clear();
    // The moved point's sheets. Where it is in the point's own single
    // sheet, it is in the point's own sheet at each scale that holds it.
    ++stamp;
    if (!o.touching) {
      for (std::size_t i : smallest_first) {
        moved_sheet[i].reset();
        if (!named[i] || settled(i)) continue;
        try {
          moved_sheet[i] = sh::sheet_at(q, scales[i]);
        } catch (const sh::Error&) {
          // No sheet there at this scale: nothing to compare.
          continue;
        }
        if (*moved_sheet[i] == found[i]) settle(i, found[i]);
      }
    }
    for (std::size_t i = 0; i < scales.size(); ++i) {
      other_from[i] = other.size();
      if (results[i].text.empty() && results[i].items.empty()) continue;
      try {
        if (o.touching) {
          const auto& listed = results[i].items;
          for (const sh::Sheet& s : sh::sheets_touching(q, scales[i])) {
            std::string n = sh::name(s, spelling);
            if (std::find(listed.begin(), listed.end(), n) == listed.end()) other.push_back(std::move(n));
          }
        } else {
          // The same sheet has the same name: only another one is named.
          if (settled(i) || !moved_sheet[i] || *moved_sheet[i] == found[i]) continue;
          std::string n = sh::name(*moved_sheet[i], spelling);
          if (n != results[i].text) other.push_back(std::move(n));
        }
      } catch (const sh::Error&) {
        // No sheet there at this scale, or no name in the spelling:
        // nothing to compare.
      }
    }
    other_from[scales.size()] = other.size();
    if (other.empty()) return;
    if (as_column) {
      results.back().items.swap(other);
      return;
    }
    if (as_property) {
      for (std::size_t i = 0; i < scales.size(); ++i) {
        std::string names;
        for (std::size_t k = other_from[i]; k < other_from[i + 1]; ++k) names += (names.empty() ? "" : "; ") + other[k];
        for (std::size_t k = shapes_from[i]; k < shapes_from[i + 1]; ++k) row.shapes[k].properties.back().second = names;
      }
      return;
    }
    std::string list;
    for (const auto& n : other) list += (list.empty() ? "" : ", ") + n;
    const std::string where = item.line > 0 ? "line " + std::to_string(item.line) + ": " : "nomen: ";
    const std::string is_in = o.touching ? "touches " + list + ", which the answer does not list" : "is in " + list;
    std::fprintf(stderr,
                 "%swarning: on WGS 84 (as from a GPS) the point %s; the answer is for SK-42 (--datum wgs84 "
                 "reads the point as WGS 84)\n",
                 where.c_str(), is_in.c_str());
  });
}

}  // namespace

void add_sheet_command(CLI::App& app) {
  auto o = std::make_shared<SheetOptions>();
  CLI::App* cmd = app.add_subcommand("sheet", "the sheet that holds a point, at one scale or at every scale");
  add_point_input(*cmd, o->in);
  cmd->add_option("-s,--scale", o->scales, "the scale (25000, 1:25000, 25k); again for more; default every scale")
      ->option_text("SCALE")
      ->check(scale_check())
      // One value a use: «--scale 25000 37.6 55.7» leaves the point to the
      // positionals.
      ->allow_extra_args(false);
  auto* touching = cmd->add_flag("-t,--touching", o->touching, "every sheet whose closed outline holds the point");
  add_coordinate_options(*cmd, o->coords);
  cmd->get_option("--compare-linear")->excludes(touching);
  add_output_options(*cmd, o->out);
  cmd->callback([o] {
    o->coords.operation = o->out.operation;
    o->coords.lat_first = o->in.columns.lat_first;
    o->coords.check();
    run_sheet(*o);
  });
}

}  // namespace nomen::cli
