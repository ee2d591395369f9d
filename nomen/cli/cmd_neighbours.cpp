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
  run_sheets_of_name(o.in, o.out, "neighbours", true, [](const sh::Sheet& s) { return sh::neighbours(s); });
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
