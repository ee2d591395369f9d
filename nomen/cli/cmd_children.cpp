// nomen children NAME --scale S: the sheets of a larger scale that tile a
// sheet.
#include "commands.h"
#include "common.h"

namespace nomen::cli {

namespace sh = nomen::sheets;

namespace {

struct ChildrenOptions {
  InputOptions in;
  OutputOptions out;
  std::string scale;
};

void run_children(const ChildrenOptions& o) {
  const sh::Scale scale = parse_scale(o.scale);
  run(o.in, o.out, {{"children", "children", Kind::kTextList, false}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        for (const sh::Sheet& c : sh::children(o.in.read_name(item.name), scale)) {
          r[0].items.push_back(sh::name(c, o.out.spelling()));
          if (o.out.shapes()) fill_shape(row.add_shape(), c, o.out);
        }
      });
}

}  // namespace

void add_children_command(CLI::App& app) {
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
