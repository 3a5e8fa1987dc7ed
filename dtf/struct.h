#pragma once
// Node numbering, cells, faces and handedness of structured zones.

#include <cstdint>

int struct_is_2d(const int32_t dims[3]);
int64_t struct_node_index(int i, int j, int k, const int32_t dims[3]);
int64_t struct_face_count(const int32_t dims[3]);
int64_t struct_cell_count(const int32_t dims[3]);
// Fills 8 (3-D) or 4 (2-D) 1-based node numbers per cell.
void struct_cell_nodes(const int32_t dims[3], int32_t* output);
// mode 1: float32 coordinates, mode 2: float64; nodeCount is the length of each array.
int struct_is_left_handed(const void* x, const void* y, const void* z, int64_t nodeCount,
                          const int32_t dims[3], int mode);
