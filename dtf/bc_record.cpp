#include "dtf/bc_record.h"

void dtf_write_back_bc_records(int)
{
}

void dtf_write_back_patches(int)
{
}
