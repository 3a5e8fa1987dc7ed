#pragma once

class TopoDS_Shape;

// Sizes that drive the tessellation of a B-rep shape.
struct CadMeshParameters
{
    double minSize = 0.0;
    // Kept for the callers' rule of sizes; OpenCASCADE's incremental mesher has no maximum element size.
    double maxSize = 0.0;
    double deflection = 0.0;
    // Angular deflection in radians.
    double angle = 0.0;
};

// Tessellates every face of a shape, leaving one Poly_Triangulation per face.
// Stands over OpenCASCADE's BRepMesh_IncrementalMesh.
class CadMesher
{
public:
    // Default sizes for a shape, scaled with the size of its bounding box.
    static CadMeshParameters shapeParameters(const TopoDS_Shape& shape);
    // The sizes the program meshes with: 0.4 x the minimum size, 0.8 x the maximum size and
    // 0.5 x the deflection of the shape's defaults (each at least 1e-7), angle 0.08.
    static CadMeshParameters programParameters(const TopoDS_Shape& shape);
    // Meshes the whole shape in one call, faces in parallel. Returns false (after the trace
    // line) when the mesher did not finish or failed; the faces then keep what they got.
    static bool tessellate(const TopoDS_Shape& shape, const CadMeshParameters& parameters);
};
