#pragma once

#include <cstddef>
#include <memory>

class vtkDataArray;

// Asks the system to back a large array with large pages before it is first written: where
// each first touch of a small page is costly (as in virtual machines), large working arrays
// then fill many times faster. Small arrays and other systems are left as they are.
void preferLargePages(void* data, size_t bytes);

// The same for the values of a VTK array, once it has its size.
void preferLargePages(vtkDataArray* array);

// Maps the pages of a file mapped for reading in one go, where the system can, instead of one
// page at a time as they are first read.
void mapAheadForReading(const void* data, size_t bytes);

// An array of count values left unset (not zero-filled), with large pages preferred.
template <typename T> std::unique_ptr<T[]> largeArray(size_t count)
{
    std::unique_ptr<T[]> values(new T[count]);
    preferLargePages(values.get(), count * sizeof(T));
    return values;
}
