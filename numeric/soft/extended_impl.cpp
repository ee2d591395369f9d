// The start state of the emulated arithmetic.
#include <cfenv>

#include "numeric/extended.h"

namespace nomen {

// The emulated type rounds by itself and needs no machine state; only the
// machine's rounding mode is set, for any other code that uses it.
void arithmetic_start() { std::fesetround(FE_TONEAREST); }

}  // namespace nomen
