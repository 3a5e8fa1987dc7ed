/*
 * Instantiates the numeric array code for float through the shared macro.
 */
#include "dtf/numeric_array.h"

DTF_INSTANTIATE_NUMERIC(float)
