// nomen parent NAME [--scale S]: the sheet of a smaller scale that holds a
// sheet; without a scale, that of the nearest smaller scale that holds it.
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
  if (o.scale.empty()) {
    run_sheets_of_name(o.in, o.out, "parent", false,
                       [](const sh::Sheet& s) { return std::vector<sh::Sheet>{sh::parent(s)}; });
    return;
  }
  const sh::Scale scale = parse_scale(o.scale);
  run_sheets_of_name(o.in, o.out, "parent", false,
                     [&](const sh::Sheet& s) { return std::vector<sh::Sheet>{sh::parent(s, scale)}; });
}

}  // namespace

void add_parent_command(CLI::App& app) {
  auto o = std::make_shared<ParentOptions>();
  CLI::App* cmd = app.add_subcommand("parent", "the sheet of a smaller scale that holds a sheet (the next scale up without --scale)");
  add_name_input(*cmd, o->in);
  cmd->add_option("-s,--scale", o->scale,
                  "the smaller scale (200000, 1:200000, 200k); without it, the nearest smaller scale "
                  "whose sheet holds the sheet")
      ->option_text("SCALE")
      ->check(scale_check());
  add_output_options(*cmd, o->out);
  cmd->callback([o] { run_parent(*o); });
}

}  // namespace nomen::cli
