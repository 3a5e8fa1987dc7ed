#include "regions/ControlNet.h"

#include "regions/BSplineCurve.h"

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkStructuredGrid.h>

#include <algorithm>

namespace {

using Point4 = std::array<double, 4>;
// The curve record takes runs of points as plain arrays of doubles.
static_assert(sizeof(Point4) == 4 * sizeof(double));

// A surface is sampled ten times per Bézier segment, but no finer than about a hundred samples
// along the net's longer direction and never less than twice per segment: the face of a large
// lattice then holds some 40,000 samples instead of nearly a million, which the view draws again
// at every edit, and each segment still bends at its middle.
constexpr int mostSamplesPerSegment = 10;
constexpr int fewestSamplesPerSegment = 2;
constexpr int samplesAlongNet = 100;

// Clamped uniform knots with unit steps: `order` zeros, 1, 2, … and the last value `order` times.
std::vector<double> clampedUniformKnots(int count, int order)
{
    std::vector<double> knots(count + order);
    for (int k = 0; k < count + order; ++k)
        knots[k] = std::clamp(k - order + 1, 0, count - order + 1);
    return knots;
}

// The Bézier segments of curves that share one knot vector, rows one after the other.
struct BezierRows
{
    std::vector<Point4> segments;
    int segmentCount = 0; // per row
};

// Splits each curve of `count` points (curves one after the other in `curves`) into Bézier segments.
BezierRows decomposeRows(std::vector<Point4> curves, int count, int order, std::vector<double>& knots)
{
    const int rows = static_cast<int>(curves.size()) / count;
    const int room = (count - order + 1) * order;
    BezierRows result;
    result.segments.resize(static_cast<size_t>(rows) * room);
    for (int r = 0; r < rows; ++r) {
        BSplineCurve curve;
        curve.order = order;
        curve.knots = knots.data();
        curve.knotCount = static_cast<int>(knots.size());
        curve.points = curves[static_cast<size_t>(r) * count].data();
        curve.pointCount = count;
        std::vector<Point4> segments(room);
        curve.decomposeToBezier(&result.segmentCount, segments[0].data());
        std::copy(segments.begin(), segments.begin() + result.segmentCount * order,
                  result.segments.begin() + static_cast<size_t>(r) * result.segmentCount * order);
    }
    result.segments.resize(static_cast<size_t>(rows) * result.segmentCount * order);
    return result;
}

// The point of a Bézier segment at t by de Casteljau's construction on x, y, z; w is 1.
Point4 evaluateBezier(const Point4* controlPoints, int order, double t)
{
    Point4 work[4];
    std::copy(controlPoints, controlPoints + order, work);
    for (int level = order - 1; level > 0; --level)
        for (int k = 0; k < level; ++k)
            for (int c = 0; c < 3; ++c)
                work[k][c] += t * (work[k + 1][c] - work[k][c]);
    work[0][3] = 1.0;
    return work[0];
}

// Samples every row of segments: `perSegment` per segment plus the row's last control point,
// or just the two points of a linear row.
std::vector<Point4> sampleBezierSegments(int rows, const Point4* segments, int segmentCount, int order, int perSegment)
{
    std::vector<Point4> samples;
    if (order == 2) {
        samples.assign(segments, segments + 2 * rows);
        return samples;
    }
    samples.reserve(static_cast<size_t>(rows) * (perSegment * segmentCount + 1));
    for (int r = 0; r < rows; ++r) {
        const Point4* row = segments + static_cast<size_t>(r) * segmentCount * order;
        for (int j = 0; j < segmentCount; ++j) {
            const Point4* segment = row + j * order;
            samples.push_back(segment[0]);
            for (int k = 1; k < perSegment; ++k)
                samples.push_back(evaluateBezier(segment, order, double(k) / perSegment));
        }
        samples.push_back(row[segmentCount * order - 1]);
    }
    return samples;
}

} // namespace

vtkSmartPointer<vtkActor> ControlNet::createSurfaceActor() const
{
    const int ou = std::clamp(nu, 2, 4);
    const int ov = std::clamp(nv, 2, 4);
    std::vector<double> uKnots = clampedUniformKnots(nu, ou);
    std::vector<double> vKnots = clampedUniformKnots(nv, ov);
    // The knots have unit steps, so each direction has one segment per span.
    const int segments = std::max(nu - ou + 1, nv - ov + 1);
    const int perSegment =
        std::clamp((samplesAlongNet + segments - 1) / segments, fewestSamplesPerSegment, mostSamplesPerSegment);

    const BezierRows uRows = decomposeRows(points, nu, ou, uKnots);
    const std::vector<Point4> uSamples =
        sampleBezierSegments(nv, uRows.segments.data(), uRows.segmentCount, ou, perSegment);
    const int su = static_cast<int>(uSamples.size()) / nv;

    // The columns: at each u sample position, the samples of every row.
    std::vector<Point4> columns(static_cast<size_t>(su) * nv);
    for (int u = 0; u < su; ++u)
        for (int v = 0; v < nv; ++v)
            columns[static_cast<size_t>(u) * nv + v] = uSamples[static_cast<size_t>(v) * su + u];
    const BezierRows vRows = decomposeRows(std::move(columns), nv, ov, vKnots);
    const std::vector<Point4> samples =
        sampleBezierSegments(su, vRows.segments.data(), vRows.segmentCount, ov, perSegment);
    const int sv = static_cast<int>(samples.size()) / su;

    auto gridPoints = vtkSmartPointer<vtkPoints>::New();
    gridPoints->SetNumberOfPoints(static_cast<vtkIdType>(samples.size()));
    for (size_t k = 0; k < samples.size(); ++k)
        gridPoints->SetPoint(static_cast<vtkIdType>(k), samples[k].data());
    auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
    grid->SetDimensions(sv, su, 1);
    grid->SetPoints(gridPoints);

    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(grid);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    vtkProperty* property = actor->GetProperty();
    property->SetColor(0.4, 0.4, 1.0);
    property->SetOpacity(0.5);
    property->SetAmbient(0.6);
    property->SetDiffuse(0.6);
    property->SetSpecular(0.75);
    property->SetSpecularPower(40);
    property->SetInterpolationToGouraud();
    return actor;
}
