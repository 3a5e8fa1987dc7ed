#pragma once

// Keeps blocks up to 32 MB (the most the C library allows) in the heap and lets up to 128 MB
// stay free at its top. Mesa's software rasteriser takes and returns large buffers at every
// frame; from fresh pages each time (the C library's defaults), the kernel's faulting and
// zeroing of them cost more than drawing a large lattice. Call once at start-up, before the
// first window.
void raiseHeapThresholds();
