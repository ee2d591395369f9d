// Both programs linked without the console's platform part: the link itself
// shows that nothing below console/posix needs it. Runs each once on the
// scripted terminal.
#include <cstdio>

#include "console/scripted_terminal.h"
#include "geographic/latlonom.h"
#include "rectangular/rectnom.h"

int main() {
  nomen::ScriptedTerminal lat("37\n37\n55\n45\n10\nn\nn\n");
  nomen::ScriptedTerminal rect("7412\n6170\n10\nn\nn\n");
  if (nomen::run_latlonom(lat) != 0 || nomen::run_rectnom(rect) != 0) {
    std::fputs(lat.output_text().c_str(), stderr);
    std::fputs(rect.output_text().c_str(), stderr);
    return 1;
  }
  return 0;
}
