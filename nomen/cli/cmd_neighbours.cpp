// nomen neighbours NAME: the sheets around a sheet, clockwise from the
// north-west.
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
  run(o.in, o.out, {{"neighbours", "neighbours", Kind::kTextList, false}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        for (const sh::Sheet& n : sh::neighbours(o.in.read_name(item.name))) {
          r[0].items.push_back(sh::name(n, o.out.spelling()));
          if (o.out.shapes()) fill_shape(row.add_shape(), n, o.out);
        }
      });
}

}  // namespace

void add_neighbours_command(CLI::App& app) {
  auto o = std::make_shared<NeighboursOptions>();
  CLI::App* cmd = app.add_subcommand(
      "neighbours", "the sheets around a sheet at its scale, clockwise from the north-west");
  cmd->alias("neighbors");
  add_name_input(*cmd, o->in);
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_neighbours(*o); });
}

}  // namespace nomen::cli
