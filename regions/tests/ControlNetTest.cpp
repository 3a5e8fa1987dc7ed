/*
 * Compares two spline routines with independent references: the splitting of a B-spline curve into
 * Bézier segments and the sampling of the surface over a control net. Open CASCADE curves and
 * surfaces built from the same points and knots supply the expected positions, once the flat knot
 * vectors are split into distinct values and multiplicities. Curve segments are evaluated by a
 * separate Bernstein sum, and surface samples are looked up at parameters worked out here. Curve
 * points are four doubles each, x, y, z and weight.
 */
#include "regions/BSplineCurve.h"
#include "regions/ControlNet.h"

#include <gtest/gtest.h>

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkProperty.h>
#include <vtkStructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A knot vector as distinct values and multiplicities, for the reference curves.
struct ReferenceKnots
{
    // Only neighbouring equal knots are merged, so the input must be in ascending order. The
    // comparison is exact: 1 and 1.00005 stay apart. For example {0, 0, 0, 0, 1, 2, 2, 2, 2}
    // becomes values 0, 1, 2 with multiplicities 4, 1, 4.
    explicit ReferenceKnots(const std::vector<double>& knots)
    {
        std::vector<double> distinct;
        std::vector<int> counts;
        for (double k : knots) {
            if (!distinct.empty() && k == distinct.back()) {
                ++counts.back();
            } else {
                distinct.push_back(k);
                counts.push_back(1);
            }
        }
        // Open CASCADE arrays carry their own bounds, here from 1, hence the + 1 below. The last
        // argument says that the old contents need not be copied.
        values.Resize(1, int(distinct.size()), false);
        mults.Resize(1, int(distinct.size()), false);
        for (size_t i = 0; i < distinct.size(); ++i) {
            values.SetValue(int(i) + 1, distinct[i]);
            mults.SetValue(int(i) + 1, counts[i]);
        }
    }

    TColStd_Array1OfReal values{1, 1};
    TColStd_Array1OfInteger mults{1, 1};
};

// Leaves out the weights, so it describes the same curve only when they are all equal. Open
// CASCADE rejects the arguments unless there are exactly as many knots as points plus the order.
Handle(Geom_BSplineCurve) referenceCurve(const std::vector<double>& points, const std::vector<double>& knots, int order)
{
    const int count = int(points.size() / 4);
    TColgp_Array1OfPnt poles(1, count);
    for (int i = 0; i < count; ++i)
        poles.SetValue(i + 1, gp_Pnt(points[4 * i], points[4 * i + 1], points[4 * i + 2]));
    const ReferenceKnots split(knots);
    return new Geom_BSplineCurve(poles, split.values, split.mults, order - 1);
}

// A Bézier segment by the Bernstein sum, kept apart from the code under test.
gp_Pnt bernstein(const double* segment, int order, double s)
{
    const int degree = order - 1;
    double xyz[3] = {};
    for (int i = 0; i <= degree; ++i) {
        double binomial = 1.0;
        // Builds the binomial coefficient step by step. For degree 3 and i = 2 it goes 1, then 1 *
        // 2 / 1 = 2, then 2 * 3 / 2 = 3.
        for (int k = 1; k <= i; ++k)
            binomial = binomial * (degree - i + k) / k;
        // pow(0, 0) is 1, so s = 0 gives the first control point and s = 1 the last, without a
        // special case.
        const double weight = binomial * std::pow(s, i) * std::pow(1.0 - s, degree - i);
        for (int c = 0; c < 3; ++c)
            xyz[c] += weight * segment[4 * i + c];
    }
    return gp_Pnt(xyz[0], xyz[1], xyz[2]);
}

struct DecomposeCase
{
    const char* name;
    int order;
    std::vector<double> knots;
    int expectedSegments;
    std::vector<std::pair<double, double>> spans; // parameter range of each segment
};

TEST(BSplineCurve, DecomposesIntoBezierSegmentsOfTheCurve)
{
    // Only spans with length give a segment, so a doubled inner knot adds none. In the last case
    // the gap of 0.00005 counts as empty too, which is why its spans jump from 1 to 1.00005.
    const DecomposeCase cases[] = {
        {"cubic, two spans", 4, {0, 0, 0, 0, 1, 2, 2, 2, 2}, 2, {{0, 1}, {1, 2}}},
        {"linear, one span", 2, {0, 0, 1, 1}, 1, {{0, 1}}},
        {"quadratic, uneven spans", 3, {0, 0, 0, 0.5, 2, 3, 3, 3}, 3, {{0, 0.5}, {0.5, 2}, {2, 3}}},
        {"cubic, doubled inner knot", 4, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 2, {{0, 1}, {1, 2}}},
        {"cubic, knots closer than 1e-4", 4, {0, 0, 0, 0, 1, 1.00005, 2, 2, 2, 2}, 2, {{0, 1}, {1.00005, 2}}},
    };
    for (const DecomposeCase& c : cases) {
        // A spline has order more knots than points: 9 knots of order 4 mean 5 points.
        SCOPED_TRACE(c.name);
        const int count = int(c.knots.size()) - c.order;
        std::vector<double> points;
        for (int i = 0; i < count; ++i)
            points.insert(points.end(), {double(i), std::sin(1.3 * i) * 2.0, 0.5 * i * i, 1.0});
        // Built before the decomposition, which multiplies the points by their weights in place.
        // The weights of 1 used here leave them unchanged.
        Handle(Geom_BSplineCurve) reference = referenceCurve(points, c.knots, c.order);

        std::vector<double> knots = c.knots;
        BSplineCurve curve;
        curve.order = c.order;
        // The curve is handed bare pointers, so both vectors must stay alive and unresized until
        // the decomposition is done.
        curve.knots = knots.data();
        curve.knotCount = int(knots.size());
        curve.points = points.data();
        curve.pointCount = count;
        // Room for the largest possible number of segments, count - order + 1. The doubled knot
        // case has 6 points of order 4, so space for 3 segments, and fills 2. A value left
        // unwritten stays NAN and fails the comparisons below.
        std::vector<double> out(4 * (count - c.order + 1) * c.order, NAN);
        int segments = -1;
        curve.decomposeToBezier(&segments, out.data());

        ASSERT_EQ(segments, c.expectedSegments);
        for (int j = 0; j < segments; ++j) {
            const double* segment = out.data() + 4 * j * c.order;
            const auto [t0, t1] = c.spans[j];
            for (double s : {0.0, 0.25, 0.6, 1.0}) {
                // Each segment has its own parameter from 0 to 1, mapped linearly onto its knot
                // span.
                const gp_Pnt expected = reference->Value(t0 + s * (t1 - t0));
                EXPECT_LT(bernstein(segment, c.order, s).Distance(expected), 1e-9) << "segment " << j << " at " << s;
            }
            for (int k = 0; k < c.order; ++k)
                EXPECT_EQ(segment[4 * k + 3], 1.0);
        }
        // Segments of neighbouring spans meet.
        for (int j = 1; j < segments; ++j)
            if (c.spans[j - 1].second == c.spans[j].first) {
                // The last point of segment j - 1 is point j * order - 1 and the first of segment
                // j is point j * order. The pair across the skipped tiny span is left out.
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(out[4 * (j * c.order - 1) + axis], out[4 * j * c.order + axis], 1e-12);
            }
    }
}

TEST(BSplineCurve, LinearCurveKeepsItsPointsAndWeightsArePremultiplied)
{
    std::vector<double> knots = {0, 0, 1, 1};
    std::vector<double> points = {1, 2, 3, 2, -1, 4, 0.5, 0.5};
    BSplineCurve curve;
    curve.order = 2;
    curve.knots = knots.data();
    curve.knotCount = 4;
    curve.points = points.data();
    curve.pointCount = 2;
    std::vector<double> out(8);
    int segments = 0;
    curve.decomposeToBezier(&segments, out.data());
    // Each point times its own weight: (1, 2, 3) with weight 2 becomes (2, 4, 6), and (-1, 4, 0.5)
    // with weight 0.5 becomes (-0.5, 2, 0.25). The weights themselves stay.
    const std::vector<double> homogeneous = {2, 4, 6, 2, -0.5, 2, 0.25, 0.5};
    EXPECT_EQ(segments, 1);
    // The caller's array is rewritten as well as the output filled.
    EXPECT_EQ(points, homogeneous);
    EXPECT_EQ(out, homogeneous);
}

// Gives null when the mapper draws another kind of data, so callers check the result. The pipeline
// is not updated here.
vtkStructuredGrid* sampledGrid(vtkActor* actor)
{
    return vtkStructuredGrid::SafeDownCast(actor->GetMapper()->GetInput());
}

// Clamped uniform knots with unit steps, as the display draws the nets.
std::vector<double> unitKnots(int count, int order)
{
    // For 5 points of order 4 this gives 0, 0, 0, 0, 1, 2, 2, 2, 2. The count must not be below
    // the order, or the ends are no longer clamped properly.
    std::vector<double> knots;
    for (int k = 0; k < count + order; ++k)
        knots.push_back(std::clamp(k - order + 1, 0, count - order + 1));
    return knots;
}

// The parameter of sample k of a row of `samples` points over [0, last], `perSegment` per segment.
double sampleParameter(int k, int samples, double last, int perSegment)
{
    // Two samples are just the two ends of the row, whatever perSegment says.
    if (samples == 2)
        return k * last;
    // The minimum keeps the final sample in the last segment. With 11 samples and 10 per segment,
    // k = 10 stays in segment 0 and gives 10 / 10 = 1.
    const int segment = std::min(k / perSegment, (samples - 1) / perSegment - 1);
    return segment + double(k - perSegment * segment) / perSegment;
}

// Sample counts are segments times perSegment plus one: 30 points make 27 cubic segments, and at 4
// samples each that is 109. A direction with 2 points is straight and gets 2 samples.
struct NetCase
{
    int nu;
    int nv;
    int uSamples;
    int vSamples;
    int perSegment;
};

TEST(ControlNet, SurfaceSamplesTheClampedSplineOfTheNet)
{
    // Ten samples per segment, fewer along both directions of a net of many segments.
    const NetCase cases[] = {{4, 4, 11, 11, 10}, {2, 2, 2, 2, 10},   {5, 3, 21, 11, 10}, {2, 6, 2, 31, 10},
                             {7, 4, 41, 11, 10}, {30, 5, 109, 9, 4}, {3, 80, 3, 155, 2}};
    for (const NetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nu << " x " << c.nv);
        ControlNet net;
        net.nu = c.nu;
        net.nv = c.nv;
        TColgp_Array2OfPnt poles(1, c.nu, 1, c.nv);
        // The net stores its points with u running fastest. Weights of 1 let a reference without
        // weights describe the same surface.
        for (int v = 0; v < c.nv; ++v) {
            for (int u = 0; u < c.nu; ++u) {
                const double z = std::sin(0.9 * u + 0.4 * v) + 0.1 * u * v;
                net.points.push_back({1.5 * u, 0.7 * v + 0.2 * u, z, 1.0});
                poles.SetValue(u + 1, v + 1, gp_Pnt(1.5 * u, 0.7 * v + 0.2 * u, z));
            }
        }
        // The order follows the number of points up to cubic: 2 points give order 2, 3 give order
        // 3, 4 or more give order 4.
        const int ou = std::clamp(c.nu, 2, 4);
        const int ov = std::clamp(c.nv, 2, 4);
        const ReferenceKnots uKnots(unitKnots(c.nu, ou));
        const ReferenceKnots vKnots(unitKnots(c.nv, ov));
        Handle(Geom_BSplineSurface) reference = new Geom_BSplineSurface(
            poles, uKnots.values, vKnots.values, uKnots.mults, vKnots.mults, ou - 1, ov - 1);

        // The smart pointer keeps the actor, and through its mapper the grid, alive while the bare
        // grid pointer is used.
        vtkSmartPointer<vtkActor> actor = net.createSurfaceActor();
        vtkStructuredGrid* grid = sampledGrid(actor);
        ASSERT_NE(grid, nullptr);
        int dimensions[3];
        grid->GetDimensions(dimensions);
        // In the sampled grid v runs fastest, the reverse of the net's points, hence the index v +
        // vSamples * u below.
        ASSERT_EQ(dimensions[0], c.vSamples);
        ASSERT_EQ(dimensions[1], c.uSamples);
        ASSERT_EQ(dimensions[2], 1);

        // The last knot, which is also the number of segments, since the knots step by one.
        const double uLast = c.nu - ou + 1;
        const double vLast = c.nv - ov + 1;
        for (int u = 0; u < c.uSamples; ++u) {
            for (int v = 0; v < c.vSamples; ++v) {
                double p[3];
                grid->GetPoint(v + c.vSamples * u, p);
                const gp_Pnt expected = reference->Value(sampleParameter(u, c.uSamples, uLast, c.perSegment),
                                                         sampleParameter(v, c.vSamples, vLast, c.perSegment));
                ASSERT_LT(expected.Distance(gp_Pnt(p[0], p[1], p[2])), 1e-5) << "sample " << u << ", " << v;
            }
        }
        EXPECT_FALSE(actor->GetPickable());
        EXPECT_DOUBLE_EQ(actor->GetProperty()->GetOpacity(), 0.5);
    }
}

} // namespace
