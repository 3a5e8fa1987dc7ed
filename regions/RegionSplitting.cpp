#include "regions/Region.h"

#include "app/MainWindowAccess.h"
#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/VectorHelpers.h"
#include "volumes/DeformVolumeBinding.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkImplicitFunction.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

// Per-cell flood states.
constexpr unsigned char unreached = 0;
constexpr unsigned char reached = 1;
constexpr unsigned char copied = 2;
constexpr unsigned char rejected = 255;

// Mode 1 keeps a piece within this angle of its seed's normal; the other limit never binds.
constexpr double seedAngleLimit = 0.9;
constexpr double unlimitedSeedAngle = 10.0;
constexpr float flatCurvature = 0.001f;
// Flat floods smaller than this, or than the cell count / 256, go to the rest.
constexpr int smallestFlatPiece = 5;

using States = std::vector<unsigned char>;
using StepTest = std::function<bool(int from, int to)>;

void appendToDestination(Region* region, RegionGroup* group)
{
    if (group)
        group->regions.push_back(region);
    else if (PolyDocWidget* document = polyDocument())
        document->regions.push_back(region);
    else
        delete region;
}

QString numberedName(const QString& name, int number)
{
    return name + "(" + QString::number(number) + ")";
}

// The first piece keeps the source's name; the k-th is name(k).
QString pieceName(const QString& name, int number)
{
    return number == 1 ? name : numberedName(name, number);
}

const double* normalOf(const Region& region, int cell)
{
    return &region.cellNormals[3 * size_t(cell)];
}

double angleBetweenCells(const Region& region, int a, int b)
{
    double angle = 0.0;
    return angleBetweenUnitVectors(normalOf(region, a), normalOf(region, b), angle);
}

int lowestCell(const States& states, const std::function<bool(int)>& qualifies)
{
    for (size_t c = 0; c < states.size(); ++c)
        if (states[c] == unreached && qualifies(int(c)))
            return int(c);
    return -1;
}

// Depth-first walk from the seed across shared edges into unreached cells that pass the test,
// marking them reached. The stack holds (cell, next edge position) pairs, so deep floods stay
// off the call stack.
void flood(const Region& region, States& states, int seed, const StepTest& canStep)
{
    std::deque<int> stack;
    states[size_t(seed)] = reached;
    int cell = seed;
    int position = 0;
    for (;;) {
        const std::vector<int>& row = region.cellNeighbors[size_t(cell)];
        if (position < row[0]) {
            const int next = row[size_t(position) + 1];
            ++position;
            if (next >= 0 && states[size_t(next)] == unreached && canStep(cell, next)) {
                stack.push_back(cell);
                stack.push_back(position);
                states[size_t(next)] = reached;
                cell = next;
                position = 0;
            }
            continue;
        }
        if (stack.empty())
            break;
        position = stack.back();
        stack.pop_back();
        cell = stack.back();
        stack.pop_back();
    }
}

// Copies the cells that pass take, in order, each with its own copies of its points.
void copyCells(const Region& source, const std::function<bool(int)>& take, vtkSmartPointer<vtkPoints>& points,
               vtkSmartPointer<vtkCellArray>& polys)
{
    points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(source.points->GetDataType());
    polys = vtkSmartPointer<vtkCellArray>::New();
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < source.polys->GetNumberOfCells(); ++c) {
        if (!take(int(c)))
            continue;
        source.polys->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
            cell->SetId(k, points->InsertNextPoint(source.points->GetPoint(cell->GetId(k))));
        polys->InsertNextCell(cell);
    }
}

void finishPiece(Region& piece, const RegionLook& look)
{
    piece.mergeDuplicatePoints();
    piece.buildRegionActor(look);
}

// A new region of the cells whose state passes take; those cells become copied.
Region* makePiece(const Region& source, States& states, const std::function<bool(unsigned char)>& take,
                  const QString& name, bool selected, bool visible, const RegionLook& look)
{
    auto* piece = new Region;
    piece->name = name;
    piece->selected = selected;
    piece->visible = visible;
    copyCells(
        source,
        [&](int c) {
            if (!take(states[size_t(c)]))
                return false;
            states[size_t(c)] = copied;
            return true;
        },
        piece->points, piece->polys);
    finishPiece(*piece, look);
    return piece;
}

Region* makeReachedPiece(const Region& source, States& states, const QString& name, bool selected, bool visible,
                         const RegionLook& look)
{
    return makePiece(
        source, states, [](unsigned char state) { return state == reached; }, name, selected, visible, look);
}

template <typename T>
void releaseVector(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// The tuples of colors at the given indices, or null when there are no per-point colours.
vtkSmartPointer<vtkDataArray> colorsAt(vtkDataArray* colors, const std::vector<vtkIdType>& indices)
{
    if (!colors)
        return nullptr;
    auto part = vtkSmartPointer<vtkDataArray>::Take(colors->NewInstance());
    part->SetName(colors->GetName());
    part->SetNumberOfComponents(colors->GetNumberOfComponents());
    part->SetNumberOfTuples(vtkIdType(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i)
        part->SetTuple(vtkIdType(i), indices[i], colors);
    return part;
}

vtkSmartPointer<vtkPoints> pointsAt(vtkPoints* points, const std::vector<vtkIdType>& indices)
{
    auto part = vtkSmartPointer<vtkPoints>::New();
    part->SetDataType(points->GetDataType());
    part->SetNumberOfPoints(vtkIdType(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i)
        part->SetPoint(vtkIdType(i), points->GetPoint(indices[i]));
    return part;
}

void cleanClippedPart(Region& region)
{
    region.mergeDuplicatePoints();
    region.removeUnusedPoints();
    region.buildRegionActor();
}

} // namespace

void Region::splitRegionIntoPieces(RegionGroup* group)
{
    splitRegionIntoPieces(group, regionLook());
}

void Region::splitRegionIntoPieces(RegionGroup* group, const RegionLook& look)
{
    if (isPointCloud()) {
        appendToDestination(this, nullptr);
        return;
    }
    States states(size_t(polys->GetNumberOfCells()), unreached);
    buildCellNeighbors();
    int count = 0;
    for (int seed = lowestCell(states, [](int) { return true; }); seed >= 0;
         seed = lowestCell(states, [](int) { return true; })) {
        flood(*this, states, seed, [](int, int) { return true; });
        appendToDestination(makeReachedPiece(*this, states, pieceName(name, ++count), true, visible, look), group);
    }
    releaseVector(cellNeighbors);
}

void Region::splitRegionByFeatureAngle(RegionGroup* group, int mode, double dihedralAngle)
{
    if (isPointCloud())
        return;
    const double dihedral = dihedralAngle * radiansPerDegree;
    const double seedLimit = mode == 1 ? seedAngleLimit : unlimitedSeedAngle;
    const RegionLook look = regionLook();
    States states(size_t(polys->GetNumberOfCells()), unreached);
    computeCellNormals();
    buildCellNeighbors();
    int count = 0;
    for (int seed = lowestCell(states, [](int) { return true; }); seed >= 0;
         seed = lowestCell(states, [](int) { return true; })) {
        flood(*this, states, seed, [&](int from, int to) {
            return angleBetweenCells(*this, from, to) < dihedral && angleBetweenCells(*this, seed, to) < seedLimit;
        });
        appendToDestination(makeReachedPiece(*this, states, pieceName(name, ++count), true, true, look), group);
    }
    releaseVector(cellNormals);
    releaseVector(cellNeighbors);
}

void Region::splitRegionByCurvature(RegionGroup* group, double dihedralAngle)
{
    if (isPointCloud())
        return;
    computeCellNormals();
    buildCellNeighbors();
    const vtkIdType cellCount = polys->GetNumberOfCells();
    States states(static_cast<size_t>(cellCount), unreached);

    // Mean angle to the neighbours; a cell without neighbours gets 0/0 and is never flat.
    std::vector<float> curvature(static_cast<size_t>(cellCount));
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const std::vector<int>& row = cellNeighbors[size_t(c)];
        float sum = 0.0f;
        int neighbours = 0;
        for (int k = 1; k <= row[0]; ++k) {
            if (row[size_t(k)] < 0)
                continue;
            sum += float(angleBetweenCells(*this, int(c), row[size_t(k)]));
            ++neighbours;
        }
        curvature[size_t(c)] = sum / float(neighbours);
    }
    const auto isFlat = [&](int c) { return curvature[size_t(c)] < flatCurvature; };
    const int smallest = std::max(smallestFlatPiece, int(cellCount >> 8));
    const RegionLook look = regionLook();

    int flatPieces = 0;
    for (int seed = lowestCell(states, isFlat); seed >= 0; seed = lowestCell(states, isFlat)) {
        flood(*this, states, seed, [&](int from, int to) {
            return isFlat(to) || angleBetweenCells(*this, from, to) < double(flatCurvature);
        });
        const auto size = std::count(states.begin(), states.end(), reached);
        if (size < smallest) {
            std::replace(states.begin(), states.end(), reached, rejected);
            continue;
        }
        appendToDestination(makeReachedPiece(*this, states, numberedName(name, ++flatPieces), false, true, look),
                            group);
    }

    if (!std::any_of(states.begin(), states.end(), [](unsigned char s) { return s != copied; }))
        return;
    Region* rest = makePiece(
        *this, states, [](unsigned char state) { return state != copied; }, numberedName(name, flatPieces + 1),
        true, true, look);
    if (flatPieces == 0) {
        appendToDestination(rest, group);
        return;
    }
    rest->splitRegionByFeatureAngle(group, 0, dihedralAngle);
    delete rest;
}

void Region::splitOffSelectedFacets(vtkImplicitFunction* function, RegionGroup* group)
{
    if (isPointCloud())
        return;
    const vtkIdType cellCount = polys->GetNumberOfCells();
    std::vector<bool> inside(size_t(cellCount), false);
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        polys->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds() && !inside[size_t(c)]; ++k)
            inside[size_t(c)] = function->EvaluateFunction(points->GetPoint(cell->GetId(k))) < 0.0;
    }
    if (std::find(inside.begin(), inside.end(), true) == inside.end() ||
        std::find(inside.begin(), inside.end(), false) == inside.end())
        return;

    unbindFromVolumes(this);
    auto* split = new Region;
    split->name = name + "-New";
    copyCells(*this, [&](int c) { return bool(inside[size_t(c)]); }, split->points, split->polys);
    vtkSmartPointer<vtkPoints> keptPoints;
    vtkSmartPointer<vtkCellArray> keptPolys;
    copyCells(*this, [&](int c) { return !inside[size_t(c)]; }, keptPoints, keptPolys);
    points = keptPoints;
    polys = keptPolys;
    const RegionLook look = regionLook();
    finishPiece(*this, look);
    finishPiece(*split, look);
    appendToDestination(split, group);
}

void Region::clipRegionByPlane(RegionGroup* group)
{
    vtkPlane* plane = regionCutPlane();
    if (!plane || !points)
        return;

    if (isPointCloud()) {
        std::vector<vtkIdType> negative;
        std::vector<vtkIdType> nonNegative;
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
            (plane->EvaluateFunction(points->GetPoint(i)) < 0.0 ? negative : nonNegative).push_back(i);
        if (negative.empty() || nonNegative.empty())
            return;

        unbindFromVolumes(this);
        removeFromScene(actor);
        actor = nullptr;
        // Colours that do not match the points one to one cannot be divided with them.
        vtkDataArray* colors =
            pointColors && pointColors->GetNumberOfTuples() == points->GetNumberOfPoints() ? pointColors.Get() : nullptr;
        auto* split = new Region;
        split->name = name + "-New";
        split->points = pointsAt(points, nonNegative);
        split->pointColors = colorsAt(colors, nonNegative);
        points = pointsAt(points, negative);
        pointColors = colorsAt(colors, negative);
        split->buildRegionActor();
        appendToDestination(split, group);
        buildRegionActor();
        color[0] = color[1] = color[2] = -1.0f;
        return;
    }

    if (!polyData)
        return;
    auto clipper = vtkSmartPointer<vtkClipPolyData>::New();
    clipper->SetInputData(polyData);
    clipper->SetClipFunction(plane);
    clipper->InsideOutOn();
    clipper->GenerateClippedOutputOn();
    clipper->Update();
    vtkPolyData* negativeSide = clipper->GetOutput();
    vtkPolyData* positiveSide = clipper->GetClippedOutput();
    if (negativeSide->GetNumberOfPolys() == 0 || positiveSide->GetNumberOfPolys() == 0)
        return;

    unbindFromVolumes(this);
    auto* split = new Region;
    split->name = name + "-New";
    split->points = negativeSide->GetPoints();
    split->polys = negativeSide->GetPolys();
    points = positiveSide->GetPoints();
    polys = positiveSide->GetPolys();
    cleanClippedPart(*split);
    appendToDestination(split, group);
    cleanClippedPart(*this);
}
