// The subcommands of nomen: each adds itself to the application with its
// options and the callback that runs it.
#pragma once

#include <CLI/CLI.hpp>

namespace nomen::cli {

void add_sheet_command(CLI::App& app);
void add_bounds_command(CLI::App& app);
void add_neighbours_command(CLI::App& app);
void add_parent_command(CLI::App& app);
void add_children_command(CLI::App& app);
void add_name_command(CLI::App& app);
void add_grid_command(CLI::App& app);
void add_corners_command(CLI::App& app);
void add_cover_command(CLI::App& app);
void add_kmgrid_command(CLI::App& app);

}  // namespace nomen::cli
