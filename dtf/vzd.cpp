#include "dtf/vzd.h"

void release_vzd_caches()
{
}
