#include "console/prompted_input.h"

#include <optional>

#include "console/input_item.h"

namespace nomen {

namespace {

// A text item raises no error; it is a part of the line until it is kept.
struct TextItem {
  std::optional<std::string_view> value;
  int error = 0;
};
TextItem text_item(std::string_view line) { return {read_text_item(line)}; }

// A number item: the common answer first, in line, so that its value
// reaches the caller without a trip through memory; then the whole grammar.
SingleItem single_item(std::string_view line) {
  if (Single v; read_plain_decimal(line, v)) return {v};
  return read_single(line);
}

}  // namespace

template <class Item>
auto PromptedInput::ask(std::string_view prompt, Item read_item) {
  for (;;) {
    // The prompt starts where the cursor is; no line-fit rule.
    console_.write(prompt, "? ");
    const std::string_view line = reader_.read_line();
    // A run-time error met while the item is read refuses the line
    // instead of ending the run.
    auto item = read_item(line);
    if (item.value) return *std::move(item.value);
    console_.line_end();
    if (item.error != 0) console_.print_line(error_text(item.error));
    console_.print_line("Redo from start");
  }
}

Single PromptedInput::single(std::string_view prompt) { return ask(prompt, single_item); }

Text PromptedInput::text(std::string_view prompt) { return Text(ask(prompt, text_item)); }

}  // namespace nomen
