// nomen._nomen: the sheet library, the PROJ adapter and the GDAL adapter as
// a Python extension. The package nomen (nomen/__init__.py) wraps it with
// the Pythonic signatures, the array handling and the docstrings; what is
// bound here is the libraries' own calls, with the conversions of values
// between the two languages (bindings.h).
#include <pybind11/stl.h>

#include <nomen/error.h>
#include <nomen/geodesy.h>
#include <nomen/gis.h>

#include "bindings.h"

namespace nomen::python {

namespace sh = nomen::sheets;
namespace geo = nomen::geodesy;
namespace gis = nomen::gis;

geo::Geodesy& geodesy() {
  // PROJ's objects are not shared between threads; each thread that
  // transforms gets its own, made on first use.
  thread_local geo::Geodesy g;
  // The reference belongs to the calling thread and dies with it, so code asks for it again where
  // it works and does not store it or hand it to another thread. As no two threads share the
  // object, it can be used with the GIL released, as the loops in transform do.
  return g;
}

sh::Scale scale_arg(const py::handle& h) {
  // Python's bool is a kind of int, so it is tested first; otherwise True would pass as a scale of
  // 1. Floats and texts get the same TypeError, even 25000.0.
  if (py::isinstance<py::bool_>(h) || !py::isinstance<py::int_>(h)) {
    throw py::type_error("a scale is given by its denominator, an int such as 25000");
  }
  return sh::scale_of(h.cast<std::int64_t>());
}

// The match is exact and case-sensitive: "Latin" is a ValueError, and so is an empty text.
sh::Spelling spelling_arg(std::string_view s) {
  if (s == "cyrillic") return sh::Spelling::kCyrillic;
  if (s == "latin") return sh::Spelling::kLatin;
  if (s == "old") return sh::Spelling::kOldPrograms;
  throw py::value_error("spelling is \"cyrillic\", \"latin\" or \"old\", not \"" + std::string(s) + "\"");
}

sh::Angle angle_of_double(double d, sh::Axis axis) {
  const double limit = axis == sh::Axis::kLatitude ? 90 : 180;
  // Both limits are included, so 90 and -90 are latitudes and 180 and -180 longitudes. NaN fails
  // the test as well and goes on to the text route below.
  if (std::isfinite(d) && std::fabs(d) <= limit) return sh::Angle::from_degrees(d);
  // Out of range or not a number: refused with the words the text of the
  // same number gets.
  char buf[512];
  // Fixed notation writes no exponent, so 1e300 becomes some 300 digits; the largest double needs
  // 309 and a sign, which the 512 bytes hold. to_chars writes no terminating NUL, hence the length
  // taken from r.ptr. For example, 91.5 as a latitude reaches parse_angle as "91.5", and the error
  // is the reader's own.
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return sh::parse_angle(std::string_view(buf, r.ptr - buf), axis);
}

sh::Angle angle_arg(const py::handle& h, sh::Axis axis) {
  // Texts go straight to the reader and never pass through a double, so what was typed is what is
  // parsed. The cast to std::string takes both str and bytes.
  if (py::isinstance<py::str>(h) || py::isinstance<py::bytes>(h)) return sh::parse_angle(h.cast<std::string>(), axis);
  // This has to come before the number test: a bool is an int and has __float__, so True would be
  // read as one degree.
  if (py::isinstance<py::bool_>(h)) throw py::type_error("a coordinate is a number or a text, not a bool");
  // The test for __float__ lets in number types that are neither float nor int, such as NumPy
  // scalars and Decimal; py::float_ then converts them as Python's float() would.
  if (py::isinstance<py::float_>(h) || py::isinstance<py::int_>(h) || py::hasattr(h, "__float__")) {
    return angle_of_double(py::float_(py::reinterpret_borrow<py::object>(h)).cast<double>(), axis);
  }
  throw py::type_error("a coordinate is a number or a text such as \"37 37.04\"");
}

namespace {

// Longitude comes first, here as in the library's Point, and each value is read with its own axis:
// 100 passes as a longitude and is refused as a latitude. The braces evaluate from left to right,
// so if both are bad the error is the longitude's.
sh::Point point_arg(const py::handle& lon, const py::handle& lat) {
  return {angle_arg(lon, sh::Axis::kLongitude), angle_arg(lat, sh::Axis::kLatitude)};
}

py::tuple pair(double a, double b) { return py::make_tuple(a, b); }

// The enumerator's value is the denominator itself, so the cast gives Python a plain int such as
// 25000, which scale_arg accepts back.
py::object scale_int(sh::Scale s) { return py::int_(static_cast<std::int32_t>(s)); }

// A sheet's state for pickling (Dask moves results between processes): its
// name, read back with the default reading.
std::string sheet_state(const sh::Sheet& s) { return sh::name(s); }

void bind_sheet(py::module_& m) {
  py::class_<sh::Sheet>(m, "Sheet", R"(A map sheet: one cell of a scale's grid, or a combined sheet.

Made from a name in any spelling, or by nomen.sheet() from a point.

>>> s = nomen.Sheet("n-37-4-v-v", hint="latin")
>>> s
nomen.Sheet('N-37-4-В-в')
>>> s.scale, s.latin
(25000, 'N-37-4-V-v')
)")
      .def(py::init([](std::string_view text, std::optional<std::string> hint) {
             return hint ? sh::parse_name(text, spelling_arg(*hint)) : sh::parse_name(text);
           }),
           py::arg("name"), py::kw_only(), py::arg("hint") = py::none(),
           "Reads a name in any spelling; hint (\"cyrillic\", \"latin\" or \"old\") decides a name that reads "
           "two ways.")
      .def_property_readonly("scale", [](const sh::Sheet& s) { return scale_int(s.scale()); },
                             "The denominator of the scale.\n\n>>> nomen.Sheet('N-37-4').scale\n100000")
      .def_property_readonly("row", &sh::Sheet::row,
                             "The grid row of the scale, 0 for the first north of the equator.")
      .def_property_readonly("column", &sh::Sheet::column,
                             "The grid column of the scale, 0 for the first east of 180° W.")
      .def_property_readonly("span", &sh::Sheet::span,
                             "1, or the number of cells of a combined sheet.")
      .def_property_readonly("polar", &sh::Sheet::polar, "The polar cap Z.")
      .def_property_readonly("name", [](const sh::Sheet& s) { return sh::name(s); },
                             "The name as printed on the maps.\n\n>>> nomen.Sheet('N-37-4-V', hint='latin').name\n"
                             "'N-37-4-В'")
      .def_property_readonly("latin", [](const sh::Sheet& s) { return sh::name(s, sh::Spelling::kLatin); },
                             "The name in Latin letters.")
      .def(
          "spelled", [](const sh::Sheet& s, std::string_view spelling) { return sh::name(s, spelling_arg(spelling)); },
          py::arg("spelling"),
          "The name in a spelling: \"cyrillic\", \"latin\" or \"old\" (as the old programs print it; "
          "nomen.Error where they have no form for the sheet).\n\n>>> nomen.Sheet('N-37-4-В-в').spelled('old')\n"
          "'N-37-4-V-v (0.25km)'")
      .def_property_readonly(
          "bounds",
          [](const sh::Sheet& s) {
            // The borders stay exact angles up to this point and are rounded only as they become
            // floats: 55°40' is 167/3 degrees, which no double holds, and comes out as
            // 55.666666666666664.
            const sh::Bounds b = sh::bounds(s);
            return py::make_tuple(b.west.degrees(), b.south.degrees(), b.east.degrees(), b.north.degrees());
          },
          "(west, south, east, north) in SK-42 degrees, the nearest floats of the exact borders.\n\n"
          ">>> nomen.Sheet('N-37-4').bounds\n(37.5, 55.666666666666664, 38.0, 56.0)")
      .def_property_readonly(
          "bounds_dms",
          [](const sh::Sheet& s) {
            const sh::Bounds b = sh::bounds(s);
            // The texts are made from the angles, not from the floats of bounds, so 55°40'00"
            // comes out whole.
            return py::make_tuple(sh::dms_text(b.west), sh::dms_text(b.south), sh::dms_text(b.east),
                                  sh::dms_text(b.north));
          },
          "The bounds as exact degrees-minutes-seconds texts.\n\n>>> print(*nomen.Sheet('N-37-4').bounds_dms)\n"
          "37°30'00\" 55°40'00\" 38°00'00\" 56°00'00\"")
      .def_property_readonly(
          "centre",
          [](const sh::Sheet& s) {
            const sh::Point c = sh::centre(s);
            return pair(c.lon.degrees(), c.lat.degrees());
          },
          "(lon, lat) of the centre of the outline, SK-42 degrees.")
      .def("neighbours", &sh::neighbours,
           "The sheets around this one at its scale, clockwise from the north-west.\n\n"
           ">>> [s.name for s in nomen.Sheet('N-37-4').neighbours()][:3]\n['O-37-135', 'O-37-136', 'O-37-137']")
      .def(
          "parent",
          [](const sh::Sheet& s, const py::object& scale) {
            // None has to be caught here, since scale_arg would refuse it with a TypeError; it
            // selects the library's own choice of scale.
            return scale.is_none() ? sh::parent(s) : sh::parent(s, scale_arg(scale));
          },
          py::arg("scale") = py::none(),
          "The sheet of a smaller scale that holds this one; without a scale, the one its name is built on\n"
          "(N-37-4-В -> N-37-4, N-37-4 -> N-37), as `nomen parent` without --scale.\n\n"
          ">>> nomen.Sheet('N-37-4-В').parent(200000)\nnomen.Sheet('N-37-II')\n"
          ">>> nomen.Sheet('N-37-4-В').parent()\nnomen.Sheet('N-37-4')")
      .def(
          "children",
          [](const sh::Sheet& s, const py::object& scale) {
            return scale.is_none() ? sh::children(s) : sh::children(s, scale_arg(scale));
          },
          py::arg("scale") = py::none(),
          "The sheets of a larger scale that tile this one, row by row from the north; without a scale,\n"
          "those of the next scale down (1:1,000,000 -> 1:500,000 -> 1:200,000 -> 1:100,000 -> ...,\n"
          "1:300,000 -> 1:200,000), as `nomen children` without --scale.\n\n"
          ">>> [s.name for s in nomen.Sheet('N-37-4').children(50000)]\n"
          "['N-37-4-А', 'N-37-4-Б', 'N-37-4-В', 'N-37-4-Г']\n"
          ">>> len(nomen.Sheet('N-37-А').children())\n9")
      .def(
          "outline",
          [](const sh::Sheet& s, double step) {
            // Written as a negation so that NaN is refused along with zero and negative steps:
            // every comparison with NaN is false, and step <= 0 would let it through.
            if (!(step > 0)) throw py::value_error("the step is a positive number of degrees");
            py::list ring;
            for (const auto& v : sh::outline(s, step)) ring.append(pair(v[0], v[1]));
            return ring;
          },
          py::arg("step") = 0.25,
          "The outline as a closed ring of (lon, lat), SK-42 degrees, with a vertex at least every step degrees.")
      .def(
          "corners",
          [](const sh::Sheet& s, std::optional<int> zone_number, int width) {
            // The cap lies around the pole and so across every zone, and no single zone can be
            // named for it. The test comes before any zone is worked out.
            if (s.polar()) throw sh::Error("the polar cap has no Gauss-Krüger zone");
            const sh::Bounds b = sh::bounds(s);
            // The zone of the sheet's western edge: a combined sheet is
            // named after its western cell.
            const geo::Zone zone = zone_number ? geo::Zone(geo::ZoneWidth(width), *zone_number) : geo::zone_at(b.west.degrees(), width);
            // Covers both ways of getting the zone, and comes before PROJ is asked for anything.
            // For N-37-4 the western edge is 37.5°, which lies in the six-degree zone 7 (36° to
            // 42°).
            geo::check_zone(zone);
            geo::Geodesy& g = geodesy();
            py::dict out;
            out["zone"] = zone.number;
            out["grid"] = g.grid_label(zone);
            // Paired by index with the keys below: the corners run clockwise from the north-west,
            // and a change of order in one array needs the same change in the other.
            const sh::Point points[] = {{b.west, b.north}, {b.east, b.north}, {b.east, b.south}, {b.west, b.south}};
            const char* const keys[] = {"nw", "ne", "se", "sw"};
            for (int i = 0; i < 4; ++i) {
              // The one SK-42 point feeds both conversions, so the three pairs stored for a corner
              // describe the same place.
              const geo::Geographic p{points[i].lon.degrees(), points[i].lat.degrees()};
              const geo::GridPoint xy = g.to_grid(p, zone);
              const geo::Geographic w = g.to_wgs84(p);
              py::dict c;
              c["sk42"] = pair(p.lon, p.lat);
              // The grid pair is northing first, since the x of a Gauss-Krüger grid points north;
              // the two geographic pairs put the easterly value, the longitude, first.
              c["grid"] = pair(xy.northing(), xy.easting());
              c["wgs84"] = pair(w.lon, w.lat);
              out[keys[i]] = c;
            }
            return out;
          },
          py::arg("zone") = py::none(), py::arg("zone_width") = 6,
          "The corners nw, ne, se, sw: each SK-42 (lon, lat), grid (x, y) in metres in the zone of the sheet's "
          "western edge (or the zone given) and WGS 84 (lon, lat); with 'zone' and 'grid' (the grid's EPSG code "
          "or description).\n\n>>> c = nomen.Sheet('N-37-4').corners()\n>>> c['zone'], c['grid']\n"
          "(7, 'EPSG:28407')")
      .def("__str__", [](const sh::Sheet& s) { return sh::name(s); })
      .def("__repr__", [](const sh::Sheet& s) { return "nomen.Sheet('" + sh::name(s) + "')"; })
      .def(py::self == py::self)
      .def("__hash__",
           [](const sh::Sheet& s) {
             // Python requires equal sheets to have equal hashes, so a field that the comparison
             // ignores must not be added here. The scale is needed beside row and column because
             // each scale numbers its own grid from 0.
             return py::hash(py::make_tuple(static_cast<std::int32_t>(s.scale()), s.row(), s.column(), s.span(), s.polar()));
           })
      .def(py::pickle([](const sh::Sheet& s) { return sheet_state(s); },
                      [](const std::string& state) { return sh::parse_name(state); }));
}

void bind_points(py::module_& m) {
  m.def("_scales", [] {
    py::list out;
    for (sh::Scale s : sh::kScales) out.append(scale_int(s));
    return py::tuple(out);
  });
  m.def("_scale_text", [](const py::handle& s) { return sh::scale_text(scale_arg(s)); });
  m.def("_sheet", [](const py::handle& lon, const py::handle& lat, const py::handle& scale) {
    return sh::sheet_at(point_arg(lon, lat), scale_arg(scale));
  });
  m.def("_sheets", [](const py::handle& lon, const py::handle& lat) {
    // Read once and outside the try below, so a bad coordinate raises its error and does not turn
    // into a None for each scale.
    const sh::Point p = point_arg(lon, lat);
    py::dict out;
    // The dict keeps the order of kScales, and every scale gets a key, with or without a sheet.
    for (sh::Scale s : sh::kScales) {
      try {
        out[scale_int(s)] = py::cast(sh::sheet_at(p, s));
      } catch (const sh::Error&) {
        // No sheet of this scale at the point: inside a polar cap.
        out[scale_int(s)] = py::none();
      }
    }
    return out;
  });
  m.def("_touching", [](const py::handle& lon, const py::handle& lat, const py::handle& scale) {
    return sh::sheets_touching(point_arg(lon, lat), scale_arg(scale));
  });
  m.def("_meeting", [](const py::handle& w, const py::handle& s, const py::handle& e, const py::handle& n,
                       const py::handle& scale) {
    // The arguments follow the order of Bounds: west, south, east, north. The axes therefore
    // alternate, and swapping two arguments would also check them against the wrong limit.
    const sh::Bounds box{angle_arg(w, sh::Axis::kLongitude), angle_arg(s, sh::Axis::kLatitude),
                         angle_arg(e, sh::Axis::kLongitude), angle_arg(n, sh::Axis::kLatitude)};
    return sh::sheets_meeting(box, scale_arg(scale));
  });
  m.def("_point", [](const py::handle& lon, const py::handle& lat) {
    // Reads the pair as the other calls do, texts included, and gives it back as floats; a value
    // that is refused raises the same error as there.
    const sh::Point p = point_arg(lon, lat);
    return pair(p.lon.degrees(), p.lat.degrees());
  });
}

// Applies f to every (a[i], b[i]) with the GIL released; a and b are 1-D
// contiguous arrays of doubles of one length.
template <class F>
py::tuple transform(const py::array_t<double, py::array::c_style | py::array::forcecast>& a,
                    const py::array_t<double, py::array::c_style | py::array::forcecast>& b, F f) {
  const py::ssize_t n = a.size();
  // The loop below runs to the length of a and reads b by the same index, so a shorter b would be
  // read past its end.
  if (b.size() != n) throw py::value_error("the two coordinate arrays differ in length");
  py::array_t<double> out_a(n), out_b(n);
  // The pointers are taken while the GIL is still held; the loop then works on plain memory and
  // touches no Python object.
  const double* pa = a.data();
  const double* pb = b.data();
  double* qa = out_a.mutable_data();
  double* qb = out_b.mutable_data();
  {
    // The release covers the loop alone, so f must not use Python. If f throws, the guard takes
    // the GIL back as the stack unwinds, before the error becomes a Python exception. One failing
    // point thus ends the whole call, and the partly filled outputs are dropped.
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < n; ++i) {
      const auto [x, y] = f(pa[i], pb[i]);
      qa[i] = x;
      qb[i] = y;
    }
  }
  return py::make_tuple(out_a, out_b);
}

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

geo::Zone zone_arg(std::optional<int> number, int width) {
  if (width != 6 && width != 3) throw py::value_error("zone_width is 6 or 3");
  // Number 0 stands for "no zone given", and the array conversions test for it to choose a zone at
  // each point. It returns before check_zone, which a number from the caller has to pass.
  if (!number) return geo::Zone(geo::ZoneWidth(width), 0);
  const geo::Zone z(geo::ZoneWidth(width), *number);
  geo::check_zone(z);
  return z;
}

void bind_geodesy(py::module_& m) {
  m.def("_to_grid", [](const Doubles& lon, const Doubles& lat, std::optional<int> zone, int width) {
    const geo::Zone z = zone_arg(zone, width);
    return transform(lon, lat, [&](double x, double y) {
      // Without a given zone each point gets the zone of its own longitude, so one array may cross
      // zones: with six-degree zones 37.5 falls in zone 7 and 43 in zone 8. With a given zone
      // every point is put on that one grid, even if it lies outside the zone.
      const geo::Zone here = z.number ? z : geo::zone_at(x, width);
      const geo::GridPoint g = geodesy().to_grid({x, y}, here);
      return std::pair{g.northing(), g.easting()};
    });
  });
  m.def("_from_grid", [](const Doubles& x, const Doubles& y, std::optional<int> zone, int width) {
    const geo::Zone z = zone_arg(zone, width);
    return transform(x, y, [&](double north, double east) {
      geo::Zone here = z;
      if (!here.number) {
        // Without a given zone the easting has to carry it in its millions: 7413000 is zone 7. The
        // zone is found point by point, so eastings of several zones may be mixed.
        here = geo::zone_of_easting(east, width);
      } else if (east < 1e6) {
        // An easting without the zone in its millions gets it added.
        east += here.number * 1e6;
      }
      // By now the easting carries a zone number: with zone 7 given, 413000 has become 7413000,
      // while 7413000 was left as it was. The input is north then east, and the result is
      // longitude then latitude.
      const geo::Geographic g = geodesy().to_geographic(geo::GridPoint{geo::Northing{north}, geo::Easting{east}}, here);
      return std::pair{g.lon, g.lat};
    });
  });
  m.def("_to_sk42", [](const Doubles& lon, const Doubles& lat) {
    return transform(lon, lat, [](double x, double y) {
      const geo::Geographic g = geodesy().to_sk42({x, y});
      return std::pair{g.lon, g.lat};
    });
  });
  m.def("_to_wgs84", [](const Doubles& lon, const Doubles& lat) {
    return transform(lon, lat, [](double x, double y) {
      const geo::Geographic g = geodesy().to_wgs84({x, y});
      return std::pair{g.lon, g.lat};
    });
  });
  m.def("_zone_at", [](double lon, int width) { return geo::zone_at(lon, width).number; });
  m.def("_zone_of_easting", [](double y, int width) { return geo::zone_of_easting(y, width).number; });
  // The zone is a plain int here, so zone_arg always sees a number and checks it; the "choose by
  // point" case cannot arise.
  m.def("_central_meridian", [](int zone, int width) { return geo::central_meridian(zone_arg(zone, width)); });
  m.def("_grid_label", [](int zone, int width) { return geodesy().grid_label(zone_arg(zone, width)); });
  m.def("_proj_version", &geo::Geodesy::proj_version);
}

void bind_gis(py::module_& m) {
  // kind: "file" (payload a path), "wkt" (a WKT text) or "box" (w, s, e,
  // n). `datum` is "" when the caller gave none: a WKT text or a box is
  // then on SK-42; a file must state its CRS, or the caller must say which
  // datum it is on (SK-42 and WGS 84 lie up to hundreds of metres apart,
  // and a guess would name the wrong sheets near their borders); a datum
  // given for a file that states its CRS must agree with it.
  m.def("_cover", [](std::string_view kind, const py::object& payload, const py::handle& scale,
                     std::string datum) {
    // The scale and the datum are read before the payload, so a mistake in either is reported
    // without opening a file.
    const sh::Scale sc = scale_arg(scale);
    // Kept apart because the next line replaces an empty datum by SK-42, after which a default
    // could not be told from a caller's "sk42". The file checks below depend on that difference.
    const bool datum_given = !datum.empty();
    const geo::Datum d = geo::parse_datum(datum_given ? datum : "sk42");
    std::optional<gis::Shape> shape;
    if (kind == "file") {
      const auto path = payload.cast<std::string>();
      shape.emplace(gis::Shape::read(path));
      const std::string named = "«" + path + "»";
      if (shape->stated().empty() && !datum_given) {
        throw sh::Error(named + " states no CRS: its longitudes and latitudes may be on SK-42 or on WGS 84 (a "
                        "GPS's); say which with datum=\"sk42\" or datum=\"wgs84\" (a file in a projection must "
                        "state it: a .prj beside a shapefile)");
      }
      // The caller's datum is put in the terms of the file's CRS so that the two can be compared.
      const gis::Crs given = d == geo::Datum::kWgs84 ? gis::Crs::kWgs84 : gis::Crs::kSk42;
      // Only a real contradiction is refused: a file that states WGS 84 passes with datum="wgs84"
      // or with none, and fails with "sk42".
      if (!shape->stated().empty() && datum_given && shape->stated_datum() != given) {
        const gis::Crs on = shape->stated_datum();
        const std::string its = on == gis::Crs::kWgs84 ? "WGS 84" : on == gis::Crs::kSk42 ? "SK-42" : "another datum";
        throw sh::Error(named + " states its CRS, «" + shape->stated() + "», on " + its + ": datum=\"" + datum +
                        "\" says otherwise; leave datum out for a file that states its CRS");
      }
    } else if (kind == "wkt") {
      shape.emplace(gis::Shape::from_wkt(payload.cast<std::string>()));
    } else {
      // Taken as four Python objects, not doubles, so that each edge reaches angle_arg in the form
      // it was given, text included. Any kind other than "file" and "wkt" comes here too.
      const auto b = payload.cast<std::array<py::object, 4>>();
      // The box's edges as the exact angles they were given as, so that a
      // box edge on a sheet border is decided exactly, as the command line's
      // --box is.
      shape.emplace(gis::Shape::from_box(sh::Bounds{angle_arg(b[0], sh::Axis::kLongitude),
                                                    angle_arg(b[1], sh::Axis::kLatitude),
                                                    angle_arg(b[2], sh::Axis::kLongitude),
                                                    angle_arg(b[3], sh::Axis::kLatitude)}));
    }
    // Everything needed from Python has been copied into C++ values by now, so the GIL can go for
    // the rest of the call. The guard ends with the lambda, and pybind11 converts the returned
    // value after that, with the GIL held again.
    py::gil_scoped_release release;
    // Two cases need the shift: a shape that is itself on WGS 84, and one with no stated CRS whose
    // caller said wgs84. An unstated shape with no datum given was defaulted to SK-42 above and
    // stays as it is.
    const bool wgs84 =
        shape->crs() == gis::Crs::kWgs84 || (shape->crs() == gis::Crs::kUnstated && d == geo::Datum::kWgs84);
    if (wgs84) {
      // The sheet borders are lines of SK-42 degrees, so the shift has to come before cover. The
      // last argument records the datum the shape is on afterwards.
      shape->reproject(
          [](double lon, double lat) {
            const geo::Geographic g = geodesy().to_sk42({lon, lat});
            return std::array<double, 2>{g.lon, g.lat};
          },
          gis::Crs::kSk42);
    }
    return gis::cover(*shape, sc);
  });
  m.def("_gdal_version", &gis::gdal_version);
}

}  // namespace

}  // namespace nomen::python

// The name here must match the extension's file name, since Python looks for the init function
// under it.
PYBIND11_MODULE(_nomen, m) {
  namespace np = nomen::python;
  m.doc() = "The sheet library of nomen, bound for Python; import nomen, not this.";
  m.attr("__version__") = NOMEN_VERSION;
  // The libraries' error base (nomen::Error) is nomen.Error, a ValueError;
  // the geodesy's and the GIS adapter's errors are kinds of it. The
  // messages are the command line's.
  static py::exception<nomen::Error> error(m, "Error", PyExc_ValueError);
  // The base is passed by pointer, so error has to exist first; "except nomen.Error" then catches
  // this kind too. The exception objects are static because the translator below captures nothing
  // and goes on using them after this function has returned.
  static py::exception<nomen::geodesy::Error> geodesy_error(m, "GeodesyError", error.ptr());
  static py::exception<nomen::gis::Error> gis_error(m, "GisError", error.ptr());
  // The derived errors are caught before their base; with nomen::Error first, a GeodesyError would
  // reach Python as a plain Error. An exception that matches none of the three leaves the lambda
  // again, and pybind11 offers it to its other translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const nomen::geodesy::Error& e) {
      geodesy_error(e.what());
    } catch (const nomen::gis::Error& e) {
      gis_error(e.what());
    } catch (const nomen::Error& e) {
      error(e.what());
    }
  });
  // The classes are created as members of _nomen; this makes tracebacks show nomen.Error. Pickle
  // looks a class up by this module and its name, so the package has to offer all three names, and
  // Sheet likewise.
  for (const char* name : {"Error", "GeodesyError", "GisError"}) m.attr(name).attr("__module__") = "nomen";
  // Sheet is bound first: the line after this one needs the attribute to exist, and calls such as
  // _sheet return Sheet objects, which pybind11 can convert only once the class is registered.
  np::bind_sheet(m);
  m.attr("Sheet").attr("__module__") = "nomen";
  np::bind_points(m);
  np::bind_geodesy(m);
  np::bind_gis(m);
  np::bind_vectorised(m);
}
