// nomen children NAME --scale S: the sheets of a larger scale that tile a
// sheet.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

// The scale stays as typed text here, since the parser only checks it; run_children turns it into
// a scale.
struct ChildrenOptions {
  InputOptions in;
  OutputOptions out;
  std::string scale;
};

// The scale is parsed once, before any name is read, and the row function captures it by
// reference, so one target scale serves the whole input.
void run_children(const ChildrenOptions& o) {
  const sh::Scale scale = parse_scale(o.scale);
  run_sheets_of_name(o.in, o.out, "children", true, [&](const sh::Sheet& s) { return sh::children(s, scale); });
}

}  // namespace

void add_children_command(CLI::App& app) {
  // The callback shares ownership, as the options are filled after this function returns.
  auto o = std::make_shared<ChildrenOptions>();
  CLI::App* cmd = app.add_subcommand(
      "children", "the sheets of a larger scale that tile a sheet, north to south, west to east");
  add_name_input(*cmd, o->in);
  cmd->add_option("-s,--scale", o->scale, "the larger scale (50000, 1:50000, 50k)")
      ->option_text("SCALE")
      ->check(scale_check())
      ->required();
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_children(*o); });
}

}  // namespace nomen::cli
