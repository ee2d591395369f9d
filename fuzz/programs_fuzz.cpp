// libFuzzer harness for both whole programs over an arbitrary redirected
// standard input: the first byte picks the program, the rest is the input.
// The run must end with status 0 or 1 (never hang or crash), and its output
// must be a well-formed transcript: it ends with a line end, and its last
// line is the continue question answered (a normal end) or an error report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "console/scripted_terminal.h"
#include "geographic/latlonom.h"
#include "rectangular/rectnom.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& out) {
  std::fprintf(stderr, "%s\n--- output ---\n%s\n", what, out.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rect = data[0] & 1;
  nomen::ScriptedTerminal term(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const int status = rect ? nomen::run_rectnom(term) : nomen::run_latlonom(term);
  const std::string& out = term.output_text();
  if (status != 0 && status != 1) fail("exit status other than 0 or 1", out);
  if (out.empty() || out.back() != '\n') fail("output does not end with a line end", out);
  const std::size_t start = out.rfind('\n', out.size() - 2);
  const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
  if (status == 0) {
    if (last.rfind("Prodolzhit'pabotu s drugim fragmentom Y/N? ", 0) != 0) {
      fail("a normal end after something else than the continue question", out);
    }
  } else {
    static const std::regex report(
        "(Illegal function call|Overflow|Input past end of file) in line (5|10) of module "
        "(LATLONOM|RECTNOM ) at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    if (!std::regex_match(last, report)) fail("an error without its report", out);
    if (out.size() < last.size() + 1 || out[out.size() - last.size() - 1] != '\n') {
      fail("the report does not start on a line of its own", out);
    }
  }
  return 0;
}
