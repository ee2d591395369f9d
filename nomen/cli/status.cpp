#include "status.h"

#include <cstdio>
#include <cstring>
#include <nomen/error.h>

#include "common.h"

namespace nomen::cli {

int run_app(CLI::App& app, int argc, char** argv) {
  auto status = [](ExitStatus s) { return static_cast<int>(s); };
  try {
    app.parse(argc, argv);
    return status(ExitStatus::kDone);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse too, with CLI11's status 0.
    app.exit(e);
    return status(e.get_exit_code() == 0 ? ExitStatus::kDone : ExitStatus::kUsage);
  } catch (const Failed&) {
    return status(ExitStatus::kFailed);
  } catch (const nomen::Error& e) {
    std::fprintf(stderr, "nomen: %s\n", message_of(e).c_str());
    return status(ExitStatus::kFailed);
  } catch (const WriteError& e) {
    std::fprintf(stderr, "nomen: cannot write the output: %s\n", std::strerror(e.error));
    return status(ExitStatus::kFailed);
  }
}

}  // namespace nomen::cli
