// nomen bounds NAME [--dms]: the outline of a sheet, its corners and centre.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

// The parser fills this after the command is registered, and run_bounds reads it when the command
// is chosen. dms sets both the kind of the angle columns and the text put in them, so the two
// change together.
struct BoundsOptions {
  InputOptions in;
  OutputOptions out;
  bool dms = false;
};

// Columns and cells are matched by position only: r[0] fills "name" and r[12] fills "datum". A
// column added or moved in the list needs the same change to the indices in the row function
// below.
void run_bounds(const BoundsOptions& o) {
  const Kind one = o.dms ? Kind::kText : Kind::kNumber;
  const Kind two = o.dms ? Kind::kTextPair : Kind::kNumberPair;
  std::vector<Column> columns = {
      {"name", "name", Kind::kText, false},         {"scale", "scale", Kind::kNumber, false},
      {"west", "west", one, false},                 {"south", "south", one, false},
      {"east", "east", one, false},                 {"north", "north", one, false},
      {"centre_lon", "centre lon", one, false},     {"centre_lat", "centre lat", one, false},
      {"nw", "north-west", two, false},             {"ne", "north-east", two, false},
      {"se", "south-east", two, false},             {"sw", "south-west", two, false},
      {"datum", "datum", Kind::kText, false, true},
  };
  auto angle = [&](const sh::Angle& a) { return o.dms ? sh::dms_text(a) : sh::decimal_text(a); };

  run(o.in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> r, Row& row) {
    const sh::Sheet s = o.in.read_name(item.name);
    const sh::Bounds b = sh::bounds(s);
    const sh::Point c = sh::centre(s);
    r[0].text = sh::name(s, o.out.spelling());
    r[1].text = std::to_string(static_cast<std::int32_t>(s.scale()));
    r[2].text = angle(b.west);
    r[3].text = angle(b.south);
    r[4].text = angle(b.east);
    r[5].text = angle(b.north);
    r[6].text = angle(c.lon);
    r[7].text = angle(c.lat);
    // Each pair is longitude first, then latitude. For a sheet from 36 to 42 east and 52 to 56
    // north, nw holds 36 and 56, and se holds 42 and 52.
    r[8].items = {angle(b.west), angle(b.north)};
    r[9].items = {angle(b.east), angle(b.north)};
    r[10].items = {angle(b.east), angle(b.south)};
    r[11].items = {angle(b.west), angle(b.south)};
    r[12].text = "SK-42";
    if (o.out.shapes()) fill_shape(row.add_shape(), s, o.out);
  });
}

}  // namespace

void add_bounds_command(CLI::App& app) {
  // Parsing happens after this function has returned, so the options live on the heap, and the
  // callback's copy of the pointer keeps them alive.
  auto o = std::make_shared<BoundsOptions>();
  CLI::App* cmd = app.add_subcommand("bounds", "the bounds, corners and centre of a sheet");
  add_name_input(*cmd, o->in);
  cmd->add_flag("--dms", o->dms, "angles in degrees, minutes and seconds (exact) instead of decimal degrees");
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_bounds(*o); });
}

}  // namespace nomen::cli
