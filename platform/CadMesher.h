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
    // Time for meshing one face (a little more per face for a larger shape, under a third of it
    // for a shape of one curved face): a face that takes longer gets a try of its own in this
    // time, then one coarser try of a quarter of it, and is left without triangles when that
    // fails too.
    double seconds = 10.0;
};

// Tessellates every face of a shape, leaving one Poly_Triangulation per face.
// Stands over OpenCASCADE's BRepMesh_IncrementalMesh.
class CadMesher
{
public:
    // The largest tolerance the program's healing gives a shape (as far as OpenCASCADE's own
    // transfer heals, "read.maxprecision.val"). A face that carries more, and more than a tenth
    // of its size, was never healed to it: it is refused, left without triangles.
    static constexpr double largestHealedTolerance = 1.0;
    // Default sizes for a shape, scaled with the size of its bounding box.
    static CadMeshParameters shapeParameters(const TopoDS_Shape& shape);
    // The sizes the program meshes a shape with: 0.4 x the minimum size, 0.8 x the maximum size and
    // 0.5 x the deflection of the shape's defaults, angle 0.08 (before the limit below).
    static CadMeshParameters programParameters(const TopoDS_Shape& shape);
    // The parameters with the maximum size and the deflection raised to at least 1e-7.
    static CadMeshParameters limited(CadMeshParameters parameters);
    // Ten times the minimum size and the deflection, and an angle of at least 0.5.
    static CadMeshParameters coarser(CadMeshParameters parameters);
    // Meshes the whole shape in one call, faces in parallel, within the time of the parameters;
    // faces the call leaves without triangles (out of time, not done, or thrown) get a try each
    // with OpenCASCADE's default triangulation, then the coarser try. A shape whose faces all
    // carry triangles within the deflection already is left as it is; faces beyond the
    // largest healed tolerance are refused.
    // Returns false (after a trace line) when a face could not be meshed: it is left without
    // triangles (all faces are, when the mesher throws). The thread's ThreadStop ends it as
    // its time would, asked from the mesher's threads too; either ends it within a tenth of a
    // second whatever the mesher is doing, since the mesher works on a copy of the shape that
    // the thread can leave to end alone.
    static bool tessellate(const TopoDS_Shape& shape, const CadMeshParameters& parameters);
    // Tessellates with the limited program sizes of the shape itself, as every CAD record is.
    static bool tessellateAsProgram(const TopoDS_Shape& shape);
};
