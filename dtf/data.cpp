#include "dtf/data.h"

void dtf_write_back_data_list(int)
{
}
