// LATLONOM: the map sheet of a point given by longitude and latitude in
// degrees and minutes.
#include "console/posix/process_terminal.h"
#include "geographic/latlonom.h"

int main() { return nomen::run_on_process_terminal("LATLONOM", nomen::run_latlonom); }
