#include "console/prompted_input.h"

#include <optional>

#include "console/input_item.h"
#include "numeric/run_error.h"

namespace nomen {

template <class Item>
auto PromptedInput::ask(std::string_view prompt, Item read_item) {
  for (;;) {
    // The prompt starts where the cursor is; no line-fit rule.
    console_.write(prompt);
    console_.write("? ");
    const Text line = reader_.read_line();
    // A run-time error raised while the item is read refuses the line
    // instead of ending the run.
    std::optional<int> error;
    try {
      if (auto value = read_item(line)) return *value;
    } catch (const RunError& e) {
      error = e.number;
    }
    console_.line_end();
    if (error) console_.print_line(error_text(*error));
    console_.print_line("Redo from start");
  }
}

Single PromptedInput::single(std::string_view prompt) { return ask(prompt, read_single_item); }

Text PromptedInput::text(std::string_view prompt) { return ask(prompt, read_text_item); }

}  // namespace nomen
