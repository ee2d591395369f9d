// What the program logic uses to talk to its user.
#pragma once

#include "console/console.h"
#include "console/prompted_input.h"

namespace nomen {

struct Io {
  Console& console;
  PromptedInput& input;
};

}  // namespace nomen
