// Chosen by the build where long double is the x87 80-bit format: the
// extended type of the programs is the machine's own.
#pragma once

#include "numeric/native/native_ext.h"

namespace nomen {
using Ext = NativeExt;
}  // namespace nomen
