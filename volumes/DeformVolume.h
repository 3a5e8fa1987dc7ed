#pragma once

#include <QString>

// A trivariate B-spline control lattice that deforms the regions bound to it.
class DeformVolume
{
public:
    DeformVolume(int nu, int nv, int nw);
    ~DeformVolume();
    DeformVolume(const DeformVolume&) = delete;
    DeformVolume& operator=(const DeformVolume&) = delete;

    // Unbinds the model's points; they keep their current positions.
    void thaw();

    int nu;
    int nv;
    int nw;
    QString name;
    bool frozen = false;
    bool showSurfaces = true;
};
