#include "regions/Region.h"

#include "app/MainWindowAccess.h"
#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/VectorHelpers.h"
#include "platform/ThreadStop.h"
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
#include <vtkPolyDataAlgorithm.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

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
using Cells = std::vector<int>;
using StepTest = std::function<bool(int from, int to)>;
using PieceSink = std::function<void(Region* piece)>;

// How many cells a flood walks between two looks at its stop.
constexpr size_t cellsBetweenStopChecks = 4096;

bool neverStop()
{
    return false;
}

void appendToDestination(Region* region, RegionGroup* group)
{
    if (group)
        group->regions.push_back(region);
    else if (PolyDocWidget* document = polyDocument())
        document->regions.push_back(region);
    else
        delete region;
}

PieceSink appendTo(RegionGroup* group)
{
    return [group](Region* piece) { appendToDestination(piece, group); };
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

// The seeds of a split, lowest-numbered first: the unreached cells that qualify. A cell only
// ever leaves the unreached state, so each seed lies beyond the one before and the search goes on
// from there: all seeds of a split together take one pass over the cells.
class Seeds
{
public:
    explicit Seeds(const States& states, std::function<bool(int)> qualifies = {})
        : states(states)
        , qualifies(std::move(qualifies))
    {
    }

    // The next seed, or -1 when none is left.
    int next()
    {
        while (at < states.size() && (states[at] != unreached || (qualifies && !qualifies(int(at)))))
            ++at;
        return at < states.size() ? int(at) : -1;
    }

private:
    const States& states;
    std::function<bool(int)> qualifies;
    size_t at = 0;
};

// Depth-first walk from the seed across shared edges into unreached cells that pass the test,
// marking them reached and listing them in piece, in the order reached. The stack holds (cell,
// next edge position) pairs, so deep floods stay off the call stack. False, the walk left
// unfinished, once stop says so; it is asked every few thousand cells.
bool flood(const Region& region, States& states, int seed, const StepTest& canStep, Cells& piece,
           const std::function<bool()>& stop)
{
    std::deque<int> stack;
    piece.assign(1, seed);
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
                piece.push_back(next);
                if (piece.size() % cellsBetweenStopChecks == 0 && stop())
                    return false;
                cell = next;
                position = 0;
            }
            continue;
        }
        if (stack.empty())
            return true;
        position = stack.back();
        stack.pop_back();
        cell = stack.back();
        stack.pop_back();
    }
}

// Copies the cells (in increasing order), each with its own copies of its points.
void copyCells(const Region& source, const Cells& cells, vtkSmartPointer<vtkPoints>& points,
               vtkSmartPointer<vtkCellArray>& polys)
{
    points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(source.points->GetDataType());
    points->Allocate(3 * vtkIdType(cells.size()));
    polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(vtkIdType(cells.size()), 3);
    auto cell = vtkSmartPointer<vtkIdList>::New();
    double point[3];
    for (const int c : cells) {
        source.polys->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k) {
            source.points->GetPoint(cell->GetId(k), point);
            cell->SetId(k, points->InsertNextPoint(point));
        }
        polys->InsertNextCell(cell);
    }
}

// The cells whose state passes the test, in order.
Cells cellsWhere(const States& states, const std::function<bool(unsigned char)>& test)
{
    Cells cells;
    for (size_t c = 0; c < states.size(); ++c)
        if (test(states[c]))
            cells.push_back(int(c));
    return cells;
}

void finishPiece(Region& piece, const RegionLook& look)
{
    piece.mergeDuplicatePoints();
    piece.buildRegionActor(look);
}

// A new region of the cells, copied in the source's cell order; those cells become copied.
Region* makePiece(const Region& source, States& states, Cells& cells, const QString& name, bool selected,
                  bool visible, const RegionLook& look)
{
    std::sort(cells.begin(), cells.end());
    for (const int c : cells)
        states[size_t(c)] = copied;
    auto piece = std::make_unique<Region>();
    piece->name = name;
    piece->selected = selected;
    piece->visible = visible;
    copyCells(source, cells, piece->points, piece->polys);
    finishPiece(*piece, look);
    return piece.release();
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

// One piece per flood that crosses no edge sharper than the dihedral angle (and, in mode 1,
// keeps within the seed limit of its seed's normal), each handed to take as it is made; it ends
// early, with the pieces made so far handed over, once stop says so.
void splitAtFeatureAngles(Region& source, int mode, double dihedralAngle, const RegionLook& look,
                          const PieceSink& take, const std::function<bool()>& stop)
{
    if (source.isPointCloud())
        return;
    const double dihedral = dihedralAngle * radiansPerDegree;
    const double seedLimit = mode == 1 ? seedAngleLimit : unlimitedSeedAngle;
    States states(size_t(source.polys->GetNumberOfCells()), unreached);
    source.computeCellNormals();
    source.buildCellNeighbors();
    Seeds seeds(states);
    Cells piece;
    int count = 0;
    for (int seed = seeds.next(); seed >= 0 && !stop(); seed = seeds.next()) {
        const bool whole = flood(
            source, states, seed,
            [&](int from, int to) {
                return angleBetweenCells(source, from, to) < dihedral && angleBetweenCells(source, seed, to) < seedLimit;
            },
            piece, stop);
        if (!whole)
            break;
        take(makePiece(source, states, piece, pieceName(source.name, ++count), true, true, look));
    }
    releaseVector(source.cellNormals);
    releaseVector(source.cellNeighbors);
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
    Seeds seeds(states);
    Cells piece;
    int count = 0;
    for (int seed = seeds.next(); seed >= 0; seed = seeds.next()) {
        flood(*this, states, seed, [](int, int) { return true; }, piece, neverStop);
        appendToDestination(makePiece(*this, states, piece, pieceName(name, ++count), true, visible, look), group);
    }
    releaseVector(cellNeighbors);
}

void Region::splitRegionByFeatureAngle(RegionGroup* group, int mode, double dihedralAngle)
{
    splitAtFeatureAngles(*this, mode, dihedralAngle, regionLook(), appendTo(group), neverStop);
}

void Region::splitRegionByFeatureAngle(int mode, double dihedralAngle, const RegionLook& look,
                                       const std::function<void(Region* piece)>& take)
{
    // Each piece's surface is run here, so that its first frame on the main thread only draws it.
    const auto takeReady = [&take](Region* piece) {
        take(piece);
        runSurface(vtkPolyDataAlgorithm::SafeDownCast(piece->actor->GetMapper()->GetInputAlgorithm()));
    };
    splitAtFeatureAngles(*this, mode, dihedralAngle, look, takeReady, ThreadStop::stopped);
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
    const size_t smallest = size_t(std::max(smallestFlatPiece, int(cellCount >> 8)));
    const RegionLook look = regionLook();

    Seeds seeds(states, isFlat);
    Cells piece;
    int flatPieces = 0;
    for (int seed = seeds.next(); seed >= 0; seed = seeds.next()) {
        flood(
            *this, states, seed,
            [&](int from, int to) { return isFlat(to) || angleBetweenCells(*this, from, to) < double(flatCurvature); },
            piece, neverStop);
        if (piece.size() < smallest) {
            for (const int c : piece)
                states[size_t(c)] = rejected;
            continue;
        }
        appendToDestination(makePiece(*this, states, piece, numberedName(name, ++flatPieces), false, true, look),
                            group);
    }

    Cells rest = cellsWhere(states, [](unsigned char state) { return state != copied; });
    if (rest.empty())
        return;
    Region* restRegion = makePiece(*this, states, rest, numberedName(name, flatPieces + 1), true, true, look);
    if (flatPieces == 0) {
        appendToDestination(restRegion, group);
        return;
    }
    const std::unique_ptr<Region> split(restRegion);
    split->splitRegionByFeatureAngle(group, 0, dihedralAngle);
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
    Cells insideCells;
    Cells outsideCells;
    for (vtkIdType c = 0; c < cellCount; ++c)
        (inside[size_t(c)] ? insideCells : outsideCells).push_back(int(c));
    copyCells(*this, insideCells, split->points, split->polys);
    vtkSmartPointer<vtkPoints> keptPoints;
    vtkSmartPointer<vtkCellArray> keptPolys;
    copyCells(*this, outsideCells, keptPoints, keptPolys);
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
