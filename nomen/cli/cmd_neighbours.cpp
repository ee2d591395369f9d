// nomen neighbours NAME: the sheets around a sheet, clockwise from the
// north-west, each with the direction in which it lies.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

struct NeighboursOptions {
  InputOptions in;
  OutputOptions out;
};

void run_neighbours(const NeighboursOptions& o) {
  run(o.in, o.out,
      {{"neighbours", "neighbours", Kind::kTextList, false},
       {"directions", "directions", Kind::kTextList, false},
       {"datum", "datum", Kind::kText, false, true}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        const sh::Sheet s = o.in.read_name(item.name);
        r[2].text = "SK-42";
        for (const sh::Sheet& n : sh::neighbours(s)) {
          const std::string direction(sh::direction_text(sh::direction(s, n)));
          put_sheet(r[0], row, n, o.out, true);
          // put_sheet has just appended this sheet's name to r[0], so the two lists grow together
          // and entry k of one belongs to entry k of the other; adding to one alone would misalign
          // them.
          r[1].items.push_back(direction);
          // The shape meant here is the one put_sheet added last. fill_shape clears a shape's
          // properties, so the direction has to be attached after that call, not before it.
          if (o.out.shapes()) row.shapes[row.shape_count - 1].properties.push_back({"direction", direction});
        }
      });
}

}  // namespace

void add_neighbours_command(CLI::App& app) {
  auto o = std::make_shared<NeighboursOptions>();
  CLI::App* cmd = app.add_subcommand(
      "neighbours",
      "the sheets around a sheet at its scale, clockwise from the north-west, each with its direction (N, NE, "
      "E, SE, S, SW, W, NW: a side shared, or only a corner)");
  cmd->alias("neighbors");
  add_name_input(*cmd, o->in);
  add_output_options(*cmd, o->out);
  // The callback holds the shared options, which CLI11 fills after this function has returned.
  cmd->callback([o] { run_neighbours(*o); });
}

}  // namespace nomen::cli
