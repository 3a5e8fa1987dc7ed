#include "dtf/zone.h"

void flush_struct_zone(int)
{
}

void flush_unstruct_zone(int)
{
}

void flush_poly_zone(int)
{
}
