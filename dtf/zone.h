#pragma once
// Zone records and their single-entry caches.

void flush_struct_zone(int fh);
void flush_unstruct_zone(int fh);
void flush_poly_zone(int fh);
