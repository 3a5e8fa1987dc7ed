#pragma once

// Reverses the order of the n bytes of buffer in place (nothing happens for n below 2),
// turning one value of the other byte order into this machine's.
void reverseBytes(void* buffer, int n);
