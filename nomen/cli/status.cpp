#include "status.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <cstring>
#include <nomen/error.h>

#include "common.h"

namespace nomen::cli {

int run_app(CLI::App& app, int argc, char** argv) {
  auto status = [](ExitStatus s) { return static_cast<int>(s); };
  // «-inf» and «-nan» would be read as options (-i nf); they are no
  // coordinates either way.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    for (char& c : a) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (a == "-inf" || a == "-infinity" || a == "-nan") {
      std::fprintf(stderr, "nomen: %s: not a coordinate (a finite number of degrees or metres)\n",
                   shown(argv[i]).c_str());
      return status(ExitStatus::kFailed);
    }
    if (a == "--") break;
  }
  try {
    app.parse(argc, argv);
    return status(ExitStatus::kDone);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse too, with CLI11's status 0.
    app.exit(e);
    if (e.get_exit_code() != 0) return status(ExitStatus::kUsage);
    // Their text must reach the output like any other.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "nomen: cannot write the output: %s\n", std::strerror(errno));
      return status(ExitStatus::kFailed);
    }
    return status(ExitStatus::kDone);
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
