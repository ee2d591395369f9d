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
  run(o.in, o.out, {{"name", "name", Kind::kText, false}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        const sh::Sheet s = o.in.read_name(item.name);
        r[0].text = sh::name(s, o.out.spelling());
        if (o.out.shapes()) fill_shape(row.add_shape(), s, o.out);
      });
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
