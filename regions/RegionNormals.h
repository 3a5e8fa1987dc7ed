#pragma once

#include <vtkPolyDataAlgorithm.h>

// The point normals a surface region is drawn with: what vtkPolyDataNormals gives with its
// normals flipped and its other settings at their defaults (feature angle 30 degrees, sharp
// edges split, polygons ordered consistently, non-manifold edges traversed), made in a few
// passes over the polygons instead of through the general filter's cell links. Points and
// cell data pass through; split points are appended and take the data of the point they
// copy.
class RegionNormals : public vtkPolyDataAlgorithm
{
public:
    static RegionNormals* New();
    vtkTypeMacro(RegionNormals, vtkPolyDataAlgorithm);

protected:
    RegionNormals() = default;
    int RequestData(vtkInformation* request, vtkInformationVector** inputs, vtkInformationVector* output) override;

private:
    RegionNormals(const RegionNormals&) = delete;
    void operator=(const RegionNormals&) = delete;
};
