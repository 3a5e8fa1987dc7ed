#pragma once

#include <QString>

// One S, T or U plane of a lattice: the indices of its control points.
struct VolumePlane
{
    VolumePlane(const QString& planeName, int count)
        : pointCount(count)
        , pointIndices(new int[count])
        , name(planeName)
    {
    }
    ~VolumePlane() { delete[] pointIndices; }
    VolumePlane(const VolumePlane&) = delete;
    VolumePlane& operator=(const VolumePlane&) = delete;

    int pointCount;
    int* pointIndices;
    QString name;
};
