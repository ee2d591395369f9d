// nomen sheet LON LAT [--scale S] [--touching]: the sheet of a point.
#include "commands.h"
#include "common.h"
#include "coordinates.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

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

  InputOptions in = o.in;
  if (o.coords.grid) in.echo = {"easting", "northing"};
  run(in, o.out, std::move(columns), [&](const InputRow& item, std::span<Value> results, Row& row) {
    const sh::Point p = input.point(item, results.subspan(scales.size()));
    for (std::size_t i = 0; i < scales.size(); ++i) {
      named[i] = false;
      const std::size_t shapes_before = row.shape_count;
      try {
        if (o.touching) {
          for (const sh::Sheet& s : sh::sheets_touching(p, scales[i])) put_sheet(results[i], row, s, o.out, true);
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
    input.compare(results.first(scales.size()), results.subspan(scales.size()));
  });
}

}  // namespace

void add_sheet_command(CLI::App& app) {
  auto o = std::make_shared<SheetOptions>();
  CLI::App* cmd = app.add_subcommand("sheet", "the sheet that holds a point, at one scale or at every scale");
  add_point_input(*cmd, o->in);
  cmd->add_option("-s,--scale", o->scales, "the scale (25000, 1:25000, 25k); again for more; default every scale")
      ->option_text("SCALE")
      ->check(scale_check());
  auto* touching = cmd->add_flag("-t,--touching", o->touching, "every sheet whose closed outline holds the point");
  add_coordinate_options(*cmd, o->coords);
  cmd->get_option("--compare-linear")->excludes(touching);
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_sheet(*o); });
}

}  // namespace nomen::cli
