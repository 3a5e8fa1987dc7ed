#pragma once
// Boundary-condition records and patches.

void dtf_write_back_bc_records(int fh);
void dtf_write_back_patches(int fh);
