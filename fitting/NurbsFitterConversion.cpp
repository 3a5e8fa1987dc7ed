#include "fitting/NurbsFitter.h"

#include "app/MyApplication.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <iostream>
#include <memory>

namespace {

// The face that healing made of the face: the shape itself, or its first face when the fixer
// wrapped it; null when it left no face.
TopoDS_Face healedFace(const TopoDS_Face& face)
{
    TopoDS_Shape healed = face;
    healShape(healed);
    TopExp_Explorer faces(healed, TopAbs_FACE);
    return faces.More() ? TopoDS::Face(faces.Current()) : TopoDS_Face();
}

// A polygonal region holding a copy of the points and polygons of one clipped half.
std::unique_ptr<Region> halfRegion(vtkPolyData* half, const QString& name)
{
    auto region = std::make_unique<Region>();
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    if (half->GetPoints())
        region->points->DeepCopy(half->GetPoints());
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    region->polys->DeepCopy(half->GetPolys());
    region->mergeDuplicatePoints();
    region->removeUnusedPoints();
    region->buildRegionActor();
    return region;
}

} // namespace

void NurbsFitter::convertRegion(Region* region)
{
    if (!convertRegionToCadFace(region))
        recursiveSubdivide(region);
}

bool NurbsFitter::convertRegionToCadFace(Region* region)
{
    const TopoDS_Face fitted = makeFaceFromRegion(region);
    if (fitted.IsNull())
        return false;
    try {
        const TopoDS_Face face = healedFace(fitted);
        if (face.IsNull())
            return false;
        auto cadRegion = std::make_unique<Region>(face);
        cadRegion->name = region->name;
        // A face that cannot be drawn would vanish from the result: cut it smaller instead.
        if (!cadRegion->actor) {
            std::cerr << "face of " << region->name.toLatin1().constData() << " gives no triangles" << std::endl;
            return false;
        }
        const float unsetColor[3] = {0.5f, 0.5f, 1.0f};
        cadRegion->applyColor(unsetColor);
        g_mainWindow->cadDoc->regions.push_back(cadRegion.release());
        return true;
    } catch (const Standard_Failure& failure) {
        std::cerr << "CAD region of " << region->name.toLatin1().constData()
                  << " failed: " << failure.GetMessageString() << std::endl;
        return false;
    }
}

void NurbsFitter::recursiveSubdivide(Region* region, int depth)
{
    std::cerr << "recursiveSubdivide\n" << region->name.toLatin1().constData() << std::endl;
    if (!region->points || !region->polys || region->points->GetNumberOfPoints() == 0) {
        ++piecesLeftOut;
        std::cerr << "recursiveSubdivide: " << region->name.toLatin1().constData()
                  << " has no polygons to cut, left unconverted" << std::endl;
        return;
    }
    double bounds[6];
    region->points->GetBounds(bounds);
    const double sides[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5]));
    if (sides[0] >= sides[1] && sides[0] >= sides[2])
        plane->SetNormal(1, 0, 0);
    else if (sides[1] >= sides[0] && sides[1] >= sides[2])
        plane->SetNormal(0, 1, 0);
    else
        plane->SetNormal(0, 0, 1);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(region->points);
    mesh->SetPolys(region->polys);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    clip->InsideOutOn();
    clip->GenerateClippedOutputOn();
    clip->Update();
    vtkPolyData* above = clip->GetClippedOutput();
    vtkPolyData* below = clip->GetOutput();
    std::cerr << "numNodes1 = " << above->GetNumberOfPoints() << ", numNodes2 = " << below->GetNumberOfPoints()
              << "\nnumFaces1 = " << above->GetNumberOfCells() << ", numFaces2 = " << below->GetNumberOfCells()
              << std::endl;

    RegionGroup pieces;
    halfRegion(above, region->name + "1")->splitRegionIntoPieces(&pieces);
    halfRegion(below, region->name + "2")->splitRegionIntoPieces(&pieces);
    std::cerr << "separateAreas group numRegions = " << pieces.regions.size() << std::endl;
    if (pieces.regions.empty()) {
        ++piecesLeftOut;
        std::cerr << "recursiveSubdivide: the cut leaves nothing of " << region->name.toLatin1().constData()
                  << ", left unconverted" << std::endl;
    }

    for (Region* piece : pieces.regions) {
        if (convertRegionToCadFace(piece))
            continue;
        if (depth + 1 < maximumSubdivisionDepth) {
            recursiveSubdivide(piece, depth + 1);
        } else {
            ++piecesLeftOut;
            std::cerr << "recursiveSubdivide: depth limit of " << maximumSubdivisionDepth << " cuts reached, "
                      << piece->name.toLatin1().constData() << " left unconverted" << std::endl;
        }
    }
}
