#pragma once

// Reverses the order of the first n bytes of the buffer in place
// (big-endian values of a file into the machine's order and back).
void reverseBytes(void* buffer, int n);
