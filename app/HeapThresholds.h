#pragma once

// Keeps blocks up to 32 MB (the most the C library allows) in the heap and lets up to 128 MB
// stay free at its top. Mesa's software rasteriser takes and returns large buffers at every
// frame; from fresh pages each time (the C library's defaults), the kernel's faulting and
// zeroing of them cost more than drawing a large lattice.
// Gives the heap one arena per core: the C library's default of eight per core, each holding
// 64 MB of address space, is more than an address space limited to a gigabyte or two can hold
// once the program's threads have started, and then no thread can start.
// Call once at start-up, before the first thread and the first window.
void setHeapThresholds();
