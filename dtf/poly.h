#pragma once
// Polyhedral zones, and the library's one destruct-mode slot.

void set_destruct_slot(int fh, int sim, int zone, int mode);
// The slot's mode when it holds exactly (fh, sim, zone), otherwise 0.
int get_destruct_slot(int fh, int sim, int zone);
void clear_destruct_slot();
