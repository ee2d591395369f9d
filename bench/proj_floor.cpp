// The least a program that needs PROJ pays at its start: linked with PROJ
// (and so with the libraries PROJ needs, which the loader maps and
// relocates before main), it asks PROJ for its version and exits.
#include <proj.h>

int main() { return proj_info().major > 0 ? 0 : 1; }
