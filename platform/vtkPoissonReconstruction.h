#pragma once

#include <vtkPolyDataAlgorithm.h>

// Poisson surface reconstruction of an oriented point cloud, over CGAL's Poisson reconstruction.
// Input: poly data whose points carry normals (point data normals) pointing out of the surface.
// Output: a closed triangle surface of the indicator function's zero level; empty, with an
// error, when the input has no normals, too few points, encloses no volume (it lies on a plane
// or a line, within two point spacings), the surface would pass its bound of points, the update
// was aborted (AbortExecuteOn from a progress observer), or the reconstruction fails.
class vtkPoissonReconstruction : public vtkPolyDataAlgorithm
{
public:
    static vtkPoissonReconstruction* New();
    vtkTypeMacro(vtkPoissonReconstruction, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // How the last update ended.
    enum Result
    {
        Reconstructed,
        UnusableInput,
        EnclosesNoVolume,
        TooManySurfacePoints,
        Aborted,
        NoSurface
    };
    vtkGetMacro(LastResult, int);
    // The most points the surface mesher may place, which bounds its time and memory:
    // 4^(Depth + 1), at least 4,096.
    long long GetSurfacePointBound() const;

    // Resolution depth: the facet sizes follow the cloud's average point spacing, but never
    // finer than the bounding-box diagonal over 2^Depth, so dense clouds give bounded meshes.
    vtkSetClampMacro(Depth, int, 1, 16);
    vtkGetMacro(Depth, int);

protected:
    vtkPoissonReconstruction() = default;
    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

    int Depth = 8;
    int LastResult = Reconstructed;

private:
    vtkPoissonReconstruction(const vtkPoissonReconstruction&) = delete;
    void operator=(const vtkPoissonReconstruction&) = delete;
};
