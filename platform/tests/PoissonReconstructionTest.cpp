#include "platform/tests/SphereCloud.h"

#include "platform/vtkPoissonReconstruction.h"

#include <gtest/gtest.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace {

vtkSmartPointer<vtkPolyData> orientedCloud(const SphereCloud& sphere, bool withNormals = true)
{
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(sphere.vtk());
    if (withNormals) {
        vtkNew<vtkDoubleArray> normals;
        normals->SetNumberOfComponents(3);
        for (const auto& n : sphere.normals)
            normals->InsertNextTuple(n.data());
        cloud->GetPointData()->SetNormals(normals);
    }
    return cloud;
}

TEST(PoissonReconstructionTest, OrientedSphereCloudGivesClosedOutwardSurfaceOnTheSphere)
{
    const SphereCloud sphere(1200, 2.0, {1.0, -3.0, 0.5});
    vtkNew<vtkPoissonReconstruction> poisson;
    EXPECT_EQ(poisson->GetDepth(), 8);
    poisson->SetInputData(orientedCloud(sphere));
    poisson->Update();
    vtkPolyData* surface = poisson->GetOutput();
    ASSERT_NE(surface->GetPoints(), nullptr);
    const SurfaceShape shape = surfaceShape(surface->GetPoints(), surface->GetPolys());
    EXPECT_GT(shape.triangles, 200) << shape.triangles;
    EXPECT_TRUE(shape.closed);
    EXPECT_LT(largestRadialError(sphere, surface->GetPoints()), 0.05 * sphere.radius);
    const double ball = 4.0 / 3.0 * M_PI * std::pow(sphere.radius, 3);
    EXPECT_NEAR(shape.volume, ball, 0.1 * ball);
}

// A coarse depth bounds the facets by the cloud's size, however dense the cloud.
TEST(PoissonReconstructionTest, DepthBoundsTheResolution)
{
    const SphereCloud sphere(1200, 1.0, {0.0, 0.0, 0.0});
    vtkNew<vtkPoissonReconstruction> fine;
    fine->SetInputData(orientedCloud(sphere));
    fine->Update();
    vtkNew<vtkPoissonReconstruction> coarse;
    coarse->SetDepth(2);
    coarse->SetInputData(orientedCloud(sphere));
    coarse->Update();
    EXPECT_GT(coarse->GetOutput()->GetNumberOfPolys(), 0);
    EXPECT_LT(2 * coarse->GetOutput()->GetNumberOfPolys(), fine->GetOutput()->GetNumberOfPolys());
}

TEST(PoissonReconstructionTest, UnusableInputGivesEmptyOutput)
{
    struct Case
    {
        const char* what;
        int points;
        bool normals;
    };
    for (const Case& c : {Case{"no normals", 500, false}, Case{"too few points", 6, true}}) {
        vtkNew<vtkPoissonReconstruction> poisson;
        poisson->GlobalWarningDisplayOff();
        poisson->SetInputData(orientedCloud(SphereCloud(c.points, 1.0, {0.0, 0.0, 0.0}), c.normals));
        poisson->Update();
        EXPECT_EQ(poisson->GetOutput()->GetNumberOfPolys(), 0) << c.what;
    }
    vtkObject::GlobalWarningDisplayOn();
}

} // namespace
