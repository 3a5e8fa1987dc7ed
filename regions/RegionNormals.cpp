#include "regions/RegionNormals.h"

#include "regions/LargePages.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

vtkStandardNewMacro(RegionNormals);

namespace {

// Below this many items a loop runs on the calling thread: for a small surface, such as one CAD
// face of many, handing the work to other threads costs more than the work.
constexpr vtkIdType parallelFrom = 8192;

template <typename Work> void forRange(vtkIdType begin, vtkIdType end, Work work)
{
    if (end - begin < parallelFrom)
        work(begin, end);
    else
        vtkSMPTools::For(begin, end, work);
}

// Polygons meeting at an edge are drawn smooth across it when their normals differ by less.
const double featureCosine = std::cos(vtkMath::RadiansFromDegrees(30.0));

// The polygons: offsets into one list of point numbers, in the input's order (kept for the
// adjacency) and in the output's (turned and split), in the input's number type. The output
// shares the input's offsets, which turning and splitting leave as they are.
template <typename Id> struct Polygons
{
    using Array = vtkAOSDataArrayTemplate<Id>;

    Polygons(Array* inOffsets, Array* inIds)
    {
        offsets = vtkSmartPointer<Array>::New();
        offsets->ShallowCopy(inOffsets);
        turned = vtkSmartPointer<Array>::New();
        const vtkIdType values = inIds->GetNumberOfValues();
        turned->SetNumberOfValues(values);
        preferLargePages(turned);
        const Id* from = inIds->GetPointer(0);
        Id* to = turned->GetPointer(0);
        forRange(0, values, [from, to](vtkIdType begin, vtkIdType end) { std::copy(from + begin, from + end, to + begin); });
        ids = inIds->GetPointer(0);
        offset = offsets->GetPointer(0);
        count = offsets->GetNumberOfValues() - 1;
        idCount = turned->GetNumberOfValues();
    }

    vtkIdType size(vtkIdType c) const { return offset[c + 1] - offset[c]; }
    const Id* input(vtkIdType c) const { return ids + offset[c]; }
    Id* output(vtkIdType c) { return turned->GetPointer(0) + offset[c]; }
    const Id* output(vtkIdType c) const { return turned->GetPointer(0) + offset[c]; }
    bool uses(vtkIdType c, vtkIdType point) const
    {
        const Id* p = input(c);
        return std::find(p, p + size(c), Id(point)) != p + size(c);
    }

    vtkSmartPointer<Array> offsets;
    vtkSmartPointer<Array> turned;
    const Id* offset = nullptr;
    const Id* ids = nullptr;
    vtkIdType count = 0;
    vtkIdType idCount = 0;
};

// The polygons using each point, in polygon order.
template <typename Id> struct PointCells
{
    PointCells(const Polygons<Id>& polygons, vtkIdType pointCount) : first(size_t(pointCount) + 1, 0)
    {
        for (vtkIdType k = 0; k < polygons.idCount; ++k)
            ++first[size_t(polygons.ids[k]) + 1];
        for (size_t p = 1; p < first.size(); ++p)
            first[p] += first[p - 1];
        cells = largeArray<Id>(size_t(polygons.idCount));
        std::vector<Id> next(first.begin(), first.end() - 1);
        for (vtkIdType c = 0; c < polygons.count; ++c) {
            const Id* p = polygons.input(c);
            for (vtkIdType k = 0; k < polygons.size(c); ++k)
                cells[size_t(next[size_t(p[k])]++)] = Id(c);
        }
    }
    const Id* begin(vtkIdType p) const { return cells.get() + first[size_t(p)]; }
    const Id* end(vtkIdType p) const { return cells.get() + first[size_t(p) + 1]; }

    std::vector<Id> first;
    std::unique_ptr<Id[]> cells;
};

// True for triangles of which no two run along an edge the same way: turning them the way of
// their neighbours, from a first one turned over, then turns every one over.
template <typename Id> bool turnedAlike(const Polygons<Id>& polygons, const PointCells<Id>& around, vtkIdType pointCount)
{
    std::atomic<bool> alike(true);
    forRange(0, polygons.count, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end && alike; ++c)
            if (polygons.size(c) != 3)
                alike = false;
    });
    if (!alike)
        return false;
    // Each point is left along one edge by at most one triangle.
    auto after = [&polygons](Id c, vtkIdType point) {
        const Id* pts = polygons.input(c);
        return pts[0] == point ? pts[1] : pts[1] == point ? pts[2] : pts[0];
    };
    forRange(0, pointCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType p = begin; p < end && alike; ++p)
            for (const Id* c = around.begin(p); c != around.end(p); ++c)
                for (const Id* d = around.begin(p); d != c; ++d)
                    if (after(*c, p) == after(*d, p))
                        alike = false;
    });
    return alike;
}

// Turns every polygon the way of its neighbours across their shared edges, spreading from the
// first polygon of each connected piece, which is turned over itself: that is the flip.
template <typename Id> void orderConsistently(Polygons<Id>& polygons, const PointCells<Id>& around, vtkIdType pointCount)
{
    if (turnedAlike(polygons, around, pointCount)) {
        Id* pts = polygons.output(0);
        forRange(0, polygons.count, [pts](vtkIdType begin, vtkIdType end) {
            for (vtkIdType c = begin; c < end; ++c)
                std::swap(pts[3 * c], pts[3 * c + 2]);
        });
        return;
    }
    std::vector<char> visited(size_t(polygons.count), 0);
    std::vector<Id> wave;
    for (vtkIdType seed = 0; seed < polygons.count; ++seed) {
        if (visited[size_t(seed)])
            continue;
        std::reverse(polygons.output(seed), polygons.output(seed) + polygons.size(seed));
        visited[size_t(seed)] = 1;
        wave.assign(1, Id(seed));
        for (size_t w = 0; w < wave.size(); ++w) {
            const Id c = wave[w];
            const vtkIdType n = polygons.size(c);
            const Id* pts = polygons.output(c);
            for (vtkIdType j = 0; j < n; ++j) {
                const Id p1 = pts[j], p2 = pts[(j + 1) % n];
                for (const Id* g = around.begin(p1); g != around.end(p1); ++g) {
                    if (*g == c || visited[size_t(*g)] || !polygons.uses(*g, p2))
                        continue;
                    // A neighbour in the same turn runs p2 on to p1.
                    Id* other = polygons.output(*g);
                    const vtkIdType m = polygons.size(*g);
                    const vtkIdType at = std::find(other, other + m, p2) - other;
                    if (other[(at + 1) % m] != p1)
                        std::reverse(other, other + m);
                    visited[size_t(*g)] = 1;
                    wave.push_back(*g);
                }
            }
        }
    }
}

// Each polygon's unit normal, in single precision as the drawn normals are.
template <typename T, typename Id>
std::unique_ptr<float[]> polygonNormals(const T* xyz, const Polygons<Id>& polygons)
{
    std::unique_ptr<float[]> normals = largeArray<float>(3 * size_t(polygons.count));
    forRange(0, polygons.count, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end; ++c) {
            const vtkIdType n = polygons.size(c);
            const Id* pts = polygons.output(c);
            double normal[3] = {0, 0, 0};
            // The sum of the corners' cross products, right for concave polygons too.
            for (vtkIdType i = 0; i < n && n >= 3; ++i) {
                const T* v0 = xyz + 3 * size_t(pts[i]);
                const T* v1 = xyz + 3 * size_t(pts[(i + 1) % n]);
                const T* v2 = xyz + 3 * size_t(pts[(i + 2) % n]);
                const double a[3] = {double(v2[0]) - v1[0], double(v2[1]) - v1[1], double(v2[2]) - v1[2]};
                const double b[3] = {double(v0[0]) - v1[0], double(v0[1]) - v1[1], double(v0[2]) - v1[2]};
                normal[0] += a[1] * b[2] - a[2] * b[1];
                normal[1] += a[2] * b[0] - a[0] * b[2];
                normal[2] += a[0] * b[1] - a[1] * b[0];
                if (n == 3)
                    break;
            }
            const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            for (int k = 0; k < 3; ++k)
                normals[3 * size_t(c) + size_t(k)] = float(length != 0.0 ? normal[k] / length : normal[k]);
        }
    });
    return normals;
}

// The neighbour of the point in the polygon other than the given one: the one after it, or
// the one before when that is the given one.
template <typename Id> Id otherNeighbour(const Id* pts, vtkIdType n, Id point, Id given)
{
    const vtkIdType spot = std::find(pts, pts + n, point) - pts;
    const Id after = pts[(spot + 1) % n], before = pts[(spot + n - 1) % n];
    return after != given ? after : before;
}

// What fansAround works in, kept from point to point: each polygon's fan round the point, and
// each triangle's corners, which the walk's steps compare in place (-1 first for a polygon of
// more corners, which is searched in full).
template <typename Id> struct FanWork
{
    std::vector<int> fan;
    std::vector<Id> corners;
};

// The fans of the polygons round a point: polygons joined across edges shared by exactly two
// polygons whose normals are close. Marks each polygon's place round the point with its fan,
// counting from 0, and gives the number of fans.
template <typename Id>
int fansAround(Id p, const Polygons<Id>& polygons, const PointCells<Id>& around, const float* normals,
               FanWork<Id>& work)
{
    const Id* first = around.begin(p);
    const vtkIdType count = around.end(p) - first;
    if (count <= 1)
        return 1;
    auto close = [normals](Id a, Id b) {
        const float* u = normals + 3 * size_t(a);
        const float* v = normals + 3 * size_t(b);
        return double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2] > featureCosine;
    };
    std::vector<int>& fan = work.fan;
    fan.assign(size_t(count), -1);
    std::vector<Id>& corners = work.corners;
    corners.resize(3 * size_t(count));
    for (vtkIdType k = 0; k < count; ++k) {
        Id* c = corners.data() + 3 * k;
        if (polygons.size(first[k]) == 3)
            std::copy_n(polygons.input(first[k]), 3, c);
        else
            c[0] = -1;
    }
    auto uses = [&](vtkIdType k, Id point) {
        const Id* c = corners.data() + 3 * k;
        return c[0] < 0 ? polygons.uses(first[k], point) : c[0] == point || c[1] == point || c[2] == point;
    };
    int fans = 0;
    for (vtkIdType seed = 0; seed < count; ++seed) {
        if (fan[size_t(seed)] >= 0)
            continue;
        fan[size_t(seed)] = fans;
        const Id* pts = polygons.input(first[seed]);
        const vtkIdType n = polygons.size(first[seed]);
        const vtkIdType spot = std::find(pts, pts + n, p) - pts;
        const Id ends[2] = {pts[(spot + 1) % n], pts[(spot + n - 1) % n]};
        for (Id neighbour : ends) {
            // Walk round the point across the edge to the neighbour while the fan goes on.
            for (vtkIdType at = seed;;) {
                vtkIdType across = -1;
                int sharing = 0;
                for (vtkIdType k = 0; k < count; ++k)
                    if (first[k] != first[at] && uses(k, neighbour)) {
                        across = k;
                        ++sharing;
                    }
                if (sharing != 1 || fan[size_t(across)] >= 0 || !close(first[at], first[across]))
                    break;
                fan[size_t(across)] = fans;
                neighbour = otherNeighbour(polygons.input(first[across]), polygons.size(first[across]), p, neighbour);
                at = across;
            }
        }
        ++fans;
    }
    return fans;
}

// Runs work(begin, end, scratch) over 0 ... count - 1 as forRange does, with a FanWork of the
// running thread's (VTK's thread-local storage is made only for a parallel run: it asks the
// system for its cores each time).
template <typename Id, typename Work> void forFans(vtkIdType count, Work work)
{
    if (count < parallelFrom) {
        FanWork<Id> scratch;
        work(0, count, scratch);
        return;
    }
    vtkSMPThreadLocal<FanWork<Id>> scratch;
    vtkSMPTools::For(0, count, [&](vtkIdType begin, vtkIdType end) { work(begin, end, scratch.Local()); });
}

// Splits the points at sharp edges: every fan round a point after the first gets a new copy of
// the point, appended in point order. Gives the point each new one copies. The fans are found
// once for every point, and again for the few points that split, when they are renumbered.
template <typename Id>
std::vector<Id> splitSharpEdges(Polygons<Id>& polygons, const PointCells<Id>& around, const float* normals,
                                vtkIdType pointCount)
{
    std::vector<vtkIdType> fans(static_cast<size_t>(pointCount));
    forFans<Id>(pointCount, [&](vtkIdType begin, vtkIdType end, FanWork<Id>& work) {
        for (vtkIdType p = begin; p < end; ++p)
            fans[size_t(p)] = fansAround(Id(p), polygons, around, normals, work);
    });
    std::vector<Id> copied;
    std::vector<Id> split;
    for (vtkIdType p = 0; p < pointCount; ++p)
        if (fans[size_t(p)] > 1) {
            split.push_back(Id(p));
            const vtkIdType count = fans[size_t(p)];
            // From here on, where the point's copies begin.
            fans[size_t(p)] = pointCount + vtkIdType(copied.size());
            copied.insert(copied.end(), size_t(count - 1), Id(p));
        }
    // The place of each split point in each polygon that takes one of its copies, with the copy:
    // all are found before any is written, as a polygon may hold two split points, each looked
    // for by a thread of its own.
    std::vector<std::vector<std::pair<Id*, Id>>> renumbered(split.size());
    forFans<Id>(vtkIdType(split.size()), [&](vtkIdType begin, vtkIdType end, FanWork<Id>& work) {
        const std::vector<int>& fan = work.fan;
        for (vtkIdType k = begin; k < end; ++k) {
            const Id p = split[size_t(k)];
            fansAround(p, polygons, around, normals, work);
            const Id* cells = around.begin(p);
            for (size_t j = 0; j < fan.size(); ++j) {
                if (fan[j] <= 0)
                    continue;
                Id* pts = polygons.output(cells[j]);
                renumbered[size_t(k)].emplace_back(std::find(pts, pts + polygons.size(cells[j]), p),
                                                   Id(fans[size_t(p)] + fan[j] - 1));
            }
        }
    });
    for (const std::vector<std::pair<Id*, Id>>& places : renumbered)
        for (const auto& [place, copy] : places)
            *place = copy;
    return copied;
}

template <typename Id> void computeNormals(vtkPolyData* in, vtkPolyData* out, vtkCellArray* inPolys)
{
    vtkPoints* inPoints = in->GetPoints();
    const vtkIdType pointCount = inPoints->GetNumberOfPoints();
    Polygons<Id> polygons(vtkAOSDataArrayTemplate<Id>::FastDownCast(inPolys->GetOffsetsArray()),
                          vtkAOSDataArrayTemplate<Id>::FastDownCast(inPolys->GetConnectivityArray()));
    const PointCells<Id> around(polygons, pointCount);
    orderConsistently(polygons, around, pointCount);

    std::unique_ptr<float[]> normals;
    vtkDataArray* coordinates = inPoints->GetData();
    if (auto* floats = vtkFloatArray::FastDownCast(coordinates))
        normals = polygonNormals(floats->GetPointer(0), polygons);
    else if (auto* doubles = vtkDoubleArray::FastDownCast(coordinates))
        normals = polygonNormals(doubles->GetPointer(0), polygons);
    else {
        std::vector<double> xyz(3 * size_t(pointCount));
        for (vtkIdType i = 0; i < pointCount; ++i)
            inPoints->GetPoint(i, &xyz[3 * size_t(i)]);
        normals = polygonNormals(xyz.data(), polygons);
    }

    const std::vector<Id> copied = splitSharpEdges(polygons, around, normals.get(), pointCount);
    const vtkIdType outCount = pointCount + vtkIdType(copied.size());

    // Each point's normal is the unit sum of its polygons' normals.
    auto pointNormals = vtkSmartPointer<vtkFloatArray>::New();
    pointNormals->SetName("Normals");
    pointNormals->SetNumberOfComponents(3);
    pointNormals->SetNumberOfTuples(outCount);
    preferLargePages(pointNormals);
    float* normal = pointNormals->GetPointer(0);
    forRange(0, 3 * outCount, [normal](vtkIdType begin, vtkIdType end) { std::fill(normal + begin, normal + end, 0.0f); });
    const Id* turned = polygons.turned->GetPointer(0);
    for (vtkIdType c = 0; c < polygons.count; ++c)
        for (vtkIdType k = polygons.offset[c]; k < polygons.offset[c + 1]; ++k)
            for (int j = 0; j < 3; ++j)
                normal[3 * size_t(turned[k]) + size_t(j)] += normals[3 * size_t(c) + size_t(j)];
    forRange(0, outCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            float* s = normal + 3 * i;
            const double length = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2]);
            if (length != 0.0)
                for (int j = 0; j < 3; ++j)
                    s[j] = static_cast<float>(s[j] / length);
        }
    });

    if (copied.empty()) {
        out->SetPoints(inPoints);
        out->GetPointData()->PassData(in->GetPointData());
    } else {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(inPoints->GetDataType());
        points->SetNumberOfPoints(outCount);
        points->GetData()->InsertTuples(0, pointCount, 0, coordinates);
        vtkPointData* inData = in->GetPointData();
        vtkPointData* outData = out->GetPointData();
        outData->CopyNormalsOff();
        outData->CopyAllocate(inData, outCount);
        for (vtkIdType i = 0; i < pointCount; ++i)
            outData->CopyData(inData, i, i);
        for (size_t k = 0; k < copied.size(); ++k) {
            const vtkIdType id = pointCount + vtkIdType(k);
            points->GetData()->SetTuple(id, copied[k], coordinates);
            outData->CopyData(inData, copied[k], id);
        }
        out->SetPoints(points);
    }
    out->GetPointData()->SetNormals(pointNormals);

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(polygons.offsets, polygons.turned);
    out->SetPolys(polys);
    out->GetCellData()->PassData(in->GetCellData());
}

} // namespace

int RegionNormals::RequestData(vtkInformation*, vtkInformationVector** inputs, vtkInformationVector* output)
{
    vtkPolyData* in = vtkPolyData::GetData(inputs[0]);
    vtkPolyData* out = vtkPolyData::GetData(output);
    vtkPoints* inPoints = in->GetPoints();
    vtkCellArray* inPolys = in->GetPolys();
    if (!inPoints || inPoints->GetNumberOfPoints() < 1 || !inPolys || inPolys->GetNumberOfCells() < 1) {
        out->CopyStructure(in);
        out->GetPointData()->PassData(in->GetPointData());
        out->GetCellData()->PassData(in->GetCellData());
        return 1;
    }
    if (inPolys->IsStorage64Bit())
        computeNormals<vtkTypeInt64>(in, out, inPolys);
    else
        computeNormals<vtkTypeInt32>(in, out, inPolys);
    return 1;
}
