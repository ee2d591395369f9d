// RECTNOM: the map sheet of a point given by rectangular grid coordinates
// in kilometres.
#include "rectangular/rectnom.h"

int main() { return nomen::run_rectnom(); }
