#include "ConversionChecks.h"
#include "GeneratedParts.h"

#include "app/MainWindowAccess.h"
#include "app/PreferencesDlg.h"
#include "fitting/Poly2Nurbs.h"
#include "regions/CadExport.h"
#include "regions/CadImport.h"
#include "regions/PolyDocWidget.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "ui_PolyDocFrame.h"
#include "regions/RegionGroup.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>

namespace {

TopoDS_Shape compoundOf(const std::vector<Region*>& faces)
{
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const Region* face : faces)
        builder.Add(compound, face->shape);
    return compound;
}

double distanceTo(const gp_Pnt& point, const TopoDS_Shape& shape)
{
    return BRepExtrema_DistShapeShape(BRepBuilderAPI_MakeVertex(point).Vertex(), shape).Value();
}

// The largest distance from the region's points (at most about 200 of them) to the shape.
double farthestRegionPoint(const Region* region, const TopoDS_Shape& all)
{
    const vtkIdType count = region->points->GetNumberOfPoints();
    const vtkIdType step = std::max<vtkIdType>(1, count / 200);
    double largest = 0.0;
    for (vtkIdType i = 0; i < count; i += step) {
        const gp_XYZ p = pointOf(region->points, i);
        largest = std::max(largest, distanceTo(gp_Pnt(p), all));
    }
    return largest;
}

// The faces sewn within the tolerance; the free edges of the result, as a compound.
TopoDS_Shape freeEdgesAfterSewing(const std::vector<Region*>& faces, double tolerance)
{
    BRepBuilderAPI_Sewing sewing(tolerance);
    for (const Region* face : faces)
        sewing.Add(face->shape);
    sewing.Perform();
    BRep_Builder builder;
    TopoDS_Compound free;
    builder.MakeCompound(free);
    for (int i = 1; i <= sewing.NbFreeEdges(); ++i)
        builder.Add(free, sewing.FreeEdge(i));
    return free;
}

// The largest distance from the free edges of the sewn faces to the region's own boundary and
// non-manifold edges: faces that meet along their common edges leave free only those.
double farthestFreeEdge(const Region* region, const std::vector<Region*>& faces, double tolerance)
{
    vtkNew<vtkPolyData> boundary;
    boundary->SetPoints(region->points);
    boundary->SetPolys(region->polys);
    boundary->BuildLinks();
    BRep_Builder builder;
    TopoDS_Compound edges;
    builder.MakeCompound(edges);
    vtkNew<vtkIdList> neighbours;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i) {
            boundary->GetCellEdgeNeighbors(k, pts[i], pts[(i + 1) % npts], neighbours);
            const gp_Pnt a(pointOf(region->points, pts[i])), b(pointOf(region->points, pts[(i + 1) % npts]));
            if (neighbours->GetNumberOfIds() != 1 && a.Distance(b) > 0.0)
                builder.Add(edges, BRepBuilderAPI_MakeEdge(a, b).Edge());
        }
    }
    double largest = 0.0;
    for (TopExp_Explorer e(freeEdgesAfterSewing(faces, tolerance), TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        for (int i = 0; i <= 4; ++i) {
            const double t = curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / 4.0;
            largest = std::max(largest, subshapeCount(edges, TopAbs_EDGE) ? distanceTo(curve.Value(t), edges) : 1e300);
        }
    }
    return largest;
}

// The cylindrical face of a cylinder as the mesher writes it: a closed band with two loops.
std::unique_ptr<Region> cylinderBand()
{
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 12.0).Shape();
    for (TopExp_Explorer faces(cylinder, TopAbs_FACE); faces.More(); faces.Next()) {
        if (BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType() == GeomAbs_Cylinder)
            return tessellated(faces.Current(), 0.02, 0.3, "band");
    }
    return nullptr;
}

// The fillet round the floor of the machined plate's pocket at one end, as an STL file holds
// it: two rounded corners and the straight stretch between, a strip turning through half a
// circle, its ends the fillet's quarter circles.
std::unique_ptr<Region> pocketEndFillet()
{
    BRep_Builder builder;
    TopoDS_Compound strip;
    builder.MakeCompound(strip);
    for (TopExp_Explorer faces(machinedPlate(), TopAbs_FACE); faces.More(); faces.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(faces.Current(), box);
        double xMin = 0.0, yMin = 0.0, zMin = 0.0, xMax = 0.0, yMax = 0.0, zMax = 0.0;
        box.Get(xMin, yMin, zMin, xMax, yMax, zMax);
        // Between the floor at z = 6 and the walls from z = 7.5 up, past x = 60.
        if (xMin > 60.0 && zMin > 5.9 && zMax < 7.6)
            builder.Add(strip, faces.Current());
    }
    return asStl(strip, 0.2, 0.5, "pocket end fillet");
}

// Half the fillet of radius 3 round the foot of the flange's body (radius 15, on the flange's
// top at z = 4), as an STL file holds it.
std::unique_ptr<Region> halfFlangeFillet()
{
    BRepPrimAPI_MakeTorus torus(gp_Ax2(gp_Pnt(0.0, 0.0, 7.0), gp::DZ()), 18.0, 3.0, M_PI, 1.5 * M_PI, M_PI);
    return asStl(torus.Face(), 0.05, 0.3, "half flange fillet");
}

// A 50 × 30 plate with a hole as the mesher writes it: long thin fans from the hole out.
std::unique_ptr<Region> plateWithHole()
{
    const TopoDS_Shape plate = BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), 0.0, 50.0, 0.0, 30.0).Face();
    const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -1), gp::DZ()), 6.0, 2.0).Shape();
    return tessellated(BRepAlgoAPI_Cut(plate, drill).Shape(), 0.02, 0.3, "plate");
}

// The region without the cells whose first point lies within the radius of (x, y).
void drillHole(Region* region, double x, double y, double radius)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        const gp_XYZ p = pointOf(region->points, pts[0]);
        if (std::hypot(p.X() - x, p.Y() - y) > radius)
            kept->InsertNextCell(npts, pts);
    }
    region->polys = kept;
    region->removeUnusedPoints();
}

// A scanned patch of a cylinder of radius 40: a regular triangulation with noise and a hole.
std::unique_ptr<Region> scannedPatch()
{
    auto patch = gridRegion(40, 30, 40.0, 30.0, [](double x, double y) {
        return std::sqrt(1600.0 - (x - 20.0) * (x - 20.0)) - 40.0 + 0.02 * noiseAt(x, y);
    });
    patch->name = "scan";
    drillHole(patch.get(), 20.0, 15.0, 5.0);
    return patch;
}

// A grid with waves of a five-hundredth of its size: just not planar.
std::unique_ptr<Region> nearlyPlanar()
{
    return named(gridRegion(20, 20, 10.0, 10.0, [](double x, double y) { return 0.02 * std::sin(x) * std::cos(y); }),
                 "nearly planar");
}

// A strip 40 long and 0.3 wide, bent along its length.
std::unique_ptr<Region> curvedSliver()
{
    return named(gridRegion(80, 1, 40.0, 0.3, [](double x, double) { return 0.5 * std::sin(x / 10.0); }), "sliver");
}

// A flat grid whose boundary has a point 1e-4 from its neighbour among long straight runs.
std::unique_ptr<Region> shortBoundaryEdge()
{
    auto grid = named(gridRegion(20, 20, 10.0, 10.0, flat), "short edge");
    grid->points->SetPoint(7, 3.0 + 1e-4, 0.0, 0.0);
    return grid;
}

// A curved grid with one triangle written twice and another written again reversed.
std::unique_ptr<Region> duplicateTriangles()
{
    auto grid = named(gridRegion(12, 12, 10.0, 10.0, [](double x, double y) { return 0.05 * (x * x + y * y); }),
                      "duplicates");
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    grid->polys->GetCellAtId(0, npts, pts);
    const std::vector<vtkIdType> first(pts, pts + npts);
    grid->polys->GetCellAtId(30, npts, pts);
    const std::vector<vtkIdType> reversed(std::make_reverse_iterator(pts + npts), std::make_reverse_iterator(pts));
    grid->polys->InsertNextCell(3, first.data());
    grid->polys->InsertNextCell(3, reversed.data());
    return grid;
}

// A curved grid with triangles of no area, as damaged STL files have them: one on three points
// of a row, one with a point twice, one on a point thrice.
std::unique_ptr<Region> zeroAreaTriangles()
{
    auto grid = named(gridRegion(12, 12, 10.0, 10.0, [](double x, double y) { return 0.05 * (x * x + y * y); }),
                      "zero area");
    const vtkIdType empty[3][3] = {{0, 0, 1}, {3, 3, 3}, {20, 21, 20}};
    const gp_XYZ middle = 0.5 * (pointOf(grid->points, 40) + pointOf(grid->points, 41));
    const vtkIdType line = grid->points->InsertNextPoint(middle.X(), middle.Y(), middle.Z());
    const vtkIdType onRow[3] = {40, line, 41};
    for (const auto& cell : empty)
        grid->polys->InsertNextCell(3, cell);
    grid->polys->InsertNextCell(3, onRow);
    return grid;
}

// A curved grid whose every other triangle is written the other way round.
std::unique_ptr<Region> mixedOrientation()
{
    auto grid = named(gridRegion(12, 12, 10.0, 10.0, [](double x, double y) { return 0.05 * (x * x - y * y); }),
                      "mixed orientation");
    auto flipped = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < grid->polys->GetNumberOfCells(); ++k) {
        grid->polys->GetCellAtId(k, npts, pts);
        const vtkIdType cell[3] = {pts[0], pts[k % 2 ? 2 : 1], pts[k % 2 ? 1 : 2]};
        flipped->InsertNextCell(3, cell);
    }
    grid->polys = flipped;
    return grid;
}

// A curved grid with a fin: a third triangle on one of its inner edges, standing up.
std::unique_ptr<Region> finOnAnInnerEdge()
{
    auto grid = named(gridRegion(12, 12, 10.0, 10.0, [](double x, double y) { return 0.05 * (x * x + y * y); }),
                      "fin");
    // The diagonal of the quad at (6, 6) runs from point (6, 6) to point (7, 7).
    const vtkIdType a = 6 * 13 + 6, b = 7 * 13 + 7;
    const gp_XYZ mid = 0.5 * (pointOf(grid->points, a) + pointOf(grid->points, b));
    const vtkIdType top = grid->points->InsertNextPoint(mid.X(), mid.Y(), mid.Z() + 0.8);
    const vtkIdType fin[3] = {a, b, top};
    grid->polys->InsertNextCell(3, fin);
    return grid;
}

// A scanned wavy panel, 60 × 40 with waves of 4, whose heights carry noise of a four-hundredth
// of its length at most: under the standard tolerance, but above what it allows a piece half the
// panel's size. One face cannot follow the waves, its pieces must.
std::unique_ptr<Region> noisyScan()
{
    return named(gridRegion(48, 32, 60.0, 40.0,
                            [](double x, double y) {
                                return 4.0 * std::sin(x / 2.5) * std::cos(y / 5.0) + 0.15 * noiseAt(x, y);
                            }),
                 "noisy scan");
}

// A disc with waves of a tenth of its size, finer than one face follows.
std::unique_ptr<Region> wavyRegion()
{
    return named(ringRegion(96, 16, 0.0, 1.0, [](double x, double y) { return 0.1 * std::sin(6.0 * x) * std::cos(6.0 * y); }),
                 "waves");
}

} // namespace

class PartConversion : public Conversion
{
protected:
    // Converts the region whole into sound faces: valid, closed and oriented wires (the
    // analyser's checks), on the region's points within the tolerance, meeting each other
    // along their common edges.
    std::vector<Region*> expectSoundFaces(Region* region, double tolerance, double areaShare = 0.03)
    {
        const std::vector<Region*> faces = expectConvertedWhole(region, areaShare);
        const std::string name = region->name.toStdString();
        EXPECT_LT(farthestRegionPoint(region, compoundOf(faces)), tolerance) << name;
        EXPECT_LT(farthestFreeEdge(region, faces, tolerance), tolerance) << name;
        return faces;
    }

    // Converts the region into at least one and at most mostFaces faces that cover 99 % of its
    // area, with nothing reported lost; returns the faces.
    std::vector<Region*> expectFewFacesCovering(Region* region, size_t mostFaces, const char* feature)
    {
        region->buildRegionActor();
        const Converted converted = convertChecked(region);
        EXPECT_GE(converted.faces.size(), 1u) << feature;
        EXPECT_LE(converted.faces.size(), mostFaces) << feature;
        EXPECT_GE(coveredShare(region, converted.faces, regionTolerance(region)), 0.99) << feature;
        EXPECT_TRUE(converted.losses.empty()) << feature << ": " << converted.lossReport.toStdString();
        return converted.faces;
    }

    void clearCadDock()
    {
        for (Region* face : cadRegions())
            delete face;
        cadRegions().clear();
    }
};

TEST_F(PartConversion, RegionsAsProgramsWriteThemGiveSoundFaces)
{
    const struct {
        std::function<std::unique_ptr<Region>()> make;
        // A sliver's area is all boundary: its share of the area within the tolerance is larger.
        double areaShare;
    } cases[] = {
        {cylinderBand, 0.03},
        {plateWithHole, 0.03},
        {scannedPatch, 0.03},
        {nearlyPlanar, 0.03},
        {shortBoundaryEdge, 0.03},
        {curvedSliver, 0.05},
        {duplicateTriangles, 0.03},
        {zeroAreaTriangles, 0.03},
        {mixedOrientation, 0.03},
        {finOnAnInnerEdge, 0.03},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Region> region = c.make();
        region->buildRegionActor();
        expectSoundFaces(region.get(), regionTolerance(region.get()), c.areaShare);
    }
}

TEST_F(PartConversion, CadPartSplitAtItsEdgesBecomesFacesThatCloseAndComeBackFromEveryWriter)
{
    // As a CAD program exports it: long thin triangles on the planes, fans round the boss.
    const std::unique_ptr<Region> part = tessellated(bossedBlock(), 0.05, 0.3, "part");
    part->buildRegionActor();
    RegionGroup regions;
    part->splitRegionByFeatureAngle(&regions, 0, dihedralAngle());
    // Bottom, top with the boss's hole, the walls with their fillets, the boss's side and top.
    ASSERT_EQ(regions.regions.size(), 5u);
    double area = 0.0;
    for (Region* region : regions.regions) {
        for (const Region* face : expectSoundFaces(region, regionTolerance(region)))
            area += faceArea(face->shape);
    }
    const std::vector<Region*> faces = cadRegions();
    // The faces of all regions close the part again.
    EXPECT_EQ(subshapeCount(freeEdgesAfterSewing(faces, regionTolerance(part.get())), TopAbs_EDGE), 0);

    QTemporaryDir folder;
    const struct {
        const char* file;
        bool (*write)(const QString&);
        bool (*read)(const QString&);
    } formats[] = {{"part.step", writeStepFile, readStepFile},
                   {"part.igs", writeIgesFile, readIgesFile},
                   {"part.brep", writeBrepFile, readBrepFile}};
    for (const auto& format : formats) {
        const QString path = folder.filePath(format.file);
        resetShapeSequences();
        ASSERT_TRUE(format.write(path)) << format.file;
        window->actionClear->trigger();
        resetShapeSequences();
        ASSERT_TRUE(format.read(path)) << format.file;
        int read = 0;
        double readArea = 0.0;
        std::vector<TopoDS_Shape> shapes;
        for (const RegionGroup* group : window->cadDoc->groups)
            shapes.push_back(group->shape);
        for (const Region* region : cadRegions())
            shapes.push_back(region->shape);
        for (const TopoDS_Shape& shape : shapes) {
            EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << format.file;
            read += subshapeCount(shape, TopAbs_FACE);
            readArea += faceArea(shape);
        }
        EXPECT_EQ(read, int(faces.size())) << format.file;
        EXPECT_NEAR(readArea, area, 1e-3 * area) << format.file;
        // The next writer writes the faces read back.
    }
}

TEST_F(PartConversion, ConvertedFacesAreRebuiltSoundFromTheirSamples)
{
    // What the writers do with a face a volume may have moved: a new face from its samples.
    std::vector<std::unique_ptr<Region>> regions;
    regions.push_back(plateWithHole());
    regions.push_back(cylinderBand());
    regions.push_back(scannedPatch());
    for (const auto& region : regions) {
        for (Region* face : expectSoundFaces(region.get(), regionTolerance(region.get()))) {
            QStringList warnings;
            const TopoDS_Shape rebuilt = poly2Nurbs(face, [&](const QString& text) { warnings << text; });
            const std::string name = face->name.toStdString();
            EXPECT_TRUE(warnings.isEmpty()) << name << ": " << warnings.join("; ").toStdString();
            ASSERT_FALSE(rebuilt.IsNull()) << name;
            EXPECT_TRUE(BRepCheck_Analyzer(rebuilt).IsValid()) << name;
            EXPECT_NEAR(faceArea(rebuilt), faceArea(face->shape), 0.01 * faceArea(face->shape)) << name;
            EXPECT_LT(farthestRegionPoint(face, rebuilt), regionTolerance(region.get())) << name;
        }
    }
}

TEST_F(PartConversion, EveryWayOfTheDividingDialogGivesRegionsThatConvertIntoAClosedPart)
{
    const struct {
        const char* way;
        QPushButton* Ui::UserDefinedRegionsDialog::*button;
    } ways[] = {{"sharp edges", &Ui::UserDefinedRegionsDialog::sharpEdgesButton},
                {"curvature", &Ui::UserDefinedRegionsDialog::curvatureButton},
                {"surface angle", &Ui::UserDefinedRegionsDialog::surfaceAngleButton}};
    PolyDocWidget* doc = window->polyDoc;
    auto* dialog = new UserDefinedRegionsDlg(doc);
    doc->userDefinedRegionsDlg = dialog;
    for (const auto& way : ways) {
        window->actionClear->trigger();
        std::unique_ptr<Region> part = tessellated(bossedBlock(), 0.05, 0.3, "part");
        part->buildRegionActor();
        const double tolerance = regionTolerance(part.get());
        doc->regions = {part.release()};
        doc->rebuildTree();
        doc->ui->regionTreeWidget->topLevelItem(0)->setSelected(true);
        dialog->startDividing();
        dialog->show();
        QTest::mouseClick(dialog->ui.*way.button, Qt::LeftButton);
        ASSERT_GT(doc->regions.size(), 1u) << way.way;
        for (Region* region : doc->regions) {
            SCOPED_TRACE(way.way);
            expectSoundFaces(region, regionTolerance(region));
        }
        EXPECT_EQ(subshapeCount(freeEdgesAfterSewing(cadRegions(), tolerance), TopAbs_EDGE), 0) << way.way;
        dialog->close();
    }
}

TEST_F(PartConversion, FeaturesOfRealPartsBecomeFewFacesCoveringTheirRegions)
{
    const struct {
        const char* feature;
        std::function<std::unique_ptr<Region>()> make;
        size_t mostFaces;
        // The preferences' edge tolerance, when not the standard one.
        const char* edgeTolerance = nullptr;
    } cases[] = {
        // Cylindrical walls of 72 triangles, two rims of 36 points, a tall one and a short wide
        // one whose halves have only their rims as targets: one or two faces each.
        {"tall wall", [] { return cylinderWall(36, 5.0, 12.0); }, 2},
        {"short wall", [] { return cylinderWall(36, 20.0, 2.0); }, 2},
        // Fillets turning through half a circle along their length: one face each.
        {"pocket's end fillet", pocketEndFillet, 1},
        {"half a flange's fillet", halfFlangeFillet, 1},
        // Specks of a scan that no surface fits: at most a face per triangle.
        {"folded speck", foldRegion, 2},
        {"crumpled speck", crumpledSpeck, 6},
        // A flat gear face of 552 triangles round its bore.
        {"flat gear", [] { return flatGear(23, 3, 2); }, 1},
        // A wavy region that needs cutting.
        {"waves", wavyRegion, 1000},
        // A dish whose noise of 0.8 % of its size makes its triangles 8 % larger than the
        // surface under them, at a tolerance above the noise.
        {"noisy dish", [] { return noisyDish(0.5, 60); }, 1000, "0.0004"},
    };
    const QString standardTolerance = window->preferences->edgeToleranceEdit->text();
    for (const auto& c : cases) {
        window->preferences->edgeToleranceEdit->setText(c.edgeTolerance ? c.edgeTolerance : standardTolerance);
        expectFewFacesCovering(c.make().get(), c.mostFaces, c.feature);
        clearCadDock();
    }
}

TEST_F(PartConversion, RoundedBandsBecomeTwoFacesWhereverTheirRimsBegin)
{
    // The wall and the bevel of a rounded box as a CAD program exports it, their cells listed
    // from two other places round the band, so that their rims begin there (most cells lie in
    // the corners).
    const std::unique_ptr<Region> box = asStl(roundedBox(), 0.2, 0.5, "box");
    box->buildRegionActor();
    RegionGroup split;
    box->splitRegionByFeatureAngle(&split, 0, dihedralAngle());
    int bands = 0;
    for (Region* region : split.regions) {
        gp_Pnt origin;
        gp_Dir normal;
        if (!NurbsFitter::bandCut(region, origin, normal))
            continue;
        ++bands;
        const vtkIdType cells = region->polys->GetNumberOfCells();
        for (const vtkIdType start : {cells / 3, 2 * cells / 3}) {
            auto band = emptyRegion("band");
            band->points->DeepCopy(region->points);
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            for (vtkIdType k = 0; k < cells; ++k) {
                region->polys->GetCellAtId((start + k) % cells, npts, pts);
                band->polys->InsertNextCell(npts, pts);
            }
            const std::string feature = region->name.toStdString() + " from cell " + std::to_string(start);
            expectFewFacesCovering(band.get(), 2, feature.c_str());
            clearCadDock();
        }
    }
    EXPECT_EQ(bands, 2);
}

TEST_F(PartConversion, ScansAreCutIntoFewPiecesHeldToTheirRegionsTolerance)
{
    // A closed organic scan with ears and legs, and a noisy scanned panel: each cut into a few
    // pieces that carry one face each. A piece held to its own size's tolerance would fail
    // again and again as the cuts make it smaller, down to the depth bound.
    const struct {
        const char* feature;
        std::function<std::unique_ptr<Region>()> make;
    } cases[] = {{"lobed blob", [] { return lobedBlob(4, 0.1, 0.0); }}, {"noisy scan", noisyScan}};
    for (const auto& c : cases) {
        const std::unique_ptr<Region> region = c.make();
        const std::vector<Region*> faces = expectFewFacesCovering(region.get(), 10, c.feature);
        // The pieces' faces meet along the cuts: only the region's own boundary stays free (the
        // closed blob's none).
        const double tolerance = regionTolerance(region.get());
        EXPECT_LT(farthestFreeEdge(region.get(), faces, tolerance), tolerance) << c.feature;
        clearCadDock();
    }
}

TEST_F(PartConversion, ConvertedFacesOfEveryKindGetTrianglesWhenTheirStepIsReadBack)
{
    // A closed band (a face with a seam), a plate with a hole, a bent sliver and a face with a
    // boundary edge far shorter than the rest: each read back from the program's own STEP is
    // tessellated, and so drawn.
    std::vector<std::unique_ptr<Region>> regions;
    regions.push_back(cylinderBand());
    regions.push_back(plateWithHole());
    regions.push_back(curvedSliver());
    regions.push_back(shortBoundaryEdge());
    for (const auto& region : regions) {
        region->buildRegionActor();
        EXPECT_FALSE(convertChecked(region.get()).faces.empty()) << region->name.toStdString();
    }
    const size_t faces = cadRegions().size();
    QTemporaryDir folder;
    const QString path = folder.filePath("faces.step");
    resetShapeSequences();
    ASSERT_TRUE(writeStepFile(path));
    readBackTessellated(path);
    ASSERT_EQ(cadRegions().size(), faces);
    for (const Region* face : cadRegions()) {
        EXPECT_TRUE(face->actor) << face->name.toStdString();
        EXPECT_GT(face->polys ? face->polys->GetNumberOfCells() : 0, 0) << face->name.toStdString();
    }
}
