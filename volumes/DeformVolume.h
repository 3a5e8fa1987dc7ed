#pragma once

#include <QString>
#include <vtkAssembly.h>
#include <vtkSmartPointer.h>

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
    // Rebuilds the control-point, lattice-line and boundary-surface assemblies in the main renderer.
    void updateDisplay();

    int nu;
    int nv;
    int nw;
    QString name;
    bool frozen = false;
    bool showSurfaces = true;
    vtkSmartPointer<vtkAssembly> pointActors;
    vtkSmartPointer<vtkAssembly> latticeActors;
};
