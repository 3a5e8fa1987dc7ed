#pragma once
// Volume-condition records, blocks, cell groups and volume-condition tables.

void dtf_write_back_vc_records(int fh);
void dtf_write_back_blocks(int fh);
void dtf_write_back_cell_groups(int fh);
void dtf_write_back_vc_table(int fh);
