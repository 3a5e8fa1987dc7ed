#include "dtf/vzd.h"

#include "dtf/utils.h"

#include <cstdint>

void vzd_read(int, int, int, int, void*, int)
{
    DTF_RAISE(53);
}

void vzd_write(int, int, const char*, int, const void*, int, const char*, int)
{
    DTF_RAISE(53);
}

void vz_read_blanking(int, int, int, int32_t*)
{
    DTF_RAISE(77);
}

void release_vzd_caches()
{
}
