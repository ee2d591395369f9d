// nomen: the sheet naming system on the command line.
//
// The exit statuses are decided in status.h.
//
// The program comes in two parts. `nomen` itself answers every subcommand
// that needs no GIS data, with PROJ loaded only when a call reaches it; the
// subcommands that work through GDAL (cover, corners, kmgrid, and serve,
// which covers) are
// answered by its GIS part, `nomen-gis` (beside it in the build, in
// libexec/nomen/ when installed), which `nomen` runs in its place with the
// same arguments. So a short call does not pay for loading GDAL and the
// hundred libraries behind it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "commands.h"
#include "interrupt.h"
#ifdef NOMEN_GIS_PART
#include <nomen/gis.h>

#include "server.h"
#endif
#include "status.h"

namespace {

#ifndef NOMEN_GIS_PART
// Whether the call is one for the GIS part: its subcommand (the first
// argument that is not an option; the program's own options take no value)
// is not one of this part's, or there is none and the general help is
// asked for, which lists them all.
bool for_gis_part(CLI::App& app, int argc, char** argv) {
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") help = true;
    if (a.empty() || a[0] != '-') {
      const std::string name(a);
      return app.get_subcommands([&](CLI::App* sub) { return sub->check_name(name); }).empty();
    }
  }
  return help;
}

// Runs the GIS part in this process's place; returns only when it cannot.
int run_gis_part(char** argv) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(argv[0]);
  dir.erase(dir.find_last_of('/') + 1);
  int error = 0;
  std::string tried;
  for (const char* place : {"nomen-gis", "../" NOMEN_LIBEXEC_DIR "/nomen/nomen-gis"}) {
    const std::string path = dir + place;
    ::execv(path.c_str(), argv);
    if (error == 0 || errno != ENOENT) error = errno;
    tried += (tried.empty() ? "" : ", ") + path;
  }
  std::fprintf(stderr, "nomen: this needs nomen's GIS part (nomen-gis, with GDAL), which cannot be started: %s (%s)\n",
               std::strerror(error), tried.c_str());
  return static_cast<int>(nomen::cli::ExitStatus::kFailed);
}
#endif

}  // namespace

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
#ifdef NOMEN_GIS_PART
  cli::add_corners_command(app);
  cli::add_cover_command(app);
  cli::add_kmgrid_command(app);
  nomen::server::add_serve_command(app);
  cli::set_signal_cleanup(&nomen::gis::remove_temporary_layers);
#else
  if (for_gis_part(app, argc, argv)) return run_gis_part(argv);
#endif

  return cli::run_app(app, argc, argv);
}
