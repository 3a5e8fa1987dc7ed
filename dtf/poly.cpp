#include "dtf/poly.h"

namespace
{
struct DestructSlot
{
    int fh = -1;
    int sim = -1;
    int zone = -1;
    int mode = -1;
} destructSlot;
}

void set_destruct_slot(int fh, int sim, int zone, int mode)
{
    destructSlot = {fh, sim, zone, mode};
}

int get_destruct_slot(int fh, int sim, int zone)
{
    if (destructSlot.fh == fh && destructSlot.sim == sim && destructSlot.zone == zone)
        return destructSlot.mode;
    return 0;
}

void clear_destruct_slot()
{
    destructSlot = DestructSlot();
}
