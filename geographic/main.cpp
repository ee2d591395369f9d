// LATLONOM: the map sheet of a point given by longitude and latitude in
// degrees and minutes.
#include "geographic/latlonom.h"

int main() { return nomen::run_latlonom(); }
