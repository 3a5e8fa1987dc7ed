/*
 * Computes numbering, counts and orientation of structured zones from their three node dimensions.
 * Node positions run fastest along i, then j, then k, and the cell lists and the handedness test
 * both rely on that one formula. A third dimension of 1 marks a 2-D zone, which has its own cell
 * shape and counts.
 */
#include "dtf/struct.h"

#include "dtf/utils.h"

int struct_is_2d(const int32_t dims[3])
{
    return dims[2] == 1;
}

int64_t struct_node_index(int i, int j, int k, const int32_t dims[3])
{
    // Takes 1-based i, j, k and gives a 0-based position. With dimensions 3 x 2 x 1, node (2, 2,
    // 1) is 1 + 3 * 1 = 4. The products are taken in 64 bits.
    return i - 1 + int64_t(dims[0]) * ((j - 1) + int64_t(dims[1]) * (k - 1));
}

int64_t struct_face_count(const int32_t dims[3])
{
    const int64_t ni = dims[0], nj = dims[1], nk = dims[2];
    // The edges of one k plane: 3 x 2 nodes give 2 * 2 + 3 * 1 = 7, which are the faces of a 2-D
    // zone. In 3-D each edge spans one face between neighbouring planes, so 2 x 2 x 2 nodes give 2
    // + 4 = 6.
    const int64_t plane = nj * (ni - 1) + ni * (nj - 1);
    if (nk == 1)
        return plane;
    return nk * (ni - 1) * (nj - 1) + (nk - 1) * plane;
}

int64_t struct_cell_count(const int32_t dims[3])
{
    const int64_t cells = int64_t(dims[0] - 1) * (dims[1] - 1);
    return dims[2] == 1 ? cells : cells * (dims[2] - 1);
}

void struct_cell_nodes(const int32_t dims[3], int32_t* output)
{
    auto node = [&](int i, int j, int k) { return static_cast<int32_t>(struct_node_index(i, j, k, dims) + 1); };
    if (struct_is_2d(dims))
    {
        for (int j = 1; j < dims[1]; ++j)
            for (int i = 1; i < dims[0]; ++i)
            {
                const int32_t cell[4] = {node(i, j, 1), node(i + 1, j, 1), node(i + 1, j + 1, 1), node(i, j + 1, 1)};
                for (const int32_t n : cell)
                    *output++ = n;
            }
        return;
    }
    for (int k = 1; k < dims[2]; ++k)
        for (int j = 1; j < dims[1]; ++j)
            for (int i = 1; i < dims[0]; ++i)
            {
                // The k + 1 plane comes first, each plane going round its four corners. The single
                // cell of a 2 x 2 x 2 zone is 5, 6, 8, 7, 1, 2, 4, 3. The output needs room for 8
                // numbers per cell.
                const int32_t cell[8] = {node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                                         node(i, j + 1, k + 1),  node(i, j, k),         node(i + 1, j, k),
                                         node(i + 1, j + 1, k),  node(i, j + 1, k)};
                for (const int32_t n : cell)
                    *output++ = n;
            }
}

int struct_is_left_handed(const void* x, const void* y, const void* z, int64_t nodeCount,
                          const int32_t dims[3], int mode)
{
    if (dims[2] == 1)
        return 0;
    if (mode != 1 && mode != 2)
    {
        dtf_log("checking for a left-handed zone, but mode is %d\n", mode);
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    }
    // The dimensions must fit the coordinate arrays; the product is taken so that it
    // cannot overflow.
    if (dims[0] < 1 || dims[1] < 1 || dims[2] < 1 || int64_t(dims[0]) * dims[1] > nodeCount / dims[2])
        DTF_RAISE(DTF_ERR_DIMENSIONS);
    // A zone one node thin along i or j has no cell to measure: it counts as right-handed.
    if (dims[0] < 2 || dims[1] < 2)
        return 0;
    // Halving keeps the middle node and its next neighbours in range: a dimension of 2 gives 1 and
    // 2, a dimension of 5 gives 2 and 3.
    const int a = dims[0] / 2, b = dims[1] / 2, c = dims[2] / 2;
    auto at = [&](const void* array, int i, int j, int k) {
        const int64_t n = struct_node_index(i, j, k, dims);
        return mode == 1 ? double(static_cast<const float*>(array)[n]) : static_cast<const double*>(array)[n];
    };
    auto vector = [&](int i, int j, int k, double out[3]) {
        out[0] = at(x, i, j, k) - at(x, a, b, c);
        out[1] = at(y, i, j, k) - at(y, a, b, c);
        out[2] = at(z, i, j, k) - at(z, a, b, c);
    };
    double u[3], v[3], w[3];
    vector(a + 1, b, c, u);
    vector(a, b + 1, c, v);
    vector(a, b, c + 1, w);
    // The sign of (u x v) . w at that one node decides for the zone. Unit steps along x, y and z
    // give 1, right-handed; turning w round gives -1. A flat corner gives 0 and counts as
    // right-handed.
    const double triple = (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] +
                          (u[0] * v[1] - u[1] * v[0]) * w[2];
    return triple < 0 ? 1 : 0;
}
