// nomen parent NAME --scale S: the sheet of a smaller scale that holds a
// sheet.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

struct ParentOptions {
  InputOptions in;
  OutputOptions out;
  std::string scale;
};

void run_parent(const ParentOptions& o) {
  // Read once, before the rows; scale_check has run the same parser, so a text it cannot read was
  // refused with the command line.
  const sh::Scale scale = parse_scale(o.scale);
  // false asks for a plain text value instead of a list, which holds since the lambda returns a
  // vector of exactly one sheet.
  run_sheets_of_name(o.in, o.out, "parent", false,
                     [&](const sh::Sheet& s) { return std::vector<sh::Sheet>{sh::parent(s, scale)}; });
}

}  // namespace

void add_parent_command(CLI::App& app) {
  auto o = std::make_shared<ParentOptions>();
  CLI::App* cmd = app.add_subcommand("parent", "the sheet of a smaller scale that holds a sheet");
  add_name_input(*cmd, o->in);
  cmd->add_option("-s,--scale", o->scale, "the smaller scale (200000, 1:200000, 200k)")
      ->option_text("SCALE")
      ->check(scale_check())
      ->required();
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_parent(*o); });
}

}  // namespace nomen::cli
