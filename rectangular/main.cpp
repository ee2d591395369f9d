// RECTNOM: the map sheet of a point given by rectangular grid coordinates
// in kilometres.
#include "console/posix/process_terminal.h"
#include "rectangular/rectnom.h"

int main() { return nomen::run_on_process_terminal("RECTNOM", nomen::run_rectnom); }
