#include "fitting/NurbsFitter.h"

#include "app/MainWindowAccess.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Surface.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The largest distance from the points to the triangles of the mesh, over at most about
// `measuredPoints` of the points.
double farthestFromMesh(vtkPoints* points, vtkPoints* meshPoints, vtkCellArray* meshPolys)
{
    constexpr vtkIdType measuredPoints = 2000;
    vtkNew<vtkPolyData> mesh;
    mesh->SetPoints(meshPoints);
    mesh->SetPolys(meshPolys);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    const vtkIdType count = points->GetNumberOfPoints();
    const vtkIdType step = std::max<vtkIdType>(1, count / measuredPoints);
    double largest = 0.0;
    for (vtkIdType i = 0; i < count; i += step) {
        double closest[3], squared = 0.0;
        vtkIdType cell = 0;
        int sub = 0;
        locator->FindClosestPoint(points->GetPoint(i), closest, cell, sub, squared);
        largest = std::max(largest, std::sqrt(squared));
    }
    return largest;
}

// The region's triangles as a measure for the faces made of it: their area, and how far a
// point of a face may lie from them.
class RegionSurface
{
public:
    // The dihedral angle in degrees.
    RegionSurface(Region* region, double edgeTolerance, double dihedralAngle)
        : region(region)
        , creaseAngle(dihedralAngle * M_PI / 180.0)
    {
        mesh->SetPoints(region->points);
        mesh->SetPolys(region->polys);
        const vtkIdType cells = region->polys->GetNumberOfCells();
        std::vector<gp_Vec> normals(cells);
        std::vector<gp_Pnt> centres(cells);
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (vtkIdType k = 0; k < cells; ++k) {
            region->polys->GetCellAtId(k, npts, pts);
            const gp_Pnt first = pointOf(region->points, pts[0]);
            gp_XYZ centre(0.0, 0.0, 0.0);
            for (vtkIdType i = 0; i < npts; ++i)
                centre += pointOf(region->points, pts[i]).XYZ() / double(npts);
            centres[k] = gp_Pnt(centre);
            for (vtkIdType i = 1; i + 1 < npts; ++i) {
                const gp_Vec a(first, pointOf(region->points, pts[i]));
                const gp_Vec b(first, pointOf(region->points, pts[i + 1]));
                normals[k] += a.Crossed(b);
            }
            area += 0.5 * normals[k].Magnitude();
        }
        double bounds[6];
        region->points->GetBounds(bounds);
        const double side = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
        // Within the fit's tolerance, or within the sag of the triangles' chords: a smooth
        // surface through the points of a coarse mesh of a curved shape lies off its flat
        // triangles by that much. Rounding alone stays far below the floor.
        fitLimit = std::max({strayFactor * std::sqrt(std::max(edgeTolerance, 0.0)) * side,
                             largestSag(normals, centres), 1e-6 * side});
        locator->SetDataSet(mesh);
        locator->BuildLocator();
    }

    double area = 0.0;

    // The distance from the point to the nearest triangle.
    double distance(const gp_Pnt& point)
    {
        const double x[3] = {point.X(), point.Y(), point.Z()};
        double closest[3], squared = 0.0;
        vtkIdType cell = 0;
        int sub = 0;
        locator->FindClosestPoint(x, closest, cell, sub, squared);
        return std::sqrt(squared);
    }

    // Why the face does not stand for the region, or empty when it does: its area differs by
    // more than a few per cent, its surface or its tessellation (the CAD region's points)
    // leaves the triangles, or the region's points lie off the tessellation.
    std::string mismatch(const TopoDS_Face& face, const Region& cadRegion)
    {
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(face, properties);
        if (!(std::fabs(properties.Mass() - area) <= areaTolerance * area))
            return "area " + std::to_string(properties.Mass()) + " for the region's " + std::to_string(area);
        const double missed = farthestFromMesh(region->points, cadRegion.points, cadRegion.polys);
        if (missed > fitLimit)
            return "the region's points lie up to " + std::to_string(missed) + " from it";
        double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
        BRepTools::UVBounds(face, uMin, uMax, vMin, vMax);
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        BRepTopAdaptor_FClass2d inside(face, 1e-9);
        for (int i = 0; i < samples; ++i) {
            for (int j = 0; j < samples; ++j) {
                const gp_Pnt2d uv(uMin + (uMax - uMin) * (i + 0.5) / samples,
                                  vMin + (vMax - vMin) * (j + 0.5) / samples);
                if (inside.Perform(uv) != TopAbs_IN)
                    continue;
                const double away = distance(surface->Value(uv.X(), uv.Y()));
                if (away > fitLimit)
                    return "surface " + std::to_string(away) + " from the triangles";
            }
        }
        for (vtkIdType i = 0; i < cadRegion.points->GetNumberOfPoints(); ++i) {
            const double away = distance(pointOf(cadRegion.points, i));
            if (away > fitLimit)
                return "its tessellation " + std::to_string(away) + " from the triangles";
        }
        return {};
    }

private:
    // About twice the largest sag of the region's cells under a smooth surface through their
    // points: a circle through the centres of two neighbouring cells sags by the distance of
    // the centres times the angle between their normals, over eight, and a cell spans about
    // one and a half times that distance (the sag grows with its square).
    double largestSag(const std::vector<gp_Vec>& normals, const std::vector<gp_Pnt>& centres)
    {
        mesh->BuildLinks();
        vtkNew<vtkIdList> neighbours;
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        double largest = 0.0;
        for (vtkIdType k = 0; k < vtkIdType(normals.size()); ++k) {
            region->polys->GetCellAtId(k, npts, pts);
            for (vtkIdType i = 0; i < npts; ++i) {
                mesh->GetCellEdgeNeighbors(k, pts[i], pts[(i + 1) % npts], neighbours);
                for (vtkIdType n = 0; n < neighbours->GetNumberOfIds(); ++n) {
                    const vtkIdType other = neighbours->GetId(n);
                    if (!(normals[k].Magnitude() > 0.0 && normals[other].Magnitude() > 0.0))
                        continue;
                    // Cells written with opposite orientations bend as little as when alike; a
                    // crease sharper than the dihedral angle is no curvature of the surface.
                    const double angle = normals[k].Angle(normals[other]);
                    const double bend = std::min(angle, M_PI - angle);
                    if (bend <= creaseAngle)
                        largest = std::max(largest, 0.5 * centres[k].Distance(centres[other]) * bend);
                }
            }
        }
        mesh->DeleteLinks();
        return largest;
    }

    static gp_Pnt pointOf(vtkPoints* points, vtkIdType id)
    {
        double p[3];
        points->GetPoint(id, p);
        return gp_Pnt(p[0], p[1], p[2]);
    }

    // A face's area may differ from its triangles' by this share.
    static constexpr double areaTolerance = 0.05;
    // Its points may lie this many root-mean-square fit tolerances from them (the fit bounds
    // the mean, its largest errors lie a few times above, as far as a scan's noise).
    static constexpr double strayFactor = 5.0;
    // The surface is tried on this many points in each direction.
    static constexpr int samples = 16;

    Region* region;
    const double creaseAngle;
    double fitLimit = 0.0;
    vtkNew<vtkPolyData> mesh;
    vtkNew<vtkStaticCellLocator> locator;
};

bool hasFinitePoints(Region* region)
{
    for (vtkIdType i = 0; region->points && i < region->points->GetNumberOfPoints(); ++i) {
        const double* p = region->points->GetPoint(i);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}

// A copy of the region (sharing its points) that keeps one of each cell the region repeats,
// in any order or orientation, as damaged STL files do; null when it repeats none. A repeated
// cell would make its edges look inner and its area count twice.
std::unique_ptr<Region> withoutRepeatedCells(Region* region)
{
    if (!region->points || !region->polys)
        return nullptr;
    std::set<std::vector<vtkIdType>> seen;
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    bool repeated = false;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        std::vector<vtkIdType> key(pts, pts + npts);
        std::sort(key.begin(), key.end());
        if (seen.insert(std::move(key)).second)
            kept->InsertNextCell(npts, pts);
        else
            repeated = true;
    }
    if (!repeated)
        return nullptr;
    auto copy = std::make_unique<Region>();
    copy->name = region->name;
    copy->points = region->points;
    copy->polys = kept;
    return copy;
}

// The diagonal of the bounding box of the region's points.
double diagonalOf(Region* region)
{
    double bounds[6];
    region->points->GetBounds(bounds);
    return std::sqrt(std::pow(bounds[1] - bounds[0], 2) + std::pow(bounds[3] - bounds[2], 2)
                     + std::pow(bounds[5] - bounds[4], 2));
}

} // namespace

void NurbsFitter::convertRegion(Region* region)
{
    if (cancelled)
        return;
    // A point that is not a finite number (a damaged file's) spoils every bound and fit of
    // the pieces round it: the region is left out whole.
    if (!hasFinitePoints(region)) {
        ++piecesLeftOut;
        losses.push_back({region->name, 1, false});
        std::cerr << "conversion: " << region->name.toLatin1().constData()
                  << " has points that are not finite numbers, left unconverted" << std::endl;
        return;
    }
    const std::unique_ptr<Region> cleaned = withoutRepeatedCells(region);
    if (cleaned)
        std::cerr << "conversion: repeated cells of " << region->name.toLatin1().constData() << " taken once"
                  << std::endl;
    convertCleanRegion(cleaned ? cleaned.get() : region);
}

void NurbsFitter::convertCleanRegion(Region* region)
{
    fitsForRegion = 0;
    fitBoundReached = false;
    const int lostBefore = piecesLeftOut;
    if (!convertRegionToCadFace(region) && mayFit())
        recursiveSubdivide(region);
    const int lost = piecesLeftOut - lostBefore;
    if (lost > 0 || fitBoundReached)
        losses.push_back({region->name, lost, fitBoundReached});
}

QString NurbsFitter::lossReport() const
{
    // More lines would not fit the message box.
    constexpr size_t shownRegions = 20;
    QString text = "Parts of these regions could not be converted:";
    for (size_t i = 0; i < losses.size() && i < shownRegions; ++i) {
        text += "\n" + losses[i].region + ": " + QString::number(losses[i].pieces)
                + (losses[i].pieces == 1 ? " piece" : " pieces") + " left out";
        if (losses[i].fitBoundReached)
            text += " after " + QString::number(maximumFitsPerRegion) + " fits";
    }
    if (losses.size() > shownRegions)
        text += "\nand " + QString::number(losses.size() - shownRegions) + " more regions";
    return text;
}

bool NurbsFitter::mayFit()
{
    if (fitsForRegion >= maximumFitsPerRegion && !fitBoundReached) {
        fitBoundReached = true;
        std::cerr << "conversion: " << maximumFitsPerRegion << " fits done for one region, the rest left out"
                  << std::endl;
    }
    return !cancelled && !fitBoundReached;
}

bool NurbsFitter::convertRegionToCadFace(Region* region)
{
    if (!mayFit())
        return false;
    const bool made = makeCadFace(region);
    ++fitsForRegion;
    if (fitDone && !fitDone(fitsForRegion))
        cancelled = true;
    return made;
}

bool NurbsFitter::makeCadFace(Region* region)
{
    const TopoDS_Face fitted = makeFaceFromRegion(region);
    if (fitted.IsNull())
        return false;
    const QByteArray name = region->name.toLatin1();
    try {
        const TopoDS_Face face = healedFace(fitted);
        if (face.IsNull())
            return false;
        if (!BRepCheck_Analyzer(face).IsValid()) {
            std::cerr << "face of " << name.constData() << " is not valid" << std::endl;
            return false;
        }
        auto cadRegion = std::make_unique<Region>(face);
        cadRegion->name = region->name;
        // A face that cannot be drawn would vanish from the result: cut it smaller instead.
        if (!cadRegion->actor) {
            std::cerr << "face of " << name.constData() << " gives no triangles" << std::endl;
            return false;
        }
        const std::string mismatch = RegionSurface(region, edgeTolerance, dihedralAngle).mismatch(face, *cadRegion);
        if (!mismatch.empty()) {
            std::cerr << "face of " << name.constData() << " left its region: " << mismatch << std::endl;
            return false;
        }
        const float unsetColor[3] = {0.5f, 0.5f, 1.0f};
        cadRegion->applyColor(unsetColor);
        cadDocument()->regions.push_back(cadRegion.release());
        return true;
    } catch (const Standard_Failure& failure) {
        std::cerr << "CAD region of " << name.constData() << " failed: " << failure.GetMessageString() << std::endl;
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
    // A cut that leaves the region whole would be made again and again.
    if (pieces.regions.size() == 1 && !(diagonalOf(pieces.regions.front()) < 0.999 * diagonalOf(region))) {
        ++piecesLeftOut;
        std::cerr << "recursiveSubdivide: the cut leaves " << region->name.toLatin1().constData()
                  << " no smaller, left unconverted" << std::endl;
        return;
    }

    for (Region* piece : pieces.regions) {
        if (convertRegionToCadFace(piece))
            continue;
        if (!mayFit()) {
            if (!cancelled)
                ++piecesLeftOut;
        } else if (depth + 1 < maximumSubdivisionDepth) {
            recursiveSubdivide(piece, depth + 1);
        } else {
            ++piecesLeftOut;
            std::cerr << "recursiveSubdivide: depth limit of " << maximumSubdivisionDepth << " cuts reached, "
                      << piece->name.toLatin1().constData() << " left unconverted" << std::endl;
        }
    }
}
