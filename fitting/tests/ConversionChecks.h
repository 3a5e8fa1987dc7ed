/*
 * Measures regions and the CAD faces made from them, and gives tests a fixture that converts a
 * region and checks the outcome. The free functions work on two descriptions of a surface: a
 * face's exact shape, integrated by OpenCASCADE, and triangle meshes, summed cell by cell or
 * searched with a VTK locator. The fixture runs a fitter into the window's own list of CAD
 * regions, picks out the faces added by that run, and compares them with the source region by
 * validity, distance and area. The distance check runs from the faces to the region only, so a
 * missing piece shows up in the losses and the area, not there.
 */
#pragma once

#include "GeneratedRegions.h"

#include "app/MyApplication.h"
#include "fitting/NurbsFitter.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_XYZ.hxx>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Integrates over the exact trimmed surface with unit density, so the mass is the area and the
// face's tessellation plays no part.
inline double faceArea(const TopoDS_Shape& face)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    return properties.Mass();
}

// Copies into a local array, so that two calls in one expression, as in cellArea, do not share the
// buffer behind the pointer-returning GetPoint.
inline gp_XYZ pointOf(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return gp_XYZ(p[0], p[1], p[2]);
}

// Fans the cell into triangles from its first corner and adds half of each cross product's length.
// A unit square 0, 1, 2, 3 gives 0.5 for 0, 1, 2 and 0.5 for 0, 2, 3. The cell needs at least one
// point; the sum holds for convex flat cells.
inline double cellArea(const Region* region, vtkIdType k)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    region->polys->GetCellAtId(k, npts, pts);
    const gp_XYZ first = pointOf(region->points, pts[0]);
    double area = 0.0;
    for (vtkIdType i = 1; i + 1 < npts; ++i)
        area += 0.5 * (pointOf(region->points, pts[i]) - first).Crossed(pointOf(region->points, pts[i + 1]) - first).Modulus();
    return area;
}

// The mean of the corners of the region's cell k.
inline gp_XYZ cellCentre(const Region* region, vtkIdType k)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    region->polys->GetCellAtId(k, npts, pts);
    gp_XYZ centre(0.0, 0.0, 0.0);
    for (vtkIdType i = 0; i < npts; ++i)
        centre += pointOf(region->points, pts[i]) / double(npts);
    return centre;
}

inline double meshArea(const Region* region)
{
    double area = 0.0;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k)
        area += cellArea(region, k);
    return area;
}

// The largest distance from the points of the faces' tessellations to the region's triangles.
inline double farthestFrom(const Region* region, const std::vector<Region*>& faces)
{
    vtkNew<vtkPolyData> mesh;
    mesh->SetPoints(region->points);
    mesh->SetPolys(region->polys);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    // Stays 0 when there are no faces, so a caller has to check separately that there are some.
    double largest = 0.0;
    for (const Region* face : faces) {
        for (vtkIdType i = 0; i < face->points->GetNumberOfPoints(); ++i) {
            double closest[3], squared = 0.0;
            vtkIdType cell = 0;
            int sub = 0;
            locator->FindClosestPoint(face->points->GetPoint(i), closest, cell, sub, squared);
            largest = std::max(largest, std::sqrt(squared));
        }
    }
    return largest;
}

// The share of the region's area whose cells have their centre within the distance of the
// faces' tessellations.
inline double coveredShare(const Region* region, const std::vector<Region*>& faces, double distance)
{
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> polys;
    for (const Region* face : faces) {
        // Ids in each face's cells count from that face's own first point. In the joined mesh they
        // move up by the points already there: after a face of 100 points, cell 0, 1, 2 becomes
        // 100, 101, 102.
        const vtkIdType first = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < face->points->GetNumberOfPoints(); ++i)
            points->InsertNextPoint(face->points->GetPoint(i));
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (vtkIdType k = 0; k < face->polys->GetNumberOfCells(); ++k) {
            face->polys->GetCellAtId(k, npts, pts);
            // Shifted in a copy, as pts gives read-only access to the face's own cells.
            std::vector<vtkIdType> cell(pts, pts + npts);
            for (vtkIdType& id : cell)
                id += first;
            polys->InsertNextCell(npts, cell.data());
        }
    }
    if (polys->GetNumberOfCells() == 0)
        return 0.0;
    vtkNew<vtkPolyData> mesh;
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double covered = 0.0, total = 0.0;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        const gp_XYZ centre = cellCentre(region, k);
        const double area = cellArea(region, k);
        double x[3] = {centre.X(), centre.Y(), centre.Z()}, closest[3], squared = 0.0;
        vtkIdType cell = 0;
        int sub = 0;
        locator->FindClosestPoint(x, closest, cell, sub, squared);
        // Each cell counts wholly or not at all, by its centre, so coarse cells make the share
        // coarse.
        total += area;
        if (std::sqrt(squared) <= distance)
            covered += area;
    }
    // A region without area gives 0 instead of a division by zero.
    return total > 0.0 ? covered / total : 0.0;
}

// The longest side of the box along the axes, so turning a region can change it. The box takes in
// every point, also those no cell uses.
inline double largestSide(const Region* region)
{
    double bounds[6];
    region->points->GetBounds(bounds);
    return std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
}

// The region's tolerance: three root-mean-square edge tolerances at its size.
inline double regionTolerance(const Region* region)
{
    // The edge tolerance is a mean square relative to size, hence the root: 0.0001 on a region 2
    // long gives 3 * 0.01 * 2 = 0.06.
    return 3.0 * std::sqrt(edgeTolerance()) * largestSide(region);
}

class Conversion : public MainWindowTest
{
protected:
    // Clears the document and reads the program's own STEP file back: no face may be left
    // without triangles. What the reader reports fails the test, not an error box that would
    // wait for an answer.
    void readBackTessellated(const QString& path)
    {
        window->actionClear->trigger();
        resetShapeSequences();
        QString reported;
        testing::internal::CaptureStderr();
        // Kept in a variable, because a failing ASSERT_TRUE leaves the method at once and the
        // capture of stderr has to be ended first.
        const bool read = readStepFile(path, [&reported](const QString& text) { reported += text; });
        const std::string trace = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read) << reported.toStdString();
        EXPECT_EQ(reported, QString());
        EXPECT_EQ(trace.find("without triangles"), std::string::npos) << trace;
    }

    std::vector<Region*>& cadRegions() { return window->cadDoc->regions; }

    // Holds what outlasts the fitter, which is local to convertChecked. The faces are the same
    // pointers as in the document's list and are not owned here.
    struct Converted
    {
        std::vector<Region*> faces;
        std::vector<NurbsFitter::Loss> losses;
        QString lossReport;
        double area = 0.0;
    };

    // Converts the region and checks that the new CAD faces are valid and stay on its triangles.
    Converted convertChecked(Region* region)
    {
        // The fitter adds to a list that may already hold faces of earlier conversions; only those
        // from this index on belong to this run.
        const size_t existing = cadRegions().size();
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.convertRegion(region, cadRegions());
        Converted result;
        result.faces.assign(cadRegions().begin() + std::ptrdiff_t(existing), cadRegions().end());
        result.losses = fitter.losses;
        result.lossReport = fitter.lossReport();
        for (const Region* face : result.faces) {
            EXPECT_TRUE(BRepCheck_Analyzer(face->shape).IsValid()) << face->name.toStdString();
            const double own = faceArea(face->shape);
            EXPECT_GT(own, 0.0) << face->name.toStdString();
            result.area += own;
        }
        // One hundredth of the size: a disc of radius 1 has a largest side of 2, so its faces may
        // stray by less than 0.02.
        EXPECT_LT(farthestFrom(region, result.faces), 0.01 * largestSide(region)) << region->name.toStdString();
        return result;
    }

    // ... and that they cover it whole: nothing lost, their area the region's within the share.
    std::vector<Region*> expectConvertedWhole(Region* region, double areaShare)
    {
        const Converted converted = convertChecked(region);
        EXPECT_TRUE(converted.losses.empty()) << converted.lossReport.toStdString();
        // ASSERT_ macros cannot stand in a method that returns a value, so the list comes back
        // even when empty; a caller that indexes it has to assert its size.
        EXPECT_FALSE(converted.faces.empty()) << region->name.toStdString();
        // With a share of 0.03, a mesh area of 3 accepts faces from 2.91 to 3.09 in total.
        EXPECT_NEAR(converted.area, meshArea(region), areaShare * meshArea(region)) << region->name.toStdString();
        return converted.faces;
    }
};

