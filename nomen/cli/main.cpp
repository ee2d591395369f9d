// nomen: the sheet naming system on the command line.
//
// Exit status: 0 done, 1 bad input (reported on standard error; in a batch
// after every row was answered) or a failed write, 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "common.h"
#include "server.h"

int main(int argc, char** argv) {
  namespace cli = nomen::cli;
  // Standard input is read through its own buffer, and reading it does not
  // flush the output (the batch loop hands output over itself).
  std::ios::sync_with_stdio(false);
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
  nomen::server::add_serve_command(app);

  try {
    app.parse(argc, argv);
    return 0;
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return e.get_exit_code() == 0 ? 0 : 2;
  } catch (const cli::Failed&) {
    return 1;
  } catch (const nomen::sheets::Error& e) {
    std::fprintf(stderr, "nomen: %s\n", cli::shown(e.what()).c_str());
    return 1;
  } catch (const cli::WriteError& e) {
    std::fprintf(stderr, "nomen: cannot write the output: %s\n", std::strerror(e.error));
    return 1;
  }
}
