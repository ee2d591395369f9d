// The start state of the native arithmetic.
#include <cfenv>

#include "numeric/extended.h"

namespace nomen {

void arithmetic_start() {
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  // The x87 control word: precision control to the 64-bit significand
  // (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00), every exception
  // masked (bits 0-5; the operations check their faults themselves).
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<std::uint16_t>((cw & ~0x0F3Fu) | 0x033Fu);
  __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

}  // namespace nomen
