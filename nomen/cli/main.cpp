// nomen: the sheet naming system on the command line.
//
// The exit statuses are decided in status.h.
#include <iostream>

#include "commands.h"
#include "interrupt.h"
#include "server.h"
#include "status.h"

int main(int argc, char** argv) {
  namespace cli = nomen::cli;
  // Standard input is read through its own buffer, and reading it does not
  // flush the output (the batch loop hands output over itself).
  std::ios::sync_with_stdio(false);
  cli::install_signal_handlers();
  std::cin.tie(nullptr);

  CLI::App app{"The sheets of the topographic maps of the international 1:1,000,000 grid, "
               "1:1,000,000 to 1:2,000: the sheet of a point, the bounds of a sheet, its "
               "neighbours, parent and children, its name in every spelling.",
               "nomen"};
  app.set_version_flag("--version", "nomen " NOMEN_VERSION);
  app.require_subcommand(1);
  cli::add_sheet_command(app);
  cli::add_bounds_command(app);
  cli::add_neighbours_command(app);
  cli::add_parent_command(app);
  cli::add_children_command(app);
  cli::add_name_command(app);
  cli::add_grid_command(app);
  cli::add_corners_command(app);
  cli::add_cover_command(app);
  cli::add_kmgrid_command(app);
  nomen::server::add_serve_command(app);

  return cli::run_app(app, argc, argv);
}
