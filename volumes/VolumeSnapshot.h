#pragma once

// One undo step of a lattice: its dimensions and x, y, z of every control point
// in the lattice's point order.
struct VolumeSnapshot
{
    VolumeSnapshot(int nuCount, int nvCount, int nwCount)
        : nu(nuCount)
        , nv(nvCount)
        , nw(nwCount)
        , points(new double[3 * static_cast<long long>(nuCount) * nvCount * nwCount])
    {
    }
    ~VolumeSnapshot() { delete[] points; }
    VolumeSnapshot(const VolumeSnapshot&) = delete;
    VolumeSnapshot& operator=(const VolumeSnapshot&) = delete;

    int pointCount() const { return nu * nv * nw; }

    int nu;
    int nv;
    int nw;
    double* points;
};
