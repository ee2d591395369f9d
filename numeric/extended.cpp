// The native extended type's pieces that are not inline.
#include "numeric/extended.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace nomen {

Ext cos(Ext x) { return Ext::from_native(::cosl(x.native())); }

void arithmetic_start() {
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  // Extended precision, round to nearest, every exception masked (faults are
  // checked in the operations themselves).
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw = (cw & ~(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE)) | _FPU_EXTENDED;
  cw = (cw & ~(_FPU_RC_NEAREST | _FPU_RC_DOWN | _FPU_RC_UP | _FPU_RC_ZERO)) | _FPU_RC_NEAREST;
  cw |= _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(cw);
#endif
}

}  // namespace nomen
