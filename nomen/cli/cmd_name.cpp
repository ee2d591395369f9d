// nomen name NAME [--latin|--cyrillic|--old]: a name checked and written
// in a spelling.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

struct NameOptions {
  InputOptions in;
  OutputOptions out;
};

void run_name(const NameOptions& o) {
  run_sheets_of_name(o.in, o.out, "name", false, [](const sh::Sheet& s) { return std::vector<sh::Sheet>{s}; });
}

}  // namespace

void add_name_command(CLI::App& app) {
  auto o = std::make_shared<NameOptions>();
  CLI::App* cmd = app.add_subcommand(
      "name", "check a sheet name and write it in a spelling (exit status 1 when it is wrong)");
  add_name_input(*cmd, o->in);
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_name(*o); });
}

}  // namespace nomen::cli
