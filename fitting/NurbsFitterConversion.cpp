#include "fitting/NurbsFitter.h"

#include "fitting/BorderChains.h"
#include "fitting/CellGeometry.h"
#include "fitting/CreaseSides.h"
#include "fitting/FaceCoverage.h"
#include "fitting/ScanNoise.h"
#include "fitting/SurfaceKinds.h"
#include "platform/ShapeValidity.h"
#include "platform/StoppableCall.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"

#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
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

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// A face healed, and whether OpenCASCADE's checker finds it valid.
struct HealedFace
{
    TopoDS_Face face;
    bool valid = false;
};

// The face that healing to the precision made of the face: the shape itself, or its first face
// when the fixer wrapped it; empty when it left no face. A face valid as built keeps its corners
// where the borders and cuts put them: trimmed back to where two edges cross beside their
// vertex, within its tolerance, they would no longer meet the edges of the faces beside. A face
// the fixer made no fix on keeps the verdict it had as built: on a face of hundreds of holes
// each check takes seconds. Empty also when a stop ends a check first.
std::optional<HealedFace> healedFace(const TopoDS_Face& face, double precision)
{
    const std::optional<bool> built = shapeValidity(face);
    if (!built)
        return std::nullopt;
    TopoDS_Shape healed = face;
    const bool fixed = healShape(healed, precision, precision, *built);
    TopExp_Explorer faces(healed, TopAbs_FACE);
    if (!faces.More())
        return std::nullopt;
    const TopoDS_Face result = TopoDS::Face(faces.Current());
    const std::optional<bool> valid = fixed ? shapeValidity(result) : built;
    if (!valid)
        return std::nullopt;
    return HealedFace{result, *valid};
}

// A polygonal region holding a copy of the points and polygons of one side of a cut, drawn in the look.
std::unique_ptr<Region> halfRegion(vtkPolyData* half, const QString& name, const RegionLook& look)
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
    region->buildRegionActor(look);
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

double largestSide(vtkPoints* points)
{
    double bounds[6];
    points->GetBounds(bounds);
    return std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
}

// How far a face's points may lie from the triangles of a region of the size for the fit's
// tolerance: this many root-mean-square edge tolerances (the fit bounds the mean, its largest
// errors lie a few times above, as far as a scan's noise). Rounding, and the vertices' own
// tolerance, stay below the floor.
double strayLimit(double edgeTolerance, double size)
{
    constexpr double strayFactor = 5.0;
    return std::max(
        {strayFactor * std::sqrt(std::max(edgeTolerance, 0.0)) * size, 1e-6 * size, 10.0 * Precision::Confusion()});
}

// A piece of a scan held to its region's tolerance may stray from its points as far as a piece
// of this share of the region's size: three root-mean-square tolerances of the region, so that
// the faces of its pieces follow the scan's waves and bumps within the region's tolerance.
constexpr double strayShare = 0.6;

// Whether the cell is too thin for a face: its height over its longest side is within the
// modelling precision.
bool isDegenerate(vtkPoints* points, vtkIdType npts, const vtkIdType* pts)
{
    return npts < 3 || !(cellWidth(points, npts, pts) > Precision::Confusion());
}

// The region's triangles as a measure for the faces made of it: their area, and how far a
// point of a face may lie from them.
class RegionSurface
{
public:
    // The dihedral angle in degrees; the edge tolerance is measured against the region's
    // largest side or the given size, whichever is larger. The join's reach is how far apart the
    // borders take points for one. The curves along the outline may bulge over its edges by its
    // own sag or the given one, whichever is larger.
    RegionSurface(Region* region, double edgeTolerance, double dihedralAngle, double straySize, double joinReach,
                  double givenSag = 0.0)
        : region(region)
        , creaseAngle(dihedralAngle * M_PI / 180.0)
        , joinReach(joinReach)
    {
        mesh->SetPoints(region->points);
        mesh->SetPolys(region->polys);
        coveragePoints->DeepCopy(region->points);
        const vtkIdType cells = region->polys->GetNumberOfCells();
        std::vector<gp_Vec> normals(cells);
        std::vector<gp_Pnt> centres(cells);
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (vtkIdType k = 0; k < cells; ++k) {
            region->polys->GetCellAtId(k, npts, pts);
            const gp_XYZ centre = cellCentre(region->points, npts, pts);
            centres[k] = gp_Pnt(centre);
            coveragePoints->InsertNextPoint(centre.X(), centre.Y(), centre.Z());
            normals[k] = doubleAreaVector(region->points, npts, pts);
            area += 0.5 * normals[k].Magnitude();
        }
        const double side = std::max(largestSide(region->points), straySize);
        // Within the fit's tolerance, or within the sag of the triangles' chords: a smooth
        // surface through the points of a coarse mesh of a curved shape lies off its flat
        // triangles by that much.
        fitLimit = std::max(strayLimit(edgeTolerance, side), largestSag(normals, centres));
        // A face of one triangle lies on its plane, bounded by the curves of the borders and cuts
        // it shares with its neighbours, which stray from its sides as far as their faces may,
        // and its corners rest where those curves join: on a rough scan further than a triangle
        // that small may stray by itself. Only its edges take it off the triangle.
        if (cells == 1)
            fitLimit = std::max(fitLimit, joinReach);
        outlineSag = std::max(largestOutlineSag(), givenSag);
        locator->SetDataSet(mesh);
        locator->BuildLocator();
    }

    double area = 0.0;

    // How far the curves along the outline may bulge over its edges.
    double sag() const { return outlineSag; }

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

    // Why the face does not stand for the region, or empty when it may: its surface leaves the
    // triangles (other than over their outline, by no more than its sag), or its area exceeds
    // theirs by more than a few per cent (a face of more than one triangle folded over itself). A
    // scan's noise makes the triangles larger than the smooth surface under them, never smaller.
    // Asked before the face is tessellated: the mesher takes seconds on a face folded over
    // itself. Inside is the face's classifier; a planar piece's face is held to no area. On a face
    // of hundreds of holes its area and the samples take seconds too: the thread's stop ends them,
    // with no answer.
    std::optional<std::string> faceMismatch(const TopoDS_Face& face, const BRepTopAdaptor_FClass2d& inside,
                                            bool planarPiece)
    {
        const std::optional<double> faceArea = valueUnlessStopped([face] {
            GProp_GProps properties;
            BRepGProp::SurfaceProperties(face, properties);
            return properties.Mass();
        });
        if (!faceArea)
            return std::nullopt;
        measuredFaceArea = *faceArea;
        // A face of one triangle, or of a planar piece, lies on its plane inside a wire that
        // crosses itself nowhere (the analyzer holds it to that): it cannot fold, and its area
        // differs from the cells' only as far as the curves it shares with its neighbours stray
        // from the cells' sides, or the borders move its corners.
        const bool mayFold = region->polys->GetNumberOfCells() > 1 && !planarPiece;
        if (mayFold && !(*faceArea <= (1.0 + areaTolerance) * area))
            return "area " + std::to_string(*faceArea) + " for the region's " + std::to_string(area);
        double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
        BRepTools::UVBounds(face, uMin, uMax, vMin, vMax);
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        for (int i = 0; i < samples; ++i) {
            for (int j = 0; j < samples; ++j) {
                if (ThreadStop::stopped())
                    return std::nullopt;
                const gp_Pnt2d uv(uMin + (uMax - uMin) * (i + 0.5) / samples,
                                  vMin + (vMax - vMin) * (j + 0.5) / samples);
                if (inside.Perform(uv) != TopAbs_IN)
                    continue;
                const gp_Pnt onSurface = surface->Value(uv.X(), uv.Y());
                const double away = distance(onSurface);
                if (away > fitLimit && !beyondOutline(onSurface, away))
                    return "surface " + std::to_string(away) + " from the triangles";
            }
        }
        return std::string();
    }

    // Why the face's tessellation (the CAD region's points and triangles) does not stand for
    // the region, or empty when it does: the region's points or the centres of its cells lie
    // off it, or it leaves the triangles as the surface may not.
    std::string tessellationMismatch(const Region& cadRegion)
    {
        const double missed = farthestFromMesh(coveragePoints, cadRegion.points, cadRegion.polys);
        if (missed > fitLimit)
            return "the region's points and cells lie up to " + std::to_string(missed) + " from it";
        for (vtkIdType i = 0; i < cadRegion.points->GetNumberOfPoints(); ++i) {
            const gp_Pnt point(pointOf(cadRegion.points, i));
            const double away = distance(point);
            if (away > fitLimit && !beyondOutline(point, away))
                return "its tessellation " + std::to_string(away) + " from the triangles";
        }
        return {};
    }

    // The area of the triangles the face's tessellation stands for: what lies off it by more
    // than the fit may stray, or beside its edges by more than they may, it leaves uncovered.
    // Asked after faceMismatch, which measures the face's own area.
    double coveredArea(const Region& cadRegion) const
    {
        return faceCoverage(region->points, region->polys, cadRegion.points, cadRegion.polys, measuredFaceArea,
                            fitLimit, std::max(joinReach, outlineSag));
    }

private:
    // How far apart the centres of two cells lie across the edge they share: the surface bends
    // between them only across it. Long thin cells along a straight fillet have centres far
    // apart along the edge, where the surface runs straight.
    double across(const gp_Pnt& a, const gp_Pnt& b, vtkIdType from, vtkIdType to) const
    {
        const gp_Vec edge(pointOf(region->points, from), pointOf(region->points, to));
        const gp_Vec apart(a, b);
        if (!(edge.Magnitude() > 0.0))
            return apart.Magnitude();
        return apart.Crossed(edge).Magnitude() / edge.Magnitude();
    }

    // About twice the largest sag of the region's cells under a smooth surface through their
    // points: a circle through the centres of two neighbouring cells sags by the distance of
    // the centres across their edge times the angle between their normals, over eight, and a
    // cell spans about one and a half times that distance (the sag grows with its square).
    // Notes the outline on the way: its edges are those without a neighbour.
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
                if (neighbours->GetNumberOfIds() == 0)
                    outline[pts[i]].push_back(pts[(i + 1) % npts]);
                for (vtkIdType n = 0; n < neighbours->GetNumberOfIds(); ++n) {
                    const vtkIdType other = neighbours->GetId(n);
                    if (!(normals[k].Magnitude() > 0.0 && normals[other].Magnitude() > 0.0))
                        continue;
                    // Cells written with opposite orientations bend as little as when alike; a
                    // crease sharper than the dihedral angle is no curvature of the surface.
                    const double angle = normals[k].Angle(normals[other]);
                    const double bend = std::min(angle, M_PI - angle);
                    if (bend <= creaseAngle) {
                        const double apart = across(centres[k], centres[other], pts[i], pts[(i + 1) % npts]);
                        largest = std::max(largest, 0.5 * apart * bend);
                    }
                }
            }
        }
        mesh->DeleteLinks();
        return largest;
    }

    // About twice the largest sag of the region's outline under a smooth curve through its
    // points: where it turns by less than the dihedral angle, as round a coarse hole or rounded
    // corner, the curve bends by the turn along the two edges and lies off the longer by about
    // its length times the turn over eight. A scanner's even triangles write a hole a few times
    // their size with few points.
    double largestOutlineSag() const
    {
        double largest = 0.0;
        for (const auto& [from, to] : outline) {
            if (to.size() != 1)
                continue;
            const auto after = outline.find(to.front());
            if (after == outline.end() || after->second.size() != 1)
                continue;
            const gp_Vec in(pointOf(region->points, from), pointOf(region->points, to.front()));
            const gp_Vec out(pointOf(region->points, to.front()), pointOf(region->points, after->second.front()));
            if (!(in.Magnitude() > 0.0 && out.Magnitude() > 0.0))
                continue;
            const double turn = in.Angle(out);
            if (turn <= creaseAngle)
                largest = std::max(largest, 0.25 * std::max(in.Magnitude(), out.Magnitude()) * turn);
        }
        return largest;
    }

    // A face's area may exceed its triangles' by this share.
    static constexpr double areaTolerance = 0.05;
    // The surface is tried on this many points in each direction.
    static constexpr int samples = 16;

    // Whether the point lies off the triangles only beyond their outline, and by no more than
    // its sag: where a face's edge, smooth through the outline's points, bulges over its edges.
    bool beyondOutline(const gp_Pnt& point, double away) const
    {
        if (!(away <= outlineSag))
            return false;
        for (const auto& [from, to] : outline) {
            for (const vtkIdType next : to) {
                const gp_Pnt a(pointOf(region->points, from)), b(pointOf(region->points, next));
                const gp_Vec ab(a, b), ap(a, point);
                const double along = ab.SquareMagnitude() > 0.0 ? std::clamp(ap.Dot(ab) / ab.SquareMagnitude(), 0.0, 1.0) : 0.0;
                if ((ap - ab * along).Magnitude() <= away + 1e-6 * away + Precision::Confusion())
                    return true;
            }
        }
        return false;
    }

    Region* region;
    const double creaseAngle;
    const double joinReach;
    double fitLimit = 0.0;
    // The outline: from each point the points its edges run to, in the cells' order.
    std::map<vtkIdType, std::vector<vtkIdType>> outline;
    double outlineSag = 0.0;
    double measuredFaceArea = 0.0;
    vtkNew<vtkPolyData> mesh;
    vtkNew<vtkStaticCellLocator> locator;
    // The region's points and the centres of its cells: all must lie on the face.
    vtkNew<vtkPoints> coveragePoints;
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

// A copy of the region that keeps one of each cell the region repeats, in any order or
// orientation, as damaged STL files do, and no cell without an area (isDegenerate), with only
// the points its cells use; null when the region has no such cell. A repeated cell would make
// its edges look inner and its area count twice; a cell without an area gives no face and no
// cut.
std::unique_ptr<Region> withoutRepeatedOrEmptyCells(Region* region)
{
    if (!region->points || !region->polys)
        return nullptr;
    std::set<std::vector<vtkIdType>> seen;
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    bool dropped = false;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        std::vector<vtkIdType> key(pts, pts + npts);
        std::sort(key.begin(), key.end());
        if (!isDegenerate(region->points, npts, pts) && seen.insert(std::move(key)).second)
            kept->InsertNextCell(npts, pts);
        else
            dropped = true;
    }
    if (!dropped)
        return nullptr;
    auto copy = std::make_unique<Region>();
    copy->name = region->name;
    copy->points = region->points;
    copy->polys = kept;
    copy->removeUnusedPoints();
    return copy;
}

// The edge-connected pieces of the region's chosen cells, named after it with the number, put in
// the group and drawn in the look.
void addPiecesOf(const Region* region, const std::function<bool(vtkIdType)>& chosen, int number,
                 const RegionLook& look, RegionGroup& pieces)
{
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        if (chosen(k))
            cells->InsertNextCell(npts, pts);
    }
    if (cells->GetNumberOfCells() == 0)
        return;
    vtkNew<vtkPolyData> part;
    part->SetPoints(region->points);
    part->SetPolys(cells);
    halfRegion(part, region->name + QString::number(number), look)->splitRegionIntoPieces(&pieces, look);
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

double NurbsFitter::noiseSize(Region* region) const
{
    return edgeTolerance > 0.0 ? scanNoise(region->points, region->polys) / std::sqrt(edgeTolerance) : 0.0;
}

double NurbsFitter::speckTriangleLimit(Region* region) const
{
    // Each triangle is measured against the largest side of its box or the speck's tolerance
    // size (convertRegion), whichever is larger: the smallest triangle allows the least.
    double smallest = largestSide(region->points);
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        vtkNew<vtkPoints> corners;
        for (vtkIdType i = 0; i < npts; ++i)
            corners->InsertNextPoint(region->points->GetPoint(pts[i]));
        smallest = std::min(smallest, largestSide(corners));
    }
    const double size = std::min(largestSide(region->points), noiseSize(region));
    return strayLimit(edgeTolerance, std::max(smallest, size));
}

double NurbsFitter::pieceLimit(Region* piece) const
{
    return strayLimit(edgeTolerance, std::max(largestSide(piece->points), straySize));
}

void NurbsFitter::convertUncolored(Region* given, std::vector<Region*>& faces)
{
    destination = &faces;
    converting = given;
    borderRegion = borderRegionOf(given);
    // However its conversion ends, the regions given after it that wait for it go on.
    const std::unique_ptr<BorderChains, std::function<void(BorderChains*)>> done(
        borders.get(), [this](BorderChains* shared) { shared->regionDone(borderRegion); });
    // A joined speck is covered by the faces of the region it joined.
    Region* region = convertedAs(given);
    if (!region)
        return;
    if (cancelled) {
        Loss untouched;
        untouched.region = region->name;
        untouched.uncoveredShare = 1.0;
        untouched.untouched = true;
        losses.push_back(untouched);
        return;
    }
    // A point that is not a finite number (a damaged file's) spoils every bound and fit of
    // the pieces round it: the region is left out whole.
    if (!hasFinitePoints(region)) {
        ++piecesLeftOut;
        losses.push_back({region->name, 1, false, 1.0});
        trace() << "conversion: " << region->name.toLatin1().constData()
                  << " has points that are not finite numbers, left unconverted" << std::endl;
        return;
    }
    const std::unique_ptr<Region> cleaned = withoutRepeatedOrEmptyCells(region);
    if (cleaned)
        trace() << "conversion: repeated cells of " << region->name.toLatin1().constData()
                  << " taken once, cells without an area dropped" << std::endl;
    Region* clean = cleaned ? cleaned.get() : region;
    // Every piece is held to its region's tolerance, not to its own ever finer one as the cuts
    // make it smaller: a scan's noise and its fine detail would then fail the pieces down to the
    // depth bound, and the fits would run out before the region is covered.
    if (clean->points) {
        const double side = largestSide(clean->points);
        toleranceSize = side;
        straySize = noiseSize(clean) > 0.0 ? strayShare * side : side;
        healing = borders ? borders->precision() : healingPrecisionFor(side);
    }
    convertCleanRegion(clean);
    toleranceSize = 0.0;
    straySize = 0.0;
}

void NurbsFitter::convertCleanRegion(Region* region)
{
    fitsForRegion = 0;
    trianglesPastBound = 0;
    fitBoundReached = false;
    coveredArea = 0.0;
    regionArea = cellsArea(region->points, region->polys);
    if (!(regionArea > 0.0)) {
        ++piecesLeftOut;
        Loss empty{region->name, 1, false, 1.0};
        empty.noArea = true;
        losses.push_back(empty);
        trace() << "conversion: " << region->name.toLatin1().constData() << " has no cell with an area"
                  << std::endl;
        return;
    }
    regionOutlineSag = RegionSurface(region, edgeTolerance, dihedralAngle, straySize, 2.0 * healing).sag();
    const int lostBefore = piecesLeftOut;
    const size_t firstFace = destination->size();
    facePath.clear();
    facePaths.clear();
    if (!convertRegionToCadFace(region) && mayFit()) {
        if (region->polys->GetNumberOfCells() <= speckCells) {
            std::vector<Piece> waiting;
            waitTriangleByTriangle(region, 0, facePath, waiting);
            convertWaiting(waiting);
        } else {
            recursiveSubdivide(region);
        }
    }
    inOrderOfTheCuts(firstFace);
    const int lost = piecesLeftOut - lostBefore;
    // The halves of a cut add up to their region's area within rounding; a face that stands for
    // less than its piece leaves the rest uncovered too.
    const double uncovered = std::max(0.0, 1.0 - coveredArea / regionArea);
    const bool cutShort = cancelled && uncovered > 1e-6;
    if (lost > 0 || cutShort) {
        Loss loss{region->name, lost, fitBoundReached, uncovered};
        loss.cutShort = cutShort;
        losses.push_back(loss);
    }
}

QString NurbsFitter::lossReport() const
{
    // More lines (and names) would not fit the message box.
    constexpr int shown = 20;
    QString text = "Parts of these regions could not be converted:";
    QStringList untouched;
    int lines = 0;
    for (const Loss& loss : losses) {
        if (loss.untouched) {
            untouched << loss.region;
            continue;
        }
        if (++lines > shown)
            continue;
        text += "\n" + loss.region + ": ";
        if (loss.noArea) {
            text += "no cell with an area";
            continue;
        }
        if (loss.pieces > 0)
            text += QString::number(loss.pieces) + (loss.pieces == 1 ? " piece" : " pieces") + " left out, ";
        text += QString::number(100.0 * loss.uncoveredShare, 'g', 3) + " % of its area uncovered";
        if (loss.fitBoundReached)
            text += " after " + QString::number(settings.maximumFitsPerRegion) + " fits";
        if (loss.cutShort)
            text += ", cut short by Cancel";
    }
    if (lines > shown)
        text += "\nand " + QString::number(lines - shown) + " more regions";
    if (!untouched.isEmpty()) {
        const int more = untouched.size() - shown;
        text += "\nNot converted after Cancel: " + QStringList(untouched.mid(0, shown)).join(", ");
        if (more > 0)
            text += " and " + QString::number(more) + " more";
    }
    return text;
}

bool NurbsFitter::mayFit(bool triangle)
{
    if (fitsForRegion >= settings.maximumFitsPerRegion && !fitBoundReached) {
        fitBoundReached = true;
        trace() << "conversion: " << settings.maximumFitsPerRegion
                << " fits done for one region, the rest left out but for the triangles waiting"
                << std::endl;
    }
    return !cancelled && (!fitBoundReached || (triangle && trianglesPastBound < settings.maximumFitsPerRegion));
}

bool NurbsFitter::convertRegionToCadFace(Region* region, bool triangle)
{
    if (!mayFit(triangle))
        return false;
    const bool made = makeCadFace(region);
    if (fitBoundReached) {
        ++trianglesPastBound;
        return made;
    }
    ++fitsForRegion;
    if (fitDone && !fitDone(*converting, fitsForRegion))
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
        const std::optional<HealedFace> healed = healedFace(fitted, healing);
        if (!healed)
            return false;
        const TopoDS_Face& face = healed->face;
        if (!healed->valid) {
            trace() << "face of " << name.constData() << " is not valid" << std::endl;
            return false;
        }
        const int draw = paletteDraws++;
        RegionSurface surface(region, edgeTolerance, dihedralAngle, straySize, 2.0 * healing, regionOutlineSag);
        const auto leftRegion = [&](const std::string& mismatch) {
            if (!mismatch.empty())
                trace() << "face of " << name.constData() << " left its region: " << mismatch << std::endl;
            return !mismatch.empty();
        };
        // Its classifier asks nothing either, and on a curved face of hundreds of holes takes
        // seconds to build.
        const std::optional<std::shared_ptr<const BRepTopAdaptor_FClass2d>> inside
            = valueUnlessStopped([face] { return std::make_shared<const BRepTopAdaptor_FClass2d>(face, 1e-9); });
        if (!inside)
            return false;
        const std::optional<std::string> mismatch = surface.faceMismatch(face, **inside, joinedTriangles);
        if (!mismatch || leftRegion(*mismatch))
            return false;
        auto cadRegion = std::make_unique<Region>(face, settings.look);
        cadRegion->name = region->name;
        // A face that cannot be drawn would vanish from the result: cut it smaller instead.
        if (!cadRegion->actor) {
            trace() << "face of " << name.constData() << " gives no triangles" << std::endl;
            return false;
        }
        if (leftRegion(surface.tessellationMismatch(*cadRegion)))
            return false;
        destination->push_back(cadRegion.release());
        faceDraws.push_back(draw);
        facePaths.push_back(facePath);
        coveredArea += surface.coveredArea(*destination->back());
        return true;
    } catch (const Standard_Failure& failure) {
        trace() << "CAD region of " << name.constData() << " failed: " << failure.GetMessageString() << std::endl;
        return false;
    }
}

void NurbsFitter::recursiveSubdivide(Region* region, int depth)
{
    std::vector<Piece> waiting;
    cutIntoPieces(region, depth, facePath, waiting);
    convertWaiting(waiting);
}

void NurbsFitter::cutIntoPieces(Region* region, int depth, const std::vector<int>& path, std::vector<Piece>& waiting)
{
    trace() << "recursiveSubdivide\n" << region->name.toLatin1().constData() << std::endl;
    if (!region->points || !region->polys || region->points->GetNumberOfPoints() == 0) {
        ++piecesLeftOut;
        trace() << "recursiveSubdivide: " << region->name.toLatin1().constData()
                  << " has no polygons to cut, left unconverted" << std::endl;
        return;
    }
    if (depth == 0 && cutAtSurfaceKinds(region, path, waiting))
        return;
    double bounds[6];
    region->points->GetBounds(bounds);
    const double sides[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    auto plane = vtkSmartPointer<vtkPlane>::New();
    gp_Pnt bandOrigin;
    gp_Dir bandNormal;
    if (bandCut(region, bandOrigin, bandNormal)) {
        plane->SetOrigin(bandOrigin.X(), bandOrigin.Y(), bandOrigin.Z());
        plane->SetNormal(bandNormal.X(), bandNormal.Y(), bandNormal.Z());
    } else {
        plane->SetOrigin(0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5]));
        if (sides[0] >= sides[1] && sides[0] >= sides[2])
            plane->SetNormal(1, 0, 0);
        else if (sides[1] >= sides[0] && sides[1] >= sides[2])
            plane->SetNormal(0, 1, 0);
        else
            plane->SetNormal(0, 0, 1);
    }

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
    trace() << "numNodes1 = " << above->GetNumberOfPoints() << ", numNodes2 = " << below->GetNumberOfPoints()
              << "\nnumFaces1 = " << above->GetNumberOfCells() << ", numFaces2 = " << below->GetNumberOfCells()
              << std::endl;

    RegionGroup pieces;
    halfRegion(above, region->name + "1", settings.look)->splitRegionIntoPieces(&pieces, settings.look);
    halfRegion(below, region->name + "2", settings.look)->splitRegionIntoPieces(&pieces, settings.look);
    trace() << "separateAreas group numRegions = " << pieces.regions.size() << std::endl;
    shareCuts(pieces.regions);
    if (pieces.regions.empty()) {
        ++piecesLeftOut;
        trace() << "recursiveSubdivide: the cut leaves nothing of " << region->name.toLatin1().constData()
                  << ", left unconverted" << std::endl;
    }
    // A cut that leaves the region whole would be made again and again.
    if (pieces.regions.size() == 1 && !(diagonalOf(pieces.regions.front()) < 0.999 * diagonalOf(region))) {
        ++piecesLeftOut;
        trace() << "recursiveSubdivide: the cut leaves " << region->name.toLatin1().constData()
                  << " no smaller, left unconverted" << std::endl;
        return;
    }
    wait(pieces, depth, path, waiting);
}

void NurbsFitter::wait(RegionGroup& pieces, int depth, const std::vector<int>& path, std::vector<Piece>& waiting)
{
    for (size_t i = 0; i < pieces.regions.size(); ++i) {
        Piece piece{std::unique_ptr<Region>(pieces.regions[i]), depth, path, 0.0};
        piece.path.push_back(int(i));
        piece.area = cellsArea(piece.region->points, piece.region->polys);
        waiting.push_back(std::move(piece));
        std::push_heap(waiting.begin(), waiting.end(), fitsLater);
    }
    pieces.regions.clear();
}

bool NurbsFitter::fitsLater(const Piece& a, const Piece& b)
{
    return a.area < b.area || (a.area == b.area && a.path > b.path);
}

void NurbsFitter::convertWaiting(std::vector<Piece>& waiting)
{
    // However the conversion ends, no piece is fitted ahead once the waiting pieces are gone.
    const std::unique_ptr<NurbsFitter, void (*)(NurbsFitter*)> drained(
        this, [](NurbsFitter* fitter) { fitter->drainFitsAhead(); });
    while (!waiting.empty()) {
        std::pop_heap(waiting.begin(), waiting.end(), fitsLater);
        const Piece piece = std::move(waiting.back());
        waiting.pop_back();
        facePath = piece.path;
        Region* region = piece.region.get();
        awaitFitAhead(region);
        fitAheadOf(waiting);
        // A closed band has no face of its own: it is cut across at once, without a fit.
        gp_Pnt origin;
        gp_Dir normal;
        if (!piece.triangle && mayCut(piece) && bandCut(region, origin, normal)) {
            cutIntoPieces(region, piece.depth + 1, piece.path, waiting);
            continue;
        }
        joinedTriangles = piece.joined;
        const bool made = convertRegionToCadFace(region, piece.triangle);
        joinedTriangles = false;
        if (made)
            continue;
        // A piece that falls onto one point is covered where the faces round it meet there: the
        // faces of its triangles would meet none of them.
        if (loopAtOnePoint) {
            ++piecesLeftOut;
            trace() << "conversion: " << region->name.toLatin1().constData()
                    << " falls onto one point along its borders and cuts, left out" << std::endl;
            continue;
        }
        if (piece.joined) {
            waitTriangleByTriangle(region, piece.depth, piece.path, waiting, false);
        } else if (!mayFit() || piece.triangle) {
            if (!cancelled)
                ++piecesLeftOut;
            if (piece.triangle)
                trace() << "conversion: triangle " << region->name.toLatin1().constData() << " left unconverted"
                          << std::endl;
        } else if (region->polys->GetNumberOfCells() <= speckCells) {
            waitTriangleByTriangle(region, piece.depth, piece.path, waiting);
        } else if (mayCut(piece)) {
            cutIntoPieces(region, piece.depth + 1, piece.path, waiting);
        } else if (piece.depth >= maximumSubdivisionDepth
                   || !cutAtCreases(region, maximumSubdivisionDepth, piece.path, waiting)) {
            trace() << "recursiveSubdivide: depth limit of " << maximumSubdivisionDepth << " cuts, or of "
                      << fewCellsDepth << " for " << fewCells << " cells, reached, "
                      << region->name.toLatin1().constData() << " converted triangle by triangle" << std::endl;
            waitTriangleByTriangle(region, piece.depth, piece.path, waiting);
        }
    }
}

bool NurbsFitter::mayCut(const Piece& piece) const
{
    return piece.depth + 1 < maximumSubdivisionDepth
           && (piece.depth + 1 < fewCellsDepth || piece.region->polys->GetNumberOfCells() > fewCells);
}

bool NurbsFitter::surfaceKindPieces(const Region* region, RegionGroup& pieces, const RegionLook& look)
{
    const std::vector<SurfaceKind> kinds
        = surfaceKinds(region->points, region->polys, scanNoise(region->points, region->polys), speckCells);
    if (kinds.empty())
        return false;
    for (const SurfaceKind kind : {SurfaceKind::flat, SurfaceKind::wall, SurfaceKind::between})
        addPiecesOf(region, [&](vtkIdType k) { return kinds[size_t(k)] == kind; }, int(kind) + 1, look, pieces);
    // Scattered cells of a kind (a scan's noise) are no surface of their own.
    if (std::none_of(pieces.regions.begin(), pieces.regions.end(),
                     [](const Region* piece) { return piece->polys->GetNumberOfCells() <= speckCells; }))
        return true;
    for (Region* piece : pieces.regions)
        delete piece;
    pieces.regions.clear();
    return false;
}

bool NurbsFitter::cutAtSurfaceKinds(Region* region, const std::vector<int>& path, std::vector<Piece>& waiting)
{
    RegionGroup pieces;
    if (!surfaceKindPieces(region, pieces, settings.look))
        return false;
    trace() << "recursiveSubdivide: " << region->name.toLatin1().constData() << " cut where its surface changes kind"
              << "\nseparateAreas group numRegions = " << pieces.regions.size() << std::endl;
    shareCuts(pieces.regions);
    wait(pieces, 0, path, waiting);
    return true;
}

bool NurbsFitter::cutAtCreases(Region* region, int depth, const std::vector<int>& path, std::vector<Piece>& waiting)
{
    const std::vector<int> sides = creaseSides(region->points, region->polys, dihedralAngle, creaseShare, speckCells);
    if (sides.empty())
        return false;
    RegionGroup pieces;
    const int count = *std::max_element(sides.begin(), sides.end()) + 1;
    for (int side = 0; side < count; ++side)
        addPiecesOf(region, [&](vtkIdType k) { return sides[size_t(k)] == side; }, side + 1, settings.look, pieces);
    if (pieces.regions.size() < 2) {
        for (Region* piece : pieces.regions)
            delete piece;
        pieces.regions.clear();
        return false;
    }
    trace() << "recursiveSubdivide: " << region->name.toLatin1().constData() << " cut along its creases"
            << "\nseparateAreas group numRegions = " << pieces.regions.size() << std::endl;
    shareCuts(pieces.regions);
    wait(pieces, depth, path, waiting);
    return true;
}

void NurbsFitter::waitTriangleByTriangle(Region* region, int depth, const std::vector<int>& path,
                                         std::vector<Piece>& waiting, bool joinCollapsed)
{
    using Triangle = std::array<vtkIdType, 3>;
    std::vector<Triangle> triangles;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        // A polygon of more points is fanned from its first.
        for (vtkIdType i = 1; i + 1 < npts; ++i) {
            const Triangle corners = {pts[0], pts[i], pts[i + 1]};
            // A sliver the cuts made thinner than the modelling precision has no face.
            if (!isDegenerate(region->points, 3, corners.data()))
                triangles.push_back(corners);
        }
    }
    // The triangle each one's piece goes with, itself for the first of a piece.
    std::vector<size_t> joinedTo(triangles.size());
    std::iota(joinedTo.begin(), joinedTo.end(), size_t(0));
    const auto pieceOf = [&joinedTo](size_t t) {
        while (joinedTo[t] != t)
            t = joinedTo[t];
        return t;
    };
    if (joinCollapsed) {
        std::vector<bool> collapsed(triangles.size());
        std::map<std::pair<vtkIdType, vtkIdType>, std::vector<size_t>> sides;
        for (size_t t = 0; t < triangles.size(); ++t) {
            std::vector<Point3D> loop;
            for (int i = 0; i < 3; ++i) {
                const double* p = region->points->GetPoint(triangles[t][size_t(i)]);
                loop.push_back({p[0], p[1], p[2]});
                const vtkIdType a = triangles[t][size_t(i)], b = triangles[t][size_t((i + 1) % 3)];
                sides[std::minmax(a, b)].push_back(t);
            }
            collapsed[t] = collapsesSide(loop);
        }
        // The triangle beside it that a collapsed one goes with: one that does not collapse where
        // there is, across the longest side.
        for (size_t t = 0; t < triangles.size(); ++t) {
            if (!collapsed[t])
                continue;
            std::optional<size_t> beside;
            double longest = 0.0;
            for (int i = 0; i < 3; ++i) {
                const vtkIdType a = triangles[t][size_t(i)], b = triangles[t][size_t((i + 1) % 3)];
                const double length = pointOf(region->points, a).Distance(pointOf(region->points, b));
                for (const size_t other : sides[std::minmax(a, b)]) {
                    if (other == t)
                        continue;
                    const bool better = !beside || (collapsed[*beside] && !collapsed[other])
                        || (collapsed[*beside] == collapsed[other] && length > longest);
                    if (better) {
                        beside = other;
                        longest = length;
                    }
                }
            }
            if (beside && pieceOf(t) != pieceOf(*beside))
                joinedTo[pieceOf(t)] = pieceOf(*beside);
        }
    }
    for (size_t first = 0; first < triangles.size(); ++first) {
        if (joinedTo[first] != first)
            continue;
        auto piece = std::make_unique<Region>();
        piece->name = region->name + "_" + QString::number(first + 1);
        piece->points = vtkSmartPointer<vtkPoints>::New();
        piece->polys = vtkSmartPointer<vtkCellArray>::New();
        // The triangle the others joined first: its plane is the piece's.
        std::vector<size_t> members = {first};
        for (size_t t = 0; t < triangles.size(); ++t) {
            if (t != first && pieceOf(t) == first)
                members.push_back(t);
        }
        std::map<vtkIdType, vtkIdType> ids;
        for (const size_t t : members) {
            vtkIdType cell[3];
            for (int i = 0; i < 3; ++i) {
                const vtkIdType id = triangles[t][size_t(i)];
                const auto added = ids.emplace(id, piece->points->GetNumberOfPoints());
                if (added.second)
                    piece->points->InsertNextPoint(region->points->GetPoint(id));
                cell[i] = added.first->second;
            }
            piece->polys->InsertNextCell(3, cell);
        }
        Piece waitingPiece{std::move(piece), depth, path, 0.0, true, members.size() > 1};
        waitingPiece.path.push_back(int(first + 1));
        waitingPiece.area = cellsArea(waitingPiece.region->points, waitingPiece.region->polys);
        waiting.push_back(std::move(waitingPiece));
        std::push_heap(waiting.begin(), waiting.end(), fitsLater);
    }
}

void NurbsFitter::inOrderOfTheCuts(size_t firstFace)
{
    const size_t count = destination->size() - firstFace;
    const size_t firstDraw = faceDraws.size() - count;
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return facePaths[a] < facePaths[b]; });
    std::vector<Region*> faces;
    std::vector<int> draws;
    for (const size_t i : order) {
        faces.push_back((*destination)[firstFace + i]);
        draws.push_back(faceDraws[firstDraw + i]);
    }
    std::copy(faces.begin(), faces.end(), destination->begin() + std::ptrdiff_t(firstFace));
    std::copy(draws.begin(), draws.end(), faceDraws.begin() + std::ptrdiff_t(firstDraw));
    facePaths.clear();
}
