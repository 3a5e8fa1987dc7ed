/*
 * Runs the Poisson reconstruction filter on synthetic clouds and checks the surface or the refusal
 * that comes out. Sphere clouds come from SphereCloud, whose points and normals orientedCloud
 * packs into polydata; placedCloud builds shapes that enclose nothing. A test sets its input and
 * any depth or observer first, calls Update, and only then reads GetOutput and GetLastResult.
 * Failures are told by that result or by an output without polygons, since Update itself returns
 * nothing to check.
 */
#include "platform/tests/SphereCloud.h"

#include "platform/vtkPoissonReconstruction.h"

#include <CGAL/Random.h>
#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

vtkSmartPointer<vtkPolyData> orientedCloud(const SphereCloud& sphere, bool withNormals = true)
{
    // Points and normals are appended in the same order, so tuple i belongs to point i. Without
    // normals the filter ends with UnusableInput before it solves anything.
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
    // The centre lies off the origin, so a surface built around the origin would fail the radial
    // check. With radius 2 that check allows 0.1, and the volume may differ by a tenth from about
    // 33.5.
    const SphereCloud sphere(1200, 2.0, {1.0, -3.0, 0.5});
    vtkNew<vtkPoissonReconstruction> poisson;
    EXPECT_EQ(poisson->GetDepth(), 8);
    poisson->SetInputData(orientedCloud(sphere));
    poisson->Update();
    vtkPolyData* surface = poisson->GetOutput();
    // Refused input leaves the output without points, which surfaceShape would dereference.
    ASSERT_NE(surface->GetPoints(), nullptr);
    const SurfaceShape shape = surfaceShape(surface->GetPoints(), surface->GetPolys());
    EXPECT_GT(shape.triangles, 200) << shape.triangles;
    EXPECT_TRUE(shape.closed);
    EXPECT_LT(largestRadialError(sphere, surface->GetPoints()), 0.05 * sphere.radius);
    const double ball = 4.0 / 3.0 * M_PI * std::pow(sphere.radius, 3);
    // The volume is signed, so triangles facing inwards would give about -33.5 and fail here.
    EXPECT_NEAR(shape.volume, ball, 0.1 * ball);
    EXPECT_EQ(poisson->GetLastResult(), vtkPoissonReconstruction::Reconstructed);
}

// A coarse depth bounds the facets by the cloud's size, however dense the cloud.
TEST(PoissonReconstructionTest, DepthBoundsTheResolution)
{
    const SphereCloud sphere(1200, 1.0, {0.0, 0.0, 0.0});
    vtkNew<vtkPoissonReconstruction> fine;
    fine->SetInputData(orientedCloud(sphere));
    fine->Update();
    vtkNew<vtkPoissonReconstruction> coarse;
    // Depth 2 raises the mesher's spacing to at least a quarter of the bounding diagonal, about
    // 3.46 / 4 = 0.87 here. At the default depth of 8 that floor is about 0.014, so the cloud's
    // own average spacing, near 0.1, decides.
    coarse->SetDepth(2);
    coarse->SetInputData(orientedCloud(sphere));
    coarse->Update();
    // An empty coarse surface would otherwise satisfy the comparison below.
    EXPECT_GT(coarse->GetOutput()->GetNumberOfPolys(), 0);
    EXPECT_LT(2 * coarse->GetOutput()->GetNumberOfPolys(), fine->GetOutput()->GetNumberOfPolys());
}

// The mesher draws its first points at random; the clock that seeds CGAL's source must not
// change the surface.
TEST(PoissonReconstructionTest, OneCloudGivesOneSurfaceWhateverTheRandomSourceHolds)
{
    const SphereCloud sphere(1200, 1.0, {0.0, 0.0, 0.0});
    std::vector<double> first;
    for (const unsigned int seed : {1u, 2u, 1700000000u}) {
        // Puts the thread's default source in a different state each round; the filter swaps in
        // its own fixed seed while meshing and puts this one back afterwards.
        CGAL::get_default_random() = CGAL::Random(seed);
        vtkNew<vtkPoissonReconstruction> poisson;
        poisson->SetDepth(2);
        poisson->SetInputData(orientedCloud(sphere));
        poisson->Update();
        vtkPoints* points = poisson->GetOutput()->GetPoints();
        ASSERT_NE(points, nullptr);
        std::vector<double> coordinates;
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
            for (int k = 0; k < 3; ++k)
                coordinates.push_back(points->GetPoint(i)[k]);
        if (first.empty())
            first = coordinates;
        // Compared exactly, without tolerance, so a changed order of points fails too. The first
        // round compares with itself.
        EXPECT_EQ(coordinates, first) << "seed " << seed;
    }
}

TEST(PoissonReconstructionTest, UnusableInputGivesEmptyOutput)
{
    struct Case
    {
        const char* what;
        int points;
        bool normals;
    };
    // Each case meets a different check: 500 points pass the minimum of 10 and fail for want of
    // normals, while 6 points fail the minimum although they have normals.
    for (const Case& c : {Case{"no normals", 500, false}, Case{"too few points", 6, true}}) {
        vtkNew<vtkPoissonReconstruction> poisson;
        // The switch is shared by all VTK objects, so it is turned back on after the loop.
        poisson->GlobalWarningDisplayOff();
        poisson->SetInputData(orientedCloud(SphereCloud(c.points, 1.0, {0.0, 0.0, 0.0}), c.normals));
        poisson->Update();
        EXPECT_EQ(poisson->GetOutput()->GetNumberOfPolys(), 0) << c.what;
    }
    vtkObject::GlobalWarningDisplayOn();
}

// A cloud of count points placed by the function, every normal along +z.
vtkSmartPointer<vtkPolyData> placedCloud(int count, const std::function<std::array<double, 3>(int)>& place)
{
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkDoubleArray> normals;
    normals->SetNumberOfComponents(3);
    for (int i = 0; i < count; ++i) {
        points->InsertNextPoint(place(i).data());
        normals->InsertNextTuple3(0.0, 0.0, 1.0);
    }
    cloud->SetPoints(points);
    cloud->GetPointData()->SetNormals(normals);
    return cloud;
}

// On a plane or a line the solver's triangulation has no cells and CGAL fails outright; on a
// nearly flat cloud its surface mesher runs without end. Neither encloses a volume.
TEST(PoissonReconstructionTest, CloudsAroundNoVolumeAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<std::array<double, 3>(int)> place;
    };
    // The grids are 30 by 30 points, 0.1 apart: i = 31 lands at x = 0.1, y = 0.1.
    const Case cases[] = {
        {"flat", [](int i) { return std::array<double, 3>{0.1 * (i % 30), 0.1 * (i / 30), 2.0}; }},
        {"collinear", [](int i) { return std::array<double, 3>{0.1 * i, 0.2 * i, -0.05 * i}; }},
        {"nearly flat",
         [](int i) {
             // The ripple keeps the thickness within 0.002, far below the twice average spacing,
             // roughly 0.2, that the filter demands.
             return std::array<double, 3>{0.1 * (i % 30), 0.1 * (i / 30), 2.0 + 1e-3 * std::sin(12.9898 * i)};
         }},
    };
    vtkObject::GlobalWarningDisplayOff();
    for (const Case& c : cases) {
        vtkNew<vtkPoissonReconstruction> poisson;
        poisson->SetInputData(placedCloud(900, c.place));
        poisson->Update();
        EXPECT_EQ(poisson->GetLastResult(), vtkPoissonReconstruction::EnclosesNoVolume) << c.what;
        EXPECT_EQ(poisson->GetOutput()->GetNumberOfPolys(), 0) << c.what;
    }
    vtkObject::GlobalWarningDisplayOn();
}

// A progress observer that aborts the update ends the reconstruction at its next report.
TEST(PoissonReconstructionTest, AnAbortedUpdateEndsWithoutASurface)
{
    vtkNew<vtkPoissonReconstruction> poisson;
    // With 3000 points the filter's report after 1024 insertions comes while the solver's
    // triangulation is still being filled.
    poisson->SetInputData(orientedCloud(SphereCloud(3000, 1.0, {0.0, 0.0, 0.0})));
    int reports = 0;
    vtkNew<vtkCallbackCommand> abort;
    abort->SetClientData(&reports);
    // VTK takes a plain function pointer, so the lambda captures nothing and reaches the counter
    // through the client data.
    abort->SetCallback([](vtkObject* caller, unsigned long, void* reports, void*) {
        ++*static_cast<int*>(reports);
        static_cast<vtkAlgorithm*>(caller)->AbortExecuteOn();
    });
    poisson->AddObserver(vtkCommand::ProgressEvent, abort);
    poisson->Update();
    EXPECT_GE(reports, 1);
    EXPECT_EQ(poisson->GetLastResult(), vtkPoissonReconstruction::Aborted);
    EXPECT_EQ(poisson->GetOutput()->GetNumberOfPolys(), 0);
}

} // namespace
