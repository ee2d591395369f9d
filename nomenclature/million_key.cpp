#include "nomenclature/million_key.h"
