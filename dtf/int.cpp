#include "dtf/numeric_array.h"

DTF_INSTANTIATE_NUMERIC(int32_t)
