#pragma once
// Lists of data arrays of zones and simulations.

void dtf_write_back_data_list(int fh);
