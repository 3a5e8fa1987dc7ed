#include "dtf/vc_record.h"

void dtf_write_back_vc_records(int)
{
}

void dtf_write_back_blocks(int)
{
}

void dtf_write_back_cell_groups(int)
{
}

void dtf_write_back_vc_table(int)
{
}
