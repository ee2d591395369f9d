// Chosen by the build where long double is not the x87 80-bit format, or
// when NOMEN_SOFT_EXTENDED is on: the extended type of the programs is the
// emulated one.
#pragma once

#include "numeric/soft/soft_ext.h"

namespace nomen {
using Ext = SoftExt;
}  // namespace nomen
