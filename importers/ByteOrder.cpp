#include "importers/ByteOrder.h"

#include <algorithm>

void reverseBytes(void* buffer, int n)
{
    if (n <= 1)
        return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::reverse(bytes, bytes + n);
}
