#include "ConversionChecks.h"
#include "GearSet.h"
#include "GeneratedParts.h"

#include "platform/ThreadHandOff.h"
#include "regions/CadImport.h"
#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "support/FileCommand.h"
#include "support/ModalAnswerer.h"
#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <gp_Lin.hxx>
#include <gp_Trsf.hxx>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <vtkActor.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

// The edges that not exactly two faces of the shape share (degenerate edges left aside).
int unsharedEdges(const TopoDS_Shape& shape)
{
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int count = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        if (!BRep_Tool::Degenerated(TopoDS::Edge(faces.FindKey(i))) && faces(i).Extent() != 2)
            ++count;
    }
    return count;
}

// The volume that the closed mesh of outward triangles encloses.
double enclosedVolume(const Region& mesh)
{
    double volume = 0.0;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < mesh.polys->GetNumberOfCells(); ++k) {
        mesh.polys->GetCellAtId(k, npts, pts);
        const gp_XYZ a = pointOf(mesh.points, pts[0]);
        for (vtkIdType i = 1; i + 1 < npts; ++i)
            volume += a.Dot(pointOf(mesh.points, pts[i]).Crossed(pointOf(mesh.points, pts[i + 1]))) / 6.0;
    }
    return volume;
}

// How many of the faces the conversion named after the region: its name, then the digits of
// the cuts and the numbers of the pieces.
int facesOf(const QString& region, const std::vector<Region*>& faces)
{
    return int(std::count_if(faces.begin(), faces.end(), [&](const Region* face) {
        const QString rest = face->name.mid(region.size());
        return face->name.startsWith(region) && (rest.isEmpty() || rest[0].isDigit() || rest[0] == '_');
    }));
}

// The faces meet edge to edge, vertex to vertex: sewn at the program's tolerance, without
// cutting an edge where another face's vertex lies, they close one shell.
void expectSewnEdgeToEdge(const std::vector<Region*>& faces)
{
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_False, Standard_False);
    for (const Region* face : faces)
        sewing.Add(face->shape);
    sewing.Perform();
    EXPECT_EQ(sewing.NbFreeEdges(), 0);
    EXPECT_EQ(subshapeCount(sewing.SewedShape(), TopAbs_SHELL), 1);
}

// How closely the shape's edges and vertices join its faces: the largest tolerance of its edges
// and vertices, and the shortest of its edges over the largest tolerance at it (the edge's own or
// its vertices'), below one for an edge that lies within its vertices' reach.
struct Joins
{
    double largestTolerance = 0.0;
    double shortestOverTolerance = std::numeric_limits<double>::infinity();
};

Joins joinsOf(const TopoDS_Shape& shape)
{
    Joins joins;
    for (TopExp_Explorer vertex(shape, TopAbs_VERTEX); vertex.More(); vertex.Next()) {
        const double tolerance = BRep_Tool::Tolerance(TopoDS::Vertex(vertex.Current()));
        joins.largestTolerance = std::max(joins.largestTolerance, tolerance);
    }
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        double tolerance = BRep_Tool::Tolerance(edge);
        joins.largestTolerance = std::max(joins.largestTolerance, tolerance);
        if (BRep_Tool::Degenerated(edge))
            continue;
        for (TopExp_Explorer vertex(edge, TopAbs_VERTEX); vertex.More(); vertex.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(vertex.Current())));
        GProp_GProps properties;
        BRepGProp::LinearProperties(edge, properties);
        joins.shortestOverTolerance = std::min(joins.shortestOverTolerance, std::abs(properties.Mass()) / tolerance);
    }
    return joins;
}

// The largest side of the shape's box, its tolerances left out.
double sizeOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double xmin = 0.0, ymin = 0.0, zmin = 0.0, xmax = 0.0, ymax = 0.0, zmax = 0.0;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return std::max({xmax - xmin, ymax - ymin, zmax - zmin});
}

// The solid's edges and vertices join its faces as closely as the conversion holds faces to
// their triangles (five root-mean-square edge tolerances at the part's size), and no edge lies
// within a few tolerances of its ends: a CAD system receiving the solid can fillet and cut it.
void expectCloselyJoined(const TopoDS_Shape& solid)
{
    const Joins joins = joinsOf(solid);
    EXPECT_LE(joins.largestTolerance, 5.0 * std::sqrt(edgeTolerance()) * sizeOf(solid));
    EXPECT_GE(joins.shortestOverTolerance, 3.0);
}

// Sewn at the program's tolerance, without cutting an edge where another face's vertex lies,
// the faces of a part over the square [0, side]² close one shell whose free edges all lie on the
// square's rim, within the distance.
void expectFreeOnlyRoundTheSquare(const std::vector<Region*>& faces, double side, double within)
{
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_False, Standard_False);
    for (const Region* face : faces)
        sewing.Add(face->shape);
    sewing.Perform();
    EXPECT_EQ(subshapeCount(sewing.SewedShape(), TopAbs_SHELL), 1);
    for (int i = 1; i <= sewing.NbFreeEdges(); ++i) {
        BRepAdaptor_Curve curve(TopoDS::Edge(sewing.FreeEdge(i)));
        const gp_Pnt middle = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
        const double offRim = std::min({middle.X(), side - middle.X(), middle.Y(), side - middle.Y()});
        EXPECT_LT(std::abs(offRim), within) << "free edge at " << middle.X() << ", " << middle.Y();
    }
}

double volumeOf(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    return properties.Mass();
}

// The record holds one valid closed solid of the faces, of the part's volume.
void expectOneClosedSolid(const RegionGroup* group, int faces, double volume)
{
    EXPECT_EQ(group->name, "Solid");
    const TopoDS_Shape& shape = group->shape;
    ASSERT_EQ(shape.ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    EXPECT_EQ(subshapeCount(shape, TopAbs_SHELL), 1);
    EXPECT_EQ(unsharedEdges(shape), 0);
    EXPECT_EQ(subshapeCount(shape, TopAbs_FACE), faces);
    EXPECT_EQ(int(group->regions.size()), faces);
    EXPECT_NEAR(volumeOf(shape), volume, 0.01 * volume);
}

// The records hold one valid closed solid for each body, of its volume (the solids taken by
// volume as the bodies' volumes rise), their faces all the faces.
void expectClosedSolids(std::vector<RegionGroup*> groups, int faces, std::vector<double> volumes)
{
    ASSERT_EQ(groups.size(), volumes.size());
    std::sort(volumes.begin(), volumes.end());
    std::sort(groups.begin(), groups.end(),
              [](const RegionGroup* a, const RegionGroup* b) { return volumeOf(a->shape) < volumeOf(b->shape); });
    int solidFaces = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const int own = subshapeCount(groups[i]->shape, TopAbs_FACE);
        expectOneClosedSolid(groups[i], own, volumes[i]);
        solidFaces += own;
    }
    EXPECT_EQ(solidFaces, faces);
}

// The cells of the grid whose centres the test takes, as a region of their own points.
std::unique_ptr<Region> cellsOf(const Region& grid, const char* name, const std::function<bool(double, double)>& take)
{
    auto region = emptyRegion(name);
    region->points->DeepCopy(grid.points);
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < grid.polys->GetNumberOfCells(); ++k) {
        grid.polys->GetCellAtId(k, npts, pts);
        gp_XYZ centre(0.0, 0.0, 0.0);
        for (vtkIdType i = 0; i < npts; ++i)
            centre += pointOf(grid.points, pts[i]) / double(npts);
        if (take(centre.X(), centre.Y()))
            region->polys->InsertNextCell(npts, pts);
    }
    region->removeUnusedPoints();
    region->buildRegionActor();
    return region;
}

double dish(double x, double y)
{
    return 0.02 * ((x - 10.0) * (x - 10.0) + (y - 10.0) * (y - 10.0));
}

// How an STL file places a part: written in another unit (0.001 for millimetres written in
// metres), and moved that far from the origin in that unit.
struct Placement
{
    double scale = 1.0;
    double away = 0.0;

    gp_Trsf transformation() const
    {
        gp_Trsf scaled;
        scaled.SetScale(gp::Origin(), scale);
        gp_Trsf moved;
        moved.SetTranslation(gp_Vec(away, 0.6 * away, 0.3 * away));
        return moved * scaled;
    }
};

// A closed part, how finely a CAD program exports it, the regions its sharp edges bound, and
// where the file puts it.
struct MeshedPart
{
    const char* name;
    TopoDS_Shape (*shape)();
    double deflection;
    double angle;
    size_t regions;
    // Its closed bands of one surface between two rims, and how many faces each may become at most.
    int bands;
    int facesPerBand;
    // How many faces any region may become at most.
    int facesPerRegion;
    Placement placement;
};

void PrintTo(const MeshedPart& part, std::ostream* out)
{
    *out << part.name;
}

// Closed bodies apart in one mesh as an STL file holds them, the regions their sharp edges
// bound, and where the file puts them.
struct MeshedBodies
{
    const char* name;
    std::vector<TopoDS_Shape> (*bodies)();
    double deflection;
    double angle;
    size_t regions;
    Placement placement;
};

void PrintTo(const MeshedBodies& part, std::ostream* out)
{
    *out << part.name;
}

// The sides of the mesh's polygons that no other polygon of it has.
int openSides(const Region& mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < mesh.polys->GetNumberOfCells(); ++k) {
        mesh.polys->GetCellAtId(k, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i)
            ++uses[std::minmax(pts[i], pts[(i + 1) % npts])];
    }
    return int(std::count_if(uses.begin(), uses.end(), [](const auto& side) { return side.second == 1; }));
}

std::vector<TopoDS_Shape> coarsePinion()
{
    return {hubbedPinion()};
}

} // namespace

class StitchedPart : public Conversion
{
protected:
    // The part in the polygonal dock, split at its sharp edges by the dividing dialog.
    void splitAtSharpEdges(std::unique_ptr<Region> part)
    {
        PolyDocWidget* poly = window->polyDoc;
        part->buildRegionActor();
        poly->regions = {part.release()};
        poly->rebuildTree();
        poly->ui->regionTreeWidget->topLevelItem(0)->setSelected(true);
        poly->ui->newRegionsToolButton->click();
        QTest::mouseClick(poly->userDefinedRegionsDlg->ui.sharpEdgesButton, Qt::LeftButton);
        poly->userDefinedRegionsDlg->close();
    }

    // Converts every region of the polygonal dock, then stitches every face; the number of faces.
    int convertAndStitchAll()
    {
        convertAll();
        return stitchAll();
    }

    void convertAll()
    {
        PolyDocWidget* poly = window->polyDoc;
        poly->ui->selectAllButton->click();
        ModalAnswerer lossReport(ModalAnswerer::pressButton(QMessageBox::Ok));
        poly->ui->convert2NurbsButton->click();
        EXPECT_FALSE(lossReport.answered()) << lossReport.text.toStdString();
    }

    // Stitches every loose face; the number of faces.
    int stitchAll()
    {
        CadDocWidget* cad = window->cadDoc;
        const int faces = int(cad->regions.size());
        cad->ui->selectAllButton->click();
        cad->ui->sewButton->click();
        EXPECT_TRUE(cad->regions.empty()) << cad->regions.size() << " faces left loose";
        return faces;
    }

    // The program's own STEP of the stitched solids reads back as those solids, every face of
    // them with triangles.
    void expectStepHoldsTheSolids(int faces, const std::vector<double>& volumes)
    {
        CadDocWidget* cad = window->cadDoc;
        QTemporaryDir folder;
        const QString path = folder.filePath("part.step");
        EXPECT_EQ(runFileCommand(window->actionExportStep, path).boxText, QString());
        readBackTessellated(path);
        // One product for each solid, not a part for each face.
        EXPECT_TRUE(cad->regions.empty()) << cad->regions.size();
        expectClosedSolids(cad->groups, faces, volumes);
        for (const RegionGroup* group : cad->groups)
            for (const Region* face : group->regions)
                EXPECT_GT(face->polys ? face->polys->GetNumberOfCells() : 0, 0) << face->name.toStdString();
    }

    void expectStepHoldsTheSolid(int faces, double volume) { expectStepHoldsTheSolids(faces, {volume}); }

    // The mesh split at its sharp edges into the regions, and every region converted.
    void convertAtSharpEdges(std::unique_ptr<Region> mesh, size_t regions)
    {
        splitAtSharpEdges(std::move(mesh));
        ASSERT_EQ(window->polyDoc->regions.size(), regions);
        convertAll();
    }

    // The faces of the regions, stitched, give one closed solid for each of the volumes, closely
    // joined, which STEP holds.
    void expectStitchedIntoSolids(size_t regions, const std::vector<double>& volumes)
    {
        const int faces = stitchAll();
        ASSERT_GE(faces, int(regions));
        expectClosedSolids(window->cadDoc->groups, faces, volumes);
        for (const RegionGroup* group : window->cadDoc->groups)
            expectCloselyJoined(group->shape);
        expectStepHoldsTheSolids(faces, volumes);
    }
};

class StitchedPartCommands : public StitchedPart, public ::testing::WithParamInterface<MeshedPart>
{
protected:
    // Every region of the polygonal dock, converted, is carried by a few faces that cover it; a
    // closed band between two rims, as a bore or a boss's wall, by fewer. Stitched, they give
    // the part's solid.
    void expectCoveredAndStitched(const MeshedPart& meshed, const TopoDS_Shape& solid)
    {
        ASSERT_EQ(window->polyDoc->regions.size(), meshed.regions);
        convertAll();
        const std::vector<Region*>& faces = window->cadDoc->regions;
        int bands = 0;
        for (Region* region : window->polyDoc->regions) {
            const int regionFaces = facesOf(region->name, faces);
            EXPECT_LE(regionFaces, meshed.facesPerRegion) << region->name.toStdString();
            EXPECT_GE(coveredShare(region, faces, regionTolerance(region)), 0.99) << region->name.toStdString();
            gp_Pnt origin;
            gp_Dir normal;
            RegionGroup kindPieces;
            if (NurbsFitter::bandCut(region, origin, normal) && !NurbsFitter::surfaceKindPieces(region, kindPieces)) {
                ++bands;
                EXPECT_LE(regionFaces, meshed.facesPerBand) << region->name.toStdString();
            }
        }
        EXPECT_EQ(bands, meshed.bands);
        expectStitchedIntoSolids(meshed.regions, {volumeOf(solid) * std::pow(meshed.placement.scale, 3)});
    }
};

TEST_P(StitchedPartCommands, ConvertedAndStitchedIntoOneSolidThatStepHolds)
{
    const MeshedPart& meshed = GetParam();
    const TopoDS_Shape solid = meshed.shape();
    // As a CAD program exports it to STL: long thin triangles on the planes, fans round the
    // curves, the points in single precision.
    splitAtSharpEdges(asStl(solid, meshed.deflection, meshed.angle, "part", meshed.placement.transformation()));
    expectCoveredAndStitched(meshed, solid);
}

INSTANTIATE_TEST_SUITE_P(
    ByTheProgramsCommands, StitchedPartCommands,
    ::testing::Values(
        // Bottom, top with the boss's hole, the walls with their fillets, the boss's side and top;
        // the walls, flat between rounded corners, become two faces.
        MeshedPart{"BossedBlock", bossedBlock, 0.2, 0.5, 5, 2, 2, 2, {}},
        // Bottom, wall, bevel and top: the wall of flats and quarter cylinders and the bevel of
        // flats and quarter cones are each one closed band.
        MeshedPart{"RoundedBox", roundedBox, 0.2, 0.5, 4, 2, 2, 2, {}},
        // Bottom, top, four walls, each hole's bore, step and counterbore, and the pocket: its
        // floor, and its walls and the fillet round its floor, each a band of two faces.
        MeshedPart{"MachinedPlate", machinedPlate, 0.2, 0.5, 13, 4, 2, 5, {}},
        // The plate written in metres.
        MeshedPart{"MachinedPlateInMetres", machinedPlate, 0.2, 0.5, 13, 4, 2, 5, {1e-3, 0.0}},
        // The plate in units a hundred times smaller, some 8,000 across: where the sewing cuts an
        // edge at another face's vertex, the pieces lie off their faces by more than it measures.
        MeshedPart{"MachinedPlateInHundredths", machinedPlate, 0.2, 0.5, 13, 4, 2, 5, {100.0, 0.0}},
        // The flange's bottom, rim, top and bolt holes, the body's wall, bevel, top and bore, the
        // boss's wall, bevel, top and bore.
        MeshedPart{"SensorHousing", sensorHousing, 0.05, 0.3, 15, 11, 2, 2, {}},
        // The housing exported finely (3,794 triangles): a bore's wall is cut through its axis
        // beside the seam of its rims' curves.
        MeshedPart{"FineSensorHousing", sensorHousing, 0.009, 0.3, 15, 11, 2, 2, {}},
        // The flange's bottom and rim, its top with the fillet and the body's wall, the body's top
        // and the bore; the flange's top, the fillet and the wall, joined tangentially, become a face
        // for the top and two for each of the others.
        MeshedPart{"FilletedFlange", filletedFlange, 0.05, 0.3, 5, 2, 2, 5, {}},
        // The plate's bottom and four sides, its top with the fillet and the boss's wall, the
        // boss's top and the bore.
        MeshedPart{"FilletedBase", filletedBase, 0.05, 0.3, 8, 1, 2, 5, {}}),
    [](const ::testing::TestParamInfo<MeshedPart>& info) { return std::string(info.param.name); });

// The part as a CAD program that meshes each face on its own writes it to STL.
class FacesMeshedApartCommands : public StitchedPartCommands
{
};

TEST_P(FacesMeshedApartCommands, ReadConvertedAndStitchedIntoOneSolidThatStepHolds)
{
    const MeshedPart& meshed = GetParam();
    const TopoDS_Shape solid = meshed.shape();
    PolyDocWidget* poly = window->polyDoc;
    QTemporaryDir folder;
    const QString path = folder.filePath("part.stl");
    std::unique_ptr<Region> written
        = facesMeshedApart(solid, meshed.deflection, meshed.angle, "part", meshed.placement.transformation());
    written->buildRegionActor();
    poly->regions = {written.release()};
    poly->rebuildTree();
    ASSERT_EQ(runFileCommand(window->actionExportSTL, path).boxText, QString());
    window->actionClear->trigger();

    ASSERT_EQ(runFileCommand(window->actionImportSTL, path).boxText, QString());
    ASSERT_EQ(poly->regions.size(), 1u);
    // As the file holds it, no face shares a side with another: every rim is open.
    EXPECT_GT(openSides(*poly->regions[0]), 0);
    poly->ui->selectAllButton->click();
    poly->ui->newRegionsToolButton->click();
    QTest::mouseClick(poly->userDefinedRegionsDlg->ui.sharpEdgesButton, Qt::LeftButton);
    poly->userDefinedRegionsDlg->close();
    expectCoveredAndStitched(meshed, solid);
}

INSTANTIATE_TEST_SUITE_P(
    ByTheProgramsCommands, FacesMeshedApartCommands,
    ::testing::Values(
        // Straight rims between the walls' flats and fillets, round ones round the boss.
        MeshedPart{"BossedBlock", bossedBlock, 0.2, 0.5, 12, 1, 2, 2, {}},
        // The block in assembly coordinates, 300 mm out, where a rounding step is some 3e-5.
        MeshedPart{"BossedBlockAway", bossedBlock, 0.2, 0.5, 12, 1, 2, 2, {1.0, 300.0}},
        // The plate's top, the fillet round the boss's foot and the boss's wall, which meet
        // tangentially, meshed apart along their rims.
        MeshedPart{"FilletedBase", filletedBase, 0.05, 0.3, 10, 3, 2, 5, {}},
        // Cylinders and cones, their seams, and bores through the whole part.
        MeshedPart{"SensorHousing", sensorHousing, 0.05, 0.3, 15, 11, 2, 2, {}}),
    [](const ::testing::TestParamInfo<MeshedPart>& info) { return std::string(info.param.name); });

TEST_F(StitchedPart, SpeckAsLongAlongTwoRegionsJoinsTheLargerWhicheverComesFirst)
{
    // A floor two across, a top one across a hair above it, and the wall between them a speck of
    // two triangles narrower than the healing's reach, as long along the floor as along the top.
    auto region = [](const char* name, const std::vector<gp_XYZ>& corners,
                     const std::vector<std::array<vtkIdType, 3>>& cells) {
        auto made = emptyRegion(name);
        for (const gp_XYZ& corner : corners)
            made->points->InsertNextPoint(corner.X(), corner.Y(), corner.Z());
        for (const auto& cell : cells)
            made->polys->InsertNextCell(3, cell.data());
        made->buildRegionActor();
        return made;
    };
    constexpr double rise = 1e-3;
    const std::unique_ptr<Region> floor =
        region("floor", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
               {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
    const std::unique_ptr<Region> wall =
        region("wall", {{2, 0, 0}, {2, 0, rise}, {2, 1, rise}, {2, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    const std::unique_ptr<Region> top =
        region("top", {{2, 0, rise}, {3, 0, rise}, {3, 1, rise}, {2, 1, rise}}, {{0, 1, 2}, {0, 2, 3}});
    for (const std::vector<Region*>& order : {std::vector<Region*>{floor.get(), wall.get(), top.get()},
                                              std::vector<Region*>{top.get(), wall.get(), floor.get()}}) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        testing::internal::CaptureStderr();
        fitter.shareBorders(order);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find("speck wall joins floor"), std::string::npos) << order.front()->name.toStdString();
        std::vector<Region*> faces;
        for (Region* given : order)
            fitter.convertRegion(given, faces);
        std::vector<Region*> floorFaces;
        std::copy_if(faces.begin(), faces.end(), std::back_inserter(floorFaces),
                     [](const Region* face) { return face->name.startsWith("floor"); });
        EXPECT_GE(coveredShare(wall.get(), floorFaces, regionTolerance(wall.get())), 0.99)
            << order.front()->name.toStdString();
        for (Region* face : faces)
            delete face;
    }
}

TEST_F(StitchedPart, RegionsMeetingAtAThreeRegionCornerShareItAsAVertexAndTheirEdges)
{
    // A dish split in three: one half along a border that the other two halves meet at its middle,
    // where the half's own loop runs smoothly on.
    const std::unique_ptr<Region> grid = gridRegion(20, 20, 20.0, 20.0, dish);
    std::vector<std::unique_ptr<Region>> regions;
    regions.push_back(cellsOf(*grid, "left", [](double x, double) { return x < 10.0; }));
    regions.push_back(cellsOf(*grid, "upper", [](double x, double y) { return x > 10.0 && y > 10.0; }));
    regions.push_back(cellsOf(*grid, "lower", [](double x, double y) { return x > 10.0 && y < 10.0; }));
    std::vector<Region*> chosen;
    for (const auto& region : regions)
        chosen.push_back(region.get());

    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.shareBorders(chosen);
    for (Region* region : chosen)
        fitter.convertRegion(region, cadRegions());
    ASSERT_EQ(cadRegions().size(), 3u);
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();

    const gp_Pnt corner(10.0, 10.0, dish(10.0, 10.0));
    for (const Region* face : cadRegions()) {
        EXPECT_TRUE(BRepCheck_Analyzer(face->shape).IsValid()) << face->name.toStdString();
        double nearest = 1e300;
        for (TopExp_Explorer vertex(face->shape, TopAbs_VERTEX); vertex.More(); vertex.Next())
            nearest = std::min(nearest, BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).Distance(corner));
        EXPECT_LT(nearest, 1e-9) << face->name.toStdString();
    }

    expectFreeOnlyRoundTheSquare(cadRegions(), 20.0, 0.01);
}

TEST_F(StitchedPart, RegionCutAgainAcrossAnEarlierCutStitchesIntoOneSolidThatStepHolds)
{
    // Close ridges on one half of the top: the flat half is one face, the ridged half is cut
    // across again and again, the later cuts ending on the earlier ones.
    CadDocWidget* cad = window->cadDoc;
    std::unique_ptr<Region> slab = bumpySlab([](double x, double y) {
        return x > 20.0 ? 0.3 * std::pow(std::sin(M_PI * (x - 20.0) / 20.0), 2) * std::sin(M_PI * y / 1.875) : 0.0;
    });
    const double volume = enclosedVolume(*slab);
    splitAtSharpEdges(std::move(slab));
    const int regions = int(window->polyDoc->regions.size());
    testing::internal::CaptureStderr();
    const int faces = convertAndStitchAll();
    const std::string trace = testing::internal::GetCapturedStderr();
    // A piece of a piece of the top was cut.
    EXPECT_NE(trace.find("recursiveSubdivide\nslab12"), std::string::npos);
    EXPECT_GE(faces, regions + 3);
    ASSERT_EQ(cad->groups.size(), 1u);
    expectOneClosedSolid(cad->groups[0], faces, volume);
    expectStepHoldsTheSolid(faces, volume);
}

TEST_F(StitchedPart, StraightBordersOfAChamferedPartAsAFileStoresItStayLines)
{
    // Turned off the axes and moved away from the origin, its points in single precision as
    // STL files hold them: the borders are straight only within that rounding.
    std::unique_ptr<Region> part = chamferedBoxRegion(1.0, 0.1, 6);
    gp_Trsf placement;
    placement.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(1.0, 2.0, 3.0)), 0.5);
    placement.SetTranslationPart(gp_Vec(25.0, 35.0, 45.0));
    for (vtkIdType i = 0; i < part->points->GetNumberOfPoints(); ++i) {
        const gp_Pnt p = gp_Pnt(pointOf(part->points, i)).Transformed(placement);
        part->points->SetPoint(i, float(p.X()), float(p.Y()), float(p.Z()));
    }
    CadDocWidget* cad = window->cadDoc;
    const double volume = enclosedVolume(*part);
    splitAtSharpEdges(std::move(part));
    // Six faces, twelve chamfers, eight corners.
    ASSERT_EQ(window->polyDoc->regions.size(), 26u);
    const int faces = convertAndStitchAll();
    ASSERT_EQ(cad->groups.size(), 1u);
    expectOneClosedSolid(cad->groups[0], faces, volume);
    // Every edge straight: a quarter and the middle of it on the chord between its ends.
    int curved = 0;
    for (TopExp_Explorer edge(cad->groups[0]->shape, TopAbs_EDGE); edge.More(); edge.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edge.Current()));
        const double first = curve.FirstParameter(), last = curve.LastParameter();
        const gp_Pnt start = curve.Value(first), end = curve.Value(last);
        const gp_Lin chord(start, gp_Vec(start, end));
        for (const double share : {0.25, 0.5})
            curved += chord.Distance(curve.Value(first + share * (last - first))) > 1e-9 * start.Distance(end);
    }
    EXPECT_EQ(curved, 0);
}

class StlBodiesCommands : public StitchedPart, public ::testing::WithParamInterface<MeshedBodies>
{
};

TEST_P(StlBodiesCommands, ConvertedAndStitchedIntoOneSolidPerBodyThatStepHolds)
{
    const MeshedBodies& meshed = GetParam();
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    std::vector<double> volumes;
    const gp_Trsf placement = meshed.placement.transformation();
    for (const TopoDS_Shape& body : meshed.bodies()) {
        builder.Add(all, body);
        volumes.push_back(enclosedVolume(*asStl(body, meshed.deflection, meshed.angle, "body", placement)));
    }
    convertAtSharpEdges(asStl(all, meshed.deflection, meshed.angle, "part", placement), meshed.regions);
    expectStitchedIntoSolids(meshed.regions, volumes);
}

INSTANTIATE_TEST_SUITE_P(
    ByTheProgramsCommands, StlBodiesCommands,
    ::testing::Values(
        // Six sides and the hole's wall, a band cut across through its axis where the cut meets
        // rim points: its ends rest on the rims' curves, which lie off those points.
        MeshedBodies{"HoledPlate", holedPlate, 0.05, 0.2, 7, {}},
        // The pinion's tips, gaps (flanks and fillet), bottom, top, hub side and top, bore and its
        // two chamfers; the wheel's tips, gaps, bottom, top, four holes, bore and keyway's sides.
        MeshedBodies{"GearSet", gearSet, 0.05, 0.5, 79, {}},
        // The pinion exported coarsely: a clip across its bore's chamfer of few cells leaves two
        // points beside a cut's end, where a piece's loop steps back along the cut for no length.
        MeshedBodies{"CoarsePinion", coarsePinion, 0.2, 0.6, 31, {}},
        // The coarse pinion written in metres.
        MeshedBodies{"CoarsePinionInMetres", coarsePinion, 0.2, 0.6, 31, {1e-3, 0.0}},
        // The coarse pinion in units a hundred times smaller, some 1,500 across.
        MeshedBodies{"CoarsePinionInHundredths", coarsePinion, 0.2, 0.6, 31, {100.0, 0.0}},
        // The coarse pinion in assembly coordinates, 300 mm out: single precision rounds its points
        // to some 3e-5 there, so the clips across its bore end that far off the rims' segments.
        MeshedBodies{"CoarsePinionAway", coarsePinion, 0.2, 0.6, 31, {1.0, 300.0}},
        // The coarse pinion 5,000 mm out: single precision rounds its points to some 2.4e-4 there,
        // so the two points a clip leaves beside a cut's end lie a rounding step apart.
        MeshedBodies{"CoarsePinionFarAway", coarsePinion, 0.2, 0.6, 31, {1.0, 5000.0}}),
    [](const ::testing::TestParamInfo<MeshedBodies>& info) { return std::string(info.param.name); });

TEST_F(StitchedPart, NoisyScanBorderingSpecksIsCoveredByFewFacesThatMeet)
{
    // An organic scan with a scanner's noise and four spikes: Sharp Edges leaves one main region
    // that borders specks of three and six triangles. Held to its pieces' ever finer tolerances,
    // its noise would fail the pieces down to the depth bound and leave much of it bare.
    std::unique_ptr<Region> blob = lobedBlob(4, 0.1, 0.006);
    raiseSpikes(blob.get(), {100, 900, 1700, 2300}, 0.08);
    splitAtSharpEdges(std::move(blob));
    const std::vector<Region*> regions = window->polyDoc->regions;
    ASSERT_GT(regions.size(), 4u);
    const Region* scan = regions.front();
    for (const Region* speck : std::vector<Region*>(regions.begin() + 1, regions.end()))
        EXPECT_LE(speck->polys->GetNumberOfCells(), 7) << speck->name.toStdString();
    convertAll();
    const std::vector<Region*>& faces = window->cadDoc->regions;
    const auto scanFaces = std::count_if(faces.begin(), faces.end(), [&](const Region* face) {
        return face->name.startsWith(scan->name) && !face->name.startsWith(scan->name + "(");
    });
    EXPECT_GE(scanFaces, 1);
    EXPECT_LE(scanFaces, 10);
    const double tolerance = regionTolerance(scan);
    EXPECT_GE(coveredShare(scan, faces, tolerance), 0.99);
    expectSewnEdgeToEdge(faces);
}

TEST_F(StitchedPart, NoisyScanWithLowSpikesMeetsEdgeToEdgeWhereCutsEndBesideEachOther)
{
    // Lower spikes leave the main region cut deeper: cuts from either side end on an earlier cut
    // or a speck's border a few thousandths apart, nearer than the tolerances that healing gives
    // the vertices of the noisy pieces, which would merge them in one face only.
    std::unique_ptr<Region> blob = lobedBlob(4, 0.1, 0.006);
    raiseSpikes(blob.get(), {100, 900, 1700, 2300}, 0.04);
    splitAtSharpEdges(std::move(blob));
    const Region* scan = window->polyDoc->regions.front();
    convertAll();
    const std::vector<Region*>& faces = window->cadDoc->regions;
    EXPECT_GE(coveredShare(scan, faces, regionTolerance(scan)), 0.99);
    expectSewnEdgeToEdge(faces);
}

TEST_F(StitchedPart, NoisyScanWithSlenderEarsBorderingSpecksIsCoveredWithinItsFits)
{
    // A finer scan whose ears and legs are slender and whose noise is faint: its pieces cannot
    // follow the bends within their own ever finer tolerances, only within the region's. Held to
    // their own, they would fail down to the depth bound and spend the region's fits there.
    std::unique_ptr<Region> blob = lobedBlob(5, 0.03, 0.002);
    raiseSpikes(blob.get(), {400, 3600, 6800, 9200}, 0.08);
    splitAtSharpEdges(std::move(blob));
    const Region* scan = window->polyDoc->regions.front();
    ASSERT_GT(window->polyDoc->regions.size(), 4u);
    convertAll();
    const std::vector<Region*>& faces = window->cadDoc->regions;
    EXPECT_GE(coveredShare(scan, faces, regionTolerance(scan)), 0.99);
    expectSewnEdgeToEdge(faces);
}

TEST_F(StitchedPart, SpeckBesideACurvedRegionIsCoveredByAFacePerTriangleAtMostAlongTheEdgesTheyShare)
{
    // A dome of 8 × 8 quads and a speck of three of its triangles (a quad and half the next).
    // A scanner's noise has moved the point in the middle of the speck's long side, which now
    // turns there by 20°: a curve through the side's three points bows off the speck's small
    // triangles by more than their tolerance.
    constexpr double h = 0.125;
    auto dome = [](double x, double y) { return 0.3 * (x * x + y * y); };
    std::unique_ptr<Region> grid = gridRegion(8, 8, 1.0, 1.0, dome);
    const double kinked = 4.0 * h + h * std::tan(10.0 * M_PI / 180.0);
    grid->points->SetPoint(4 * 9 + 4, 4.0 * h, kinked, dome(4.0 * h, kinked));
    auto inSpeck = [](double x, double y) {
        return y > 3.0 * h && y < 4.0 * h && x > 3.0 * h && (x < 4.0 * h || (x < 5.0 * h && y - 3.0 * h > x - 4.0 * h));
    };
    std::unique_ptr<Region> speck = cellsOf(*grid, "speck", inSpeck);
    std::unique_ptr<Region> rest = cellsOf(*grid, "dome", [&](double x, double y) { return !inSpeck(x, y); });
    ASSERT_EQ(speck->polys->GetNumberOfCells(), 3);
    const Region* speckRegion = speck.get();
    const Region* domeRegion = rest.get();
    PolyDocWidget* poly = window->polyDoc;
    poly->regions = {rest.release(), speck.release()};
    poly->rebuildTree();
    convertAll();
    const std::vector<Region*>& faces = window->cadDoc->regions;
    std::vector<Region*> speckFaces;
    std::copy_if(faces.begin(), faces.end(), std::back_inserter(speckFaces),
                 [](const Region* face) { return face->name.startsWith("speck"); });
    EXPECT_GE(speckFaces.size(), 1u);
    EXPECT_LE(speckFaces.size(), 3u);
    EXPECT_GE(coveredShare(speckRegion, speckFaces, regionTolerance(speckRegion)), 0.999);
    EXPECT_GE(coveredShare(domeRegion, faces, regionTolerance(domeRegion)), 0.99);
    expectFreeOnlyRoundTheSquare(faces, 1.0, 1e-3);
}

TEST_F(StitchedPart, SpeckOfATentFannedRoundAPointNearItsSideIsCoveredByAFacePerTriangleThatMeetTheirNeighbours)
{
    // A dome of 8 × 8 quads, one of them a speck fanned round a point lifted off the dome near
    // one side, as a tent no one face fits: the fan's triangle on that side turns at the point
    // by only 16°, between two sides the speck shares with no other region. A curve through
    // them would bow off the triangle, and away from its neighbours' sides.
    constexpr double h = 0.125;
    auto dome = [](double x, double y) { return 0.3 * (x * x + y * y); };
    std::unique_ptr<Region> grid = gridRegion(8, 8, 1.0, 1.0, dome);
    auto inSpeck = [](double x, double y) { return x > 3.0 * h && x < 4.0 * h && y > 3.0 * h && y < 4.0 * h; };
    std::unique_ptr<Region> rest = cellsOf(*grid, "dome", [&](double x, double y) { return !inSpeck(x, y); });
    const double x = 3.5 * h, y = 3.05 * h;
    const vtkIdType top = grid->points->InsertNextPoint(x, y, dome(x, y) + 0.05 * h);
    const vtkIdType corners[4] = {3 * 9 + 3, 3 * 9 + 4, 4 * 9 + 4, 4 * 9 + 3};
    auto speck = emptyRegion("speck");
    for (int i = 0; i < 4; ++i) {
        const vtkIdType cell[3] = {corners[i], corners[(i + 1) % 4], top};
        speck->polys->InsertNextCell(3, cell);
    }
    speck->points->DeepCopy(grid->points);
    speck->removeUnusedPoints();
    speck->buildRegionActor();
    const Region* speckRegion = speck.get();
    PolyDocWidget* poly = window->polyDoc;
    poly->regions = {rest.release(), speck.release()};
    poly->rebuildTree();
    convertAll();
    const std::vector<Region*>& faces = window->cadDoc->regions;
    EXPECT_GE(coveredShare(speckRegion, faces, regionTolerance(speckRegion)), 0.999);
    expectFreeOnlyRoundTheSquare(faces, 1.0, 1e-3);
}

TEST_F(StitchedPart, SpecksSmallerThanTheHealingsReachAreCoveredAndTheirShellComesBackWholeFromStep)
{
    // A dome of 8 × 8 quads cut into a left and a right region along x = 0.5, and between them
    // two specks of one triangle each as exporters write them, where the faces of a part one
    // across are healed to 0.002: a sliver 0.003 long and 0.0001 wide, and a dot 0.0003 across.
    // A face of its own would heal away to its corners: the sliver's is refused, the dot's is
    // sewn into a face of no edges that STEP does not keep.
    constexpr double h = 0.125;
    auto dome = [](double x, double y) { return 0.3 * (x * x + y * y); };
    std::unique_ptr<Region> grid = gridRegion(8, 8, 1.0, 1.0, dome);
    struct Speck
    {
        std::unique_ptr<Region> region;
        vtkIdType a, b, c;
    };
    std::vector<Speck> specks;
    // Each speck's long side runs up the border from grid point a, its third corner off it.
    auto addSpeck = [&](const char* name, int row, double length, double width) {
        const vtkIdType a = row * 9 + 4, b = (row + 1) * 9 + 4;
        const double y = row * h;
        grid->points->SetPoint(b, 4.0 * h, y + length, dome(4.0 * h, y + length));
        const vtkIdType c
            = grid->points->InsertNextPoint(4.0 * h + width, y + 0.5 * length, dome(4.0 * h + width, y + 0.5 * length));
        specks.push_back({emptyRegion(name), a, b, c});
    };
    addSpeck("sliver", 4, 0.003, 0.0001);
    addSpeck("dot", 2, 0.0003, 0.00026);
    auto left = emptyRegion("left"), right = emptyRegion("right");
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < grid->polys->GetNumberOfCells(); ++k) {
        grid->polys->GetCellAtId(k, npts, pts);
        ASSERT_EQ(npts, 3);
        const double centreX = (pointOf(grid->points, pts[0]).X() + pointOf(grid->points, pts[1]).X()
                                + pointOf(grid->points, pts[2]).X()) / 3.0;
        // The right cell along a speck's long side turns at the speck's third corner.
        bool split = false;
        for (Speck& speck : specks) {
            for (vtkIdType i = 0; i < 3 && centreX > 0.5 && !split; ++i) {
                const vtkIdType p = pts[i], q = pts[(i + 1) % 3], x = pts[(i + 2) % 3];
                if (!((p == speck.a && q == speck.b) || (p == speck.b && q == speck.a)))
                    continue;
                const vtkIdType first[3] = {p, speck.c, x}, second[3] = {speck.c, q, x}, own[3] = {p, q, speck.c};
                right->polys->InsertNextCell(3, first);
                right->polys->InsertNextCell(3, second);
                speck.region->polys->InsertNextCell(3, own);
                split = true;
            }
        }
        if (!split)
            (centreX < 0.5 ? left : right)->polys->InsertNextCell(3, pts);
    }
    std::vector<std::unique_ptr<Region>> regions;
    regions.push_back(std::move(left));
    regions.push_back(std::move(right));
    for (Speck& speck : specks) {
        ASSERT_EQ(speck.region->polys->GetNumberOfCells(), 1);
        regions.push_back(std::move(speck.region));
    }
    std::vector<const Region*> parts;
    PolyDocWidget* poly = window->polyDoc;
    for (std::unique_ptr<Region>& region : regions) {
        region->points->DeepCopy(grid->points);
        region->removeUnusedPoints();
        region->buildRegionActor();
        parts.push_back(region.get());
        poly->regions.push_back(region.release());
    }
    poly->rebuildTree();
    convertAll();
    const std::vector<Region*> faces = cadRegions();
    // Each is covered as closely as a region of the dome's size is held to its faces.
    for (const Region* part : parts)
        EXPECT_GE(coveredShare(part, faces, regionTolerance(grid.get())), 0.99) << part->name.toStdString();
    for (const Region* face : faces)
        EXPECT_GT(face->polys ? face->polys->GetNumberOfCells() : 0, 0) << face->name.toStdString();
    expectFreeOnlyRoundTheSquare(faces, 1.0, 1e-3);

    const int stitched = stitchAll();
    CadDocWidget* cad = window->cadDoc;
    ASSERT_EQ(cad->groups.size(), 1u);
    EXPECT_EQ(subshapeCount(cad->groups[0]->shape, TopAbs_FACE), stitched);
    QTemporaryDir folder;
    const QString path = folder.filePath("dome.step");
    EXPECT_EQ(runFileCommand(window->actionExportStep, path).boxText, QString());
    readBackTessellated(path);
    ASSERT_EQ(cad->groups.size(), 1u);
    EXPECT_EQ(subshapeCount(cad->groups[0]->shape, TopAbs_FACE), stitched);
    EXPECT_EQ(int(cad->groups[0]->regions.size()), stitched);
}

// The rows of each land of a tooth's tip, from the right flank to the left.
class TipLand : public StitchedPart, public ::testing::WithParamInterface<std::vector<int>>
{
};

TEST_P(TipLand, NarrowerThanTheHealingsReachFallsOntoTheFlanksAndThePrismStitchesIntoOneSolid)
{
    // A tooth as a prism 5 high: its bottom, two flanks meeting at a tip of lands 0.002 wide
    // each, and two caps. Two lands meet in a notch 0.003 deep, each turned back towards its
    // flank: a flank's face holding its land would hold it folded onto the flank's own side.
    // A land's long sides have their corners on the flanks' sides and the flanks' corners on
    // them, so it shares no segment with a flank; its ends are the caps' rim segments.
    constexpr double height = 5.0, land = 0.002, notch = 0.003;
    const std::vector<int>& landRows = GetParam();
    const int lands = int(landRows.size());
    std::vector<gp_XY> section = {{0.0, 0.0}, {4.0, 0.0}};
    for (int k = 0; k <= lands; ++k)
        section.emplace_back(2.0 + land * (0.5 * lands - k), 3.0 - (k > 0 && k < lands ? notch : 0.0));
    const int sides = int(section.size());
    auto part = emptyRegion("tooth");
    std::map<std::array<double, 3>, vtkIdType> ids;
    auto point = [&](const gp_XY& at, double z) {
        const std::array<double, 3> key = {at.X(), at.Y(), z};
        const auto known = ids.emplace(key, part->points->GetNumberOfPoints());
        if (known.second)
            part->points->InsertNextPoint(key.data());
        return known.first->second;
    };
    // Each side of the section is a grid of its segments across by the rows up, its cells
    // facing out; the lands' rows are not the flanks'.
    auto across = [&](int side) { return side == 0 ? 4 : side == 1 || side == sides - 1 ? 2 : 1; };
    for (int side = 0; side < sides; ++side) {
        const gp_XY from = section[size_t(side)], to = section[size_t((side + 1) % sides)];
        const int rows = side >= 2 && side < sides - 1 ? landRows[size_t(side - 2)] : 3;
        for (int j = 0; j < across(side); ++j) {
            const gp_XY a = from + (to - from) * (double(j) / across(side));
            const gp_XY b = from + (to - from) * (double(j + 1) / across(side));
            for (int r = 0; r < rows; ++r) {
                const double low = height * r / rows, high = height * (r + 1) / rows;
                const vtkIdType lower[3] = {point(a, low), point(b, low), point(b, high)};
                const vtkIdType upper[3] = {point(a, low), point(b, high), point(a, high)};
                part->polys->InsertNextCell(3, lower);
                part->polys->InsertNextCell(3, upper);
            }
        }
    }
    // Each cap a fan round a point inside, over the sides' segments.
    const gp_XY inside(2.0, 1.2);
    for (const double z : {0.0, height}) {
        for (int side = 0; side < sides; ++side) {
            const gp_XY from = section[size_t(side)], to = section[size_t((side + 1) % sides)];
            for (int j = 0; j < across(side); ++j) {
                const vtkIdType a = point(from + (to - from) * (double(j) / across(side)), z);
                const vtkIdType b = point(from + (to - from) * (double(j + 1) / across(side)), z);
                const vtkIdType fan[3] = {point(inside, z), z > 0.0 ? a : b, z > 0.0 ? b : a};
                part->polys->InsertNextCell(3, fan);
            }
        }
    }
    double area = 0.0;
    for (int side = 0; side < sides; ++side)
        area += 0.5 * (section[size_t(side)] ^ section[size_t((side + 1) % sides)]);
    const double volume = enclosedVolume(*part);
    // The points are held in single precision.
    ASSERT_NEAR(volume, area * height, 1e-5);
    splitAtSharpEdges(std::move(part));
    // Bottom, flanks, lands and caps.
    ASSERT_EQ(window->polyDoc->regions.size(), size_t(5 + lands));
    const int faces = convertAndStitchAll();
    CadDocWidget* cad = window->cadDoc;
    ASSERT_EQ(cad->groups.size(), 1u);
    expectOneClosedSolid(cad->groups[0], faces, volume);
}

INSTANTIATE_TEST_SUITE_P(
    ByTheProgramsCommands, TipLand,
    ::testing::Values(
        // A land of four cells, a speck.
        std::vector<int>{2},
        // Two specks of four cells, and of six beside four.
        std::vector<int>{2, 2}, std::vector<int>{3, 2},
        // A land of ten cells beside one of four, as a gear's tip lands are written: a strip of
        // too many cells for a speck beside a speck.
        std::vector<int>{5, 2}),
    [](const ::testing::TestParamInfo<std::vector<int>>& info) {
        std::string name = "Lands";
        for (const int rows : info.param)
            name += "Of" + std::to_string(2 * rows) + "Cells";
        return name;
    });

TEST_F(StitchedPart, NoisyScannedPartIsCoveredByFewFacesAndStitchesIntoOneSolid)
{
    // A scanned block whose top is two wavy panels meeting at a ridge, its heights carrying a
    // scanner's noise: each panel borders the ridge and the walls, and needs cutting. Its pieces
    // are held as tightly as the noise allows, so they stay on the panels and meet.
    CadDocWidget* cad = window->cadDoc;
    std::unique_ptr<Region> part = bumpySlab([](double x, double y) {
        return 14.5 - 0.7 * std::abs(x - 20.0) + 0.3 * std::cos(x / 1.5) * std::cos(y / 1.2) + 0.06 * noiseAt(x, y);
    });
    const double volume = enclosedVolume(*part);
    splitAtSharpEdges(std::move(part));
    std::vector<Region*> panels;
    for (Region* region : window->polyDoc->regions) {
        if (region->polys->GetNumberOfCells() > 1000)
            panels.push_back(region);
    }
    ASSERT_EQ(panels.size(), 2u);
    const int faces = convertAndStitchAll();
    ASSERT_EQ(cad->groups.size(), 1u);
    for (const Region* panel : panels) {
        EXPECT_GE(coveredShare(panel, cad->groups[0]->regions, regionTolerance(panel)), 0.99)
            << panel->name.toStdString();
    }
    EXPECT_LE(faces, 30);
    expectOneClosedSolid(cad->groups[0], faces, volume);
}

TEST_F(StitchedPart, ScanRougherAtOneEndIsCoveredByFewFacesAndStitchesIntoOneSolid)
{
    // The scanned block with a rougher scan over its first six units: each panel is held to the
    // median noise of its points, the quiet part's, and the rough end's pieces fail at it however
    // small they are cut. Held to their panel's own tolerance there, they are covered.
    CadDocWidget* cad = window->cadDoc;
    std::unique_ptr<Region> part = bumpySlab([](double x, double y) {
        const double rough = x < 6.0 ? 0.3 * noiseAt(y + 0.5, x + 0.25) : 0.0;
        return 14.5 - 0.7 * std::abs(x - 20.0) + 0.3 * std::cos(x / 1.5) * std::cos(y / 1.2) + 0.02 * noiseAt(x, y) + rough;
    });
    const double volume = enclosedVolume(*part);
    splitAtSharpEdges(std::move(part));
    const int faces = convertAndStitchAll();
    ASSERT_EQ(cad->groups.size(), 1u);
    EXPECT_LE(faces, 30);
    expectOneClosedSolid(cad->groups[0], faces, volume);
}

TEST_F(StitchedPart, ScannedSlabsTopRimAndWallsAreCoveredAlongTheCutsBetweenThem)
{
    // The rounded slab as a scanner meshes it: Sharp Edges leaves its top, rim and walls one
    // region, cut where its surface changes kind. Curves fitted along the noisy cut round the
    // top may cut across its bends by far more than any piece's face may stray: every face
    // along it would fail.
    splitAtSharpEdges(scanned(roundedSlab(), 2.0, 0.02, "slab"));
    PolyDocWidget* poly = window->polyDoc;
    const Region* slab =
        *std::max_element(poly->regions.begin(), poly->regions.end(), [](const Region* a, const Region* b) {
            return a->polys->GetNumberOfCells() < b->polys->GetNumberOfCells();
        });
    poly->ui->selectAllButton->click();
    ModalAnswerer lossReport(ModalAnswerer::pressButton(QMessageBox::Ok));
    poly->ui->convert2NurbsButton->click();
    EXPECT_GE(coveredShare(slab, window->cadDoc->regions, regionTolerance(slab)), 0.99);
}

TEST_F(StitchedPart, ClosedBlobCutAgainAcrossEarlierCutsSewsAtTheProgramsToleranceIntoOneSolid)
{
    // One smooth closed region: cut through its middle, its pieces cut again across that cut.
    std::unique_ptr<Region> blob = lobedBlob(4, 0.1, 0.0);
    const double volume = enclosedVolume(*blob);
    splitAtSharpEdges(std::move(blob));
    ASSERT_EQ(window->polyDoc->regions.size(), 1u);
    testing::internal::CaptureStderr();
    convertAll();
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("recursiveSubdivide\nblob1\n"), std::string::npos);
    EXPECT_NE(trace.find("recursiveSubdivide\nblob2\n"), std::string::npos);
    expectSewnEdgeToEdge(cadRegions());
    const int faces = stitchAll();
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    expectOneClosedSolid(window->cadDoc->groups[0], faces, volume);
}

TEST_F(StitchedPart, ShortSideOfAFlatRegionInsideACurvedTopIsAnEdgeOfBothFacesOfTheSolid)
{
    // A slab whose top curves up round a flat middle, the middle a region of its own. A sliver
    // cell at the middle's corner turns the corner into two, a short side apart, as where a
    // small region's cells meet a large face's border: the curved top's fitted face gets edges of
    // larger tolerances than that side is long, and must keep it as the middle's face does.
    std::unique_ptr<Region> slab = bumpySlab([](double x, double y) {
        const double dx = std::max(0.0, std::abs(x - 20.0) - 5.0), dy = std::max(0.0, std::abs(y - 15.0) - 5.0);
        return 0.0005 * (dx * dx + dy * dy);
    });
    constexpr double shortSide = 1e-3;
    auto idAt = [&](double x, double y) {
        for (vtkIdType i = 0; i < slab->points->GetNumberOfPoints(); ++i) {
            const gp_XYZ p = pointOf(slab->points, i);
            if (p.X() == x && p.Y() == y && p.Z() > 1.0)
                return i;
        }
        return vtkIdType(-1);
    };
    const vtkIdType corner = idAt(15.0, 10.0), along = idAt(16.0, 10.0);
    ASSERT_GE(corner, 0);
    ASSERT_GE(along, 0);
    const vtkIdType beside = slab->points->InsertNextPoint(15.0 + shortSide, 10.0 - shortSide, 5.0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < slab->polys->GetNumberOfCells(); ++k) {
        slab->polys->GetCellAtId(k, npts, pts);
        std::vector<vtkIdType> cell(pts, pts + npts);
        const bool below = std::count(cell.begin(), cell.end(), corner) && std::count(cell.begin(), cell.end(), along)
            && cellCentre(slab.get(), k).Y() < 10.0;
        if (!below) {
            cells->InsertNextCell(npts, pts);
            continue;
        }
        // The cell below the middle's side from the corner, cut at the new point beside the
        // corner: two cells and the sliver, each turning as the cell did.
        const vtkIdType other =
            *std::find_if(cell.begin(), cell.end(), [&](vtkIdType id) { return id != corner && id != along; });
        for (const vtkIdType replaced : {corner, along, other}) {
            std::vector<vtkIdType> part = cell;
            std::replace(part.begin(), part.end(), replaced, beside);
            cells->InsertNextCell(3, part.data());
        }
    }
    slab->polys = cells;
    const double volume = enclosedVolume(*slab);
    splitAtSharpEdges(std::move(slab));
    PolyDocWidget* poly = window->polyDoc;
    const auto top = std::max_element(poly->regions.begin(), poly->regions.end(), [](const Region* a, const Region* b) {
        return a->polys->GetNumberOfCells() < b->polys->GetNumberOfCells();
    });
    auto inMiddle = [](double x, double y) { return x > 15.0 && x < 25.0 && y > 10.0 - 1e-2 && y < 20.0; };
    std::unique_ptr<Region> middle = cellsOf(**top, "middle", inMiddle);
    std::unique_ptr<Region> curved = cellsOf(**top, "top", [&](double x, double y) { return !inMiddle(x, y); });
    ASSERT_EQ(middle->polys->GetNumberOfCells(), 201);
    delete *top;
    *top = curved.release();
    poly->regions.push_back(middle.release());
    poly->rebuildTree();
    const int faces = convertAndStitchAll();
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    expectOneClosedSolid(window->cadDoc->groups[0], faces, volume);
    expectStepHoldsTheSolid(faces, volume);
}

TEST_F(StitchedPart, ACancelAsTheConversionEndsLeavesItsFacesWholeAndStitchTogetherJoinsThem)
{
    // A flat plate of four hundred square holes in a wavy frame: the frame is cut into pieces,
    // whose cuts end on the plate's rim. Split there, the plate's face would be checked and
    // meshed again, for about a second.
    constexpr int quads = 66;
    constexpr double side = 60.0, step = side / quads, frame = 3.0 * step;
    const auto inward = [](double x, double y) { return std::min({x, y, side - x, side - y}); };
    const auto inFrame = [&](double x, double y) { return inward(x, y) < frame; };
    const std::unique_ptr<Region> grid = gridRegion(quads, quads, side, side, [&](double x, double y) {
        return 0.5 * std::max(0.0, frame - inward(x, y)) * std::sin(x / 4.0) * std::cos(y / 4.0);
    });
    const auto hole = [](double x, double y) { return int(x / step) % 3 == 1 && int(y / step) % 3 == 1; };
    PolyDocWidget* poly = window->polyDoc;
    poly->regions = {cellsOf(*grid, "plate", [&](double x, double y) { return !inFrame(x, y) && !hole(x, y); }).release(),
                     cellsOf(*grid, "frame", inFrame).release()};
    vtkIdType cells = 0;
    for (const Region* region : poly->regions)
        cells += region->polys->GetNumberOfCells();
    // Converts on the pool, the Cancel given at the progress's ask of that number once every
    // region is converted (none when 0); how often it was asked so, and how long the run took
    // after the Cancel.
    CadDocWidget* cad = window->cadDoc;
    const auto convert = [&](QThreadPool& pool, int cancelAt) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.shareBorders(poly->regions);
        int asked = 0;
        auto cancelled = std::chrono::steady_clock::time_point::max();
        fitter.cellsDone = [&](vtkIdType converted) {
            if (converted < cells || ++asked != cancelAt)
                return true;
            cancelled = std::chrono::steady_clock::now();
            return false;
        };
        fitter.convertRegions(poly->regions, cad->regions, pool);
        EXPECT_EQ(fitter.cancelled, cancelAt > 0);
        EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
        return std::pair(asked, std::chrono::steady_clock::now() - cancelled);
    };
    // The calling thread does all the work when its pool's one thread is held: it asks the
    // progress before each face it splits where cuts end.
    struct HeldPool
    {
        QThreadPool pool;
        std::promise<void> release;
        ~HeldPool()
        {
            release.set_value();
            pool.waitForDone();
        }
    } held;
    held.pool.setMaxThreadCount(1);
    startOnPool(held.pool, [released = held.release.get_future().share()] { released.wait(); });
    const int asks = convert(held.pool, 0).first;
    // Once as the conversion ends, then before each face.
    EXPECT_GT(asks, int(cad->regions.size()));
    const int splitting = asks - int(cad->regions.size()) + 1;
    qDeleteAll(cad->regions);
    cad->regions.clear();
    // The Cancel comes once every region is converted, or as the faces are split.
    for (const auto& [pool, cancelAt] : {std::pair(QThreadPool::globalInstance(), 1), std::pair(&held.pool, splitting)}) {
        SCOPED_TRACE(cancelAt);
        const auto afterCancel = convert(*pool, cancelAt).second;
        // Nothing is checked or meshed again after the Cancel.
        EXPECT_LT(afterCancel, std::chrono::milliseconds(500));
        for (const Region* face : cad->regions) {
            EXPECT_TRUE(BRepCheck_Analyzer(face->shape).IsValid()) << face->name.toStdString();
            EXPECT_TRUE(face->actor) << face->name.toStdString();
        }
        // Stitched, plate and frame close one shell, free round the outline and the holes alone.
        cad->rebuildTree();
        cad->refreshActors();
        stitchAll();
        ASSERT_EQ(cad->groups.size(), 1u);
        ShapeAnalysis_FreeBounds free(cad->groups.front()->shape);
        EXPECT_EQ(subshapeCount(free.GetOpenWires(), TopAbs_WIRE), 0);
        EXPECT_EQ(subshapeCount(free.GetClosedWires(), TopAbs_WIRE), 401);
        cad->ui->selectAllButton->click();
        cad->ui->deleteButton->click();
    }
}
