// The native extended type's cosine.
#include "numeric/native/native_ext.h"

#include "numeric/cosine.h"

namespace nomen {

NativeExt cos(NativeExt x) { return NativeExt::from_bits(ext::cos(x.bits())); }

}  // namespace nomen
