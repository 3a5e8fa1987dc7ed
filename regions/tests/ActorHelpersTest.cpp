/*
 * Checks the actor helpers by what they hand to VTK rather than by rendering. The arrow test
 * multiplies points through the returned matrix, while the line and polygon tests use drawnData to
 * read cells and coordinates back from the actor's mapper.
 */
#include "regions/ActorHelpers.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellType.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

namespace {

// The returned data is borrowed from the mapper, so the tests hold the actor in a smart pointer
// for as long as they read it.
vtkDataSet* drawnData(vtkActor* actor)
{
    return actor->GetMapper()->GetInput();
}

TEST(ActorHelpers, ArrowMatrixPlacesTheUnitArrow)
{
    const float p[3] = {1, 2, 3};
    const float v[3] = {0, 0, 2};
    // A length of 0 means the arrow takes the length of v. The unit arrow's tip is at x = 1, so it
    // must land on p + v = (1, 2, 5).
    vtkSmartPointer<vtkMatrix4x4> matrix = arrowMatrixForVector(p, v, 0.0f);
    const double tip[4] = {1, 0, 0, 1};
    double placed[4];
    matrix->MultiplyPoint(tip, placed);
    EXPECT_NEAR(placed[0], 1.0, 1e-12);
    EXPECT_NEAR(placed[1], 2.0, 1e-12);
    EXPECT_NEAR(placed[2], 5.0, 1e-12);

    // A given length wins over |v|, and the model's other axes stay perpendicular to the arrow.
    const float w[3] = {3, 0, 4};
    // w has length 5, so a requested length of 10 doubles it: the tip moves from p by (6, 0, 8)
    // instead of (3, 0, 4).
    matrix = arrowMatrixForVector(p, w, 10.0f);
    matrix->MultiplyPoint(tip, placed);
    EXPECT_NEAR(placed[0], 1.0 + 6.0, 1e-5);
    EXPECT_NEAR(placed[1], 2.0, 1e-5);
    EXPECT_NEAR(placed[2], 3.0 + 8.0, 1e-5);
    // Columns 0 to 2 of the matrix are the images of the model's axes. Columns 1 and 2 must be at
    // right angles to column 0 and as long as the arrow, so the model is scaled evenly and not
    // sheared.
    for (int column = 1; column < 3; ++column) {
        double dot = 0.0;
        double length = 0.0;
        for (int row = 0; row < 3; ++row) {
            dot += matrix->GetElement(row, 0) * matrix->GetElement(row, column);
            length += matrix->GetElement(row, column) * matrix->GetElement(row, column);
        }
        EXPECT_NEAR(dot, 0.0, 1e-9);
        EXPECT_NEAR(std::sqrt(length), 10.0, 1e-9);
    }
}

TEST(ActorHelpers, PolylineAndLineDrawConsecutiveSegments)
{
    const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}};
    vtkSmartPointer<vtkActor> polyline = createPolylineActor(5, &points[0][0]);
    vtkDataSet* data = drawnData(polyline);
    ASSERT_EQ(data->GetNumberOfPoints(), 5);
    ASSERT_EQ(data->GetNumberOfCells(), 4);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    // Five points give four separate two-point cells, not one polyline cell; cell c joins points c
    // and c + 1.
    for (vtkIdType c = 0; c < 4; ++c) {
        EXPECT_EQ(data->GetCellType(c), VTK_LINE);
        data->GetCellPoints(c, ids);
        EXPECT_EQ(ids->GetId(0), c);
        EXPECT_EQ(ids->GetId(1), c + 1);
    }
    double p[3];
    data->GetPoint(4, p);
    EXPECT_EQ(p[2], 1.0);

    const float a[3] = {1, 2, 3};
    const float b[3] = {-4, 5, 6};
    vtkSmartPointer<vtkActor> line = createLineActor(a, b);
    data = drawnData(line);
    ASSERT_EQ(data->GetNumberOfCells(), 1);
    EXPECT_EQ(data->GetCellType(0), VTK_LINE);
    data->GetPoint(1, p);
    EXPECT_EQ(p[0], -4.0);
    EXPECT_EQ(p[1], 5.0);
    EXPECT_EQ(p[2], 6.0);
}

TEST(ActorHelpers, PolygonIsOneFilledCellOfAllPoints)
{
    for (int count : {4, 25}) {
        SCOPED_TRACE(count);
        std::vector<float> points;
        for (int i = 0; i < count; ++i) {
            const double angle = 2.0 * M_PI * i / count;
            points.insert(points.end(), {float(std::cos(angle)), float(std::sin(angle)), 0.5f});
        }
        vtkSmartPointer<vtkActor> polygon = createPolygonActor(count, points.data());
        auto* polyData = vtkPolyData::SafeDownCast(drawnData(polygon));
        ASSERT_NE(polyData, nullptr);
        ASSERT_EQ(polyData->GetNumberOfPolys(), 1);
        ASSERT_EQ(polyData->GetNumberOfCells(), 1);
        auto ids = vtkSmartPointer<vtkIdList>::New();
        polyData->GetCellPoints(0, ids);
        ASSERT_EQ(ids->GetNumberOfIds(), count);
        // The cell must name the points in the order given, since another order would draw a
        // different outline.
        for (vtkIdType k = 0; k < count; ++k)
            EXPECT_EQ(ids->GetId(k), k);
        double p[3];
        polyData->GetPoint(count - 1, p);
        // The last point starts at index 3 * (count - 1), which is 9 for four points, so a copy
        // that stops early is noticed.
        EXPECT_FLOAT_EQ(float(p[0]), points[3 * (count - 1)]);
        EXPECT_FLOAT_EQ(float(p[1]), points[3 * (count - 1) + 1]);
    }
}

} // namespace
