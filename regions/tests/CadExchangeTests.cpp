/*
 * Drives the CAD readers, writers and shape splitter against shapes built in place with Open
 * CASCADE, then inspects the groups and regions that end up in the window's document. Shapes enter
 * through a fixture file in a temporary folder, through g_pendingShapes followed by
 * facetFacesCreateRegions(), or straight through splitShapeIntoRegions(). Solids and shells are
 * expected as groups with one region per face, while loose faces and wires are expected as regions
 * of their own. The shape sequences are shared state, so tests that write and read back reset them
 * between steps and trigger actionClear to empty the document.
 */
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/CadExport.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/tests/BSplineFaceFixture.h"
#include "regions/tests/CadFileFixtures.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ProgressCanceller.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <BRepLib.hxx>
#include <Precision.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include <pthread.h>

namespace {

// The children keep the order of the list, which the order checks rely on. They are added by
// reference to their underlying geometry and not copied, so shapes that share a part still share
// it inside the compound.
TopoDS_Compound compoundOf(std::initializer_list<TopoDS_Shape> shapes)
{
    BRep_Builder builder;
    TopoDS_Compound compound;
    // A default-constructed compound is null, and adding to it would throw, so it is made before
    // the loop.
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : shapes)
        builder.Add(compound, shape);
    return compound;
}

// Counts visits, not distinct shapes: a subshape shared by two parents is met once under each. The
// edges of a box would give 24 (6 faces of 4 edges), not 12.
int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    int n = 0;
    for (TopExp_Explorer it(shape, type); it.More(); it.Next())
        ++n;
    return n;
}

// With the default density of 1 the mass is the volume, so a 10 x 20 x 30 box gives 6000.
double volumeOf(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// With the default density of 1 the mass of the edges is their length. An edge shared by two faces
// would be counted under both, so this suits wires and single edges.
double lengthOf(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::LinearProperties(shape, props);
    return props.Mass();
}

// Measures the extent along X only, which is enough for the cubes used here. The bounding box is
// widened by the shape's tolerance, so callers compare with a margin; an empty box would make
// Get() throw.
double sizeOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return x1 - x0;
}

// Lists all groups before all loose regions, whatever their order in the file. The faces inside a
// group are not listed, so two boxes and a face give "Solid", "Solid", "Face".
QStringList recordNames(const CadDocWidget* doc)
{
    QStringList names;
    for (const RegionGroup* group : doc->groups)
        names << group->name;
    for (const Region* region : doc->regions)
        names << region->name;
    return names;
}

// While it lives, no new thread of the default kind can start: each would need a stack larger
// than the address space, as when memory runs out.
class ThreadsCannotStart
{
public:
    ThreadsCannotStart()
    {
        // The old defaults are taken before anything is changed, so that the destructor can put
        // them back.
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        // 2^50 bytes is 1 PiB, above the 128 TiB that a process can usually address on 64-bit x86,
        // so mapping the stack fails and thread creation returns an error.
        pthread_attr_setstacksize(&huge, size_t(1) << 50);
        // The default is process-wide and applies to threads started without attributes of their
        // own, which is how std::thread starts them. The call copies the values, so the local
        // attribute object can be destroyed right after it.
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotStart()
    {
        // Restores the defaults before the saved attributes are destroyed, since the call still
        // reads them. This also runs when a test leaves the scope early.
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }
    // A copy would restore the defaults a second time and destroy the same saved attributes twice.
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t saved;
};

// Overwrites the stack below its caller, as later calls do: what still points into a frame that
// has returned then points at garbage.
[[gnu::noinline]] void overwriteStack()
{
    // The volatile qualifier keeps the compiler from dropping writes that nobody reads. The array
    // covers 64 KiB of stack, and a pointer read back from it has all bits set, which is no usable
    // address.
    volatile unsigned char bytes[1 << 16];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = 0xff;
}

// Each test gets a fresh fixture object and so a fresh temporary folder, which lets tests use
// fixed file names without meeting each other's files.
class CadExchange : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The sequences are globals that outlive a single test, so leftovers from an earlier one
        // must not reach this one.
        resetShapeSequences();
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(dir.isValid());
    }
    // Only joins the folder and the name; the file need not exist, which the tests for missing
    // files and folders use.
    QString file(const char* name) const { return dir.filePath(name); }
    CadDocWidget* doc() const { return window->cadDoc; }

    // Removes the folder and what was written to it when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

// The compound holds two boxes and a separate 5 x 5 face, so both kinds of record must come out of
// one root. Two triangles are the least that can cover a rectangular face, hence the bound on the
// cell counts. The pending sequence must be empty once the import is done.
TEST_F(CadExchange, StepCompoundGivesGroupsThenLooseFacesInOrder)
{
    const TopoDS_Shape face = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 50), gp::DZ()), 0, 5, 0, 5).Face();
    writeStep(file("model.step"), {compoundOf({BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                                               BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 5, 5, 5).Shape(), face})});
    ASSERT_TRUE(readStepFile(file("model.step")));
    EXPECT_EQ(recordNames(doc()), QStringList({"Solid", "Solid", "Face"}));
    ASSERT_EQ(doc()->groups.size(), 2u);
    for (const RegionGroup* group : doc()->groups) {
        ASSERT_EQ(group->regions.size(), 6u);
        for (const Region* region : group->regions)
            EXPECT_GE(region->polys->GetNumberOfCells(), 2);
    }
    EXPECT_GE(doc()->regions[0]->polys->GetNumberOfCells(), 2);
    EXPECT_EQ(g_pendingShapes->Length(), 0);
}

// Records are tessellated ahead, many at once: those that share faces or edges (an assembly's
// instances of one part, loose faces of one sewn sheet) are still tessellated each as its own.
TEST_F(CadExchange, SharedPartsAndSheetsGetTheirTrianglesLikeTheRest)
{
    const TopoDS_Shape part = BRepPrimAPI_MakeBox(2, 2, 2).Shape();
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(10, 0, 0));
    // Moved() gives a shape with another location over the same underlying geometry, so both
    // instances refer to the same faces.
    const TopoDS_Shape instance = part.Moved(TopLoc_Location(shift));
    const TopoDS_Shape sheet = BRepPrimAPI_MakeBox(gp_Pnt(0, 10, 0), 1, 1, 1).Shape();
    std::vector<TopoDS_Shape> sheetFaces;
    for (TopExp_Explorer it(sheet, TopAbs_FACE); it.More() && sheetFaces.size() < 2; it.Next())
        sheetFaces.push_back(it.Current());
    resetShapeSequences();
    g_pendingShapes->Append(compoundOf({part, instance, BRepPrimAPI_MakeSphere(1.0).Shape(), sheetFaces[0], sheetFaces[1]}));
    EXPECT_EQ(facetFacesCreateRegions(), 0);
    EXPECT_EQ(recordNames(doc()), QStringList({"Solid", "Solid", "Solid", "Face", "Face"}));
    for (const RegionGroup* group : doc()->groups)
        for (const Region* region : group->regions)
            EXPECT_GE(region->polys->GetNumberOfCells(), 2) << group->name.toStdString();
    for (const Region* region : doc()->regions)
        EXPECT_GE(region->polys->GetNumberOfCells(), 2);
    // Checks that the second instance kept its size of 2. An extent does not show position, so the
    // shift itself is not tested here.
    EXPECT_NEAR(sizeOf(doc()->groups[1]->shape), 2.0, 1e-6);
    // The sphere's seam and poles meet in single points, without collapsed triangles.
    const Region* sphere = doc()->groups[2]->regions[0];
    // One flag per point of the sphere's mesh. A point that no triangle uses, such as a duplicate
    // left over from merging, stays false and fails the count after the loop.
    std::vector<bool> used(size_t(sphere->points->GetNumberOfPoints()), false);
    const vtkIdType* cell = nullptr;
    vtkIdType size = 0;
    // InitTraversal() rewinds the cursor kept inside the cell array, and GetNextCell() returns 0
    // at the end. The cell pointer is good only until the next step, so the ids are used at once.
    for (sphere->polys->InitTraversal(); sphere->polys->GetNextCell(size, cell);) {
        // Fatal, because the lines below read exactly three ids.
        ASSERT_EQ(size, 3);
        // A triangle that names the same point twice has no area; this is how a collapsed triangle
        // at a pole would show.
        EXPECT_TRUE(cell[0] != cell[1] && cell[1] != cell[2] && cell[2] != cell[0]);
        for (int k = 0; k < 3; ++k)
            used[size_t(cell[k])] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

// An import that fails half way (here no thread can start to mesh ahead) leaves nothing of its
// split behind: a later split, as Stitch Together makes, and a later import work as ever.
TEST_F(CadExchange, SplitAfterAnImportThatThrewWorks)
{
    g_pendingShapes->Append(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    {
        // Lives only in this block, so threads can start again for the later split and import.
        const ThreadsCannotStart noThreads;
        // std::thread reports a thread that cannot be created as std::system_error, and the import
        // is expected to let it through to its caller.
        EXPECT_THROW(facetFacesCreateRegions(), std::system_error);
    }
    resetShapeSequences();
    // Fills the stack where the failed import's frames lay, so that a pointer kept to one of its
    // locals cannot go on working by luck.
    overwriteStack();
    splitShapeIntoRegions(BRepPrimAPI_MakeBox(gp_Pnt(2, 0, 0), 1, 1, 1).Shape());
    // Exactly one group also shows that the failed import added none of its own.
    ASSERT_EQ(doc()->groups.size(), 1u);
    EXPECT_EQ(doc()->groups.back()->regions.size(), 6u);
    g_pendingShapes->Append(BRepPrimAPI_MakeBox(gp_Pnt(4, 0, 0), 1, 1, 1).Shape());
    // Repeated, because the split has since used the same stack and could have left a pointer of
    // its own.
    overwriteStack();
    EXPECT_EQ(facetFacesCreateRegions(), 0);
    ASSERT_EQ(doc()->groups.size(), 2u);
    EXPECT_EQ(doc()->groups.back()->regions.size(), 6u);
}

// The solids and shells of a compound are made in batches whose faces are built side by side:
// across batches and nested compounds the groups still come in depth-first order, each coloured
// by its place among the groups, with every face drawn.
TEST_F(CadExchange, ManySolidsKeepTheirOrderAndColoursAcrossBatches)
{
    // Holds the shapes in the depth-first order the groups must have: boxes 0 to 2, the nested box
    // 3 and shell 4, then boxes 5 to 139, 140 in all.
    std::vector<TopoDS_Shape> expected;
    const auto box = [&expected](int i) {
        expected.push_back(BRepPrimAPI_MakeBox(gp_Pnt(2.0 * i, 0, 0), 1, 1, 1).Shape());
        // Returned by value, since a later push_back() may move the vector's elements and would
        // leave a reference dangling.
        return expected.back();
    };
    BRep_Builder builder;
    TopoDS_Compound outer;
    builder.MakeCompound(outer);
    for (int i = 0; i < 3; ++i)
        builder.Add(outer, box(i));
    const TopoDS_Shape firstNested = box(3);
    // The bare shell of the box at x = 8 stands at index 4, so it is the one group expected to be
    // named "Shell". The temporary box lives until the end of the statement, and the vector keeps
    // its own handle to the shell.
    expected.push_back(TopExp_Explorer(BRepPrimAPI_MakeBox(gp_Pnt(8, 0, 0), 1, 1, 1).Shape(), TopAbs_SHELL).Current());
    builder.Add(outer, compoundOf({firstNested, expected.back()}));
    for (int i = 5; i < 140; ++i)
        builder.Add(outer, box(i));
    // A loose face after all the solids, to be drawn as a region of its own and not as a group.
    builder.Add(outer, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 50), gp::DZ()), 0, 5, 0, 5).Face());

    splitShapeIntoRegions(outer);
    ASSERT_EQ(doc()->groups.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const RegionGroup* group = doc()->groups[i];
        // IsSame() compares the underlying geometry and the location, so an equal box at the wrong
        // place in the order fails, and so would a copy.
        EXPECT_TRUE(group->shape.IsSame(expected[i]));
        EXPECT_EQ(group->name, i == 4 ? "Shell" : "Solid");
        // Fatal, because the loop below moves the face explorer once per region and must not read
        // past its sixth face.
        ASSERT_EQ(group->regions.size(), 6u);
        const float* color = MyQVTKWidget::paletteColor(int(i));
        // Walks the original faces in step with the regions, so the order of faces within a group
        // is checked as well as that of the groups.
        TopExp_Explorer face(expected[i], TopAbs_FACE);
        for (size_t k = 0; k < group->regions.size(); ++k, face.Next()) {
            const Region* region = group->regions[k];
            EXPECT_EQ(region->name, QString("surface%1").arg(k + 1));
            EXPECT_TRUE(region->shape.IsSame(face.Current()));
            EXPECT_GE(region->polys->GetNumberOfCells(), 2);
            EXPECT_TRUE(region->actor && region->edgeActor && region->gridActor);
            EXPECT_TRUE(std::equal(color, color + 3, region->color));
        }
    }
    // Loose regions are listed after the groups, so the face comes last.
    EXPECT_EQ(recordNames(doc()).last(), "Face");
}

// The file has two roots, a sphere and a compound, and the compound counts as one shape until it
// is split. The single face of the sphere and the six of the box tell which root came first.
TEST_F(CadExchange, StepRootsComeInRootOrderAndFreeEdgesBecomeWires)
{
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
    writeStep(file("roots.step"),
              {BRepPrimAPI_MakeSphere(3.0).Shape(), compoundOf({BRepPrimAPI_MakeBox(1, 1, 1).Shape(), edge})});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readStepFile(file("roots.step")));
    // Ends the capture. Only one capture of stderr can be active, so this must come before the
    // next CaptureStderr().
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("facetFacesCreateRegions() numShapes = 2"), std::string::npos) << trace;
    ASSERT_EQ(doc()->groups.size(), 2u);
    EXPECT_EQ(doc()->groups[0]->regions.size(), 1u) << "the sphere comes first";
    EXPECT_EQ(doc()->groups[1]->regions.size(), 6u);
    EXPECT_EQ(recordNames(doc()), QStringList({"Solid", "Solid", "Wire"}));
    EXPECT_NEAR(lengthOf(doc()->regions[0]->shape), 1.0, 1e-6);

    testing::internal::CaptureStderr();
    // A bare vertex is neither group nor region. It is reported with its TopAbs_ShapeEnum value,
    // where TopAbs_VERTEX is 7, and the document keeps just the wire it had.
    splitShapeIntoRegions(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unhandled shape ShapeType = 7"), std::string::npos);
    EXPECT_EQ(doc()->regions.size(), 1u);
}

// Both files are read into the same document, so the second cube is added to the first. A unit
// mistaken between millimetres and inches would show as a factor of 25.4, making 635 out of 25.
TEST_F(CadExchange, IgesAndStepCubesHaveTheSameSize)
{
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(25, 25, 25).Shape();
    writeStep(file("cube.step"), {cube});
    writeIges(file("cube.igs"), cube);
    ASSERT_TRUE(readStepFile(file("cube.step")));
    ASSERT_TRUE(readIgesFile(file("cube.igs")));
    // An IGES cube left as six loose faces would make the sum 7 instead of 2.
    ASSERT_EQ(doc()->groups.size() + doc()->regions.size(), 2u + 0u);
    EXPECT_NEAR(sizeOf(doc()->groups[0]->shape), 25.0, 1e-3);
    EXPECT_NEAR(sizeOf(doc()->groups[1]->shape), sizeOf(doc()->groups[0]->shape), 1e-3);
}

// The two unit squares lie 5 apart and share no edge, so there is nothing to join them into a
// shell and each stays a region.
TEST_F(CadExchange, IgesCompoundOfFacesGivesOneLooseFaceEach)
{
    writeIges(file("faces.igs"), compoundOf({BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face(),
                                             BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 5), gp::DZ()), 0, 1, 0, 1).Face()}));
    ASSERT_TRUE(readIgesFile(file("faces.igs")));
    EXPECT_EQ(recordNames(doc()), QStringList({"Face", "Face"}));
}

TEST_F(CadExchange, UnreadableFilesAreReportedAndAddNothing)
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    writeStep(file("good.step"), {box});
    writeIges(file("good.igs"), box);
    // Keeps the first third of a good file, so the start is well formed and the rest is missing.
    // Both files close when the lambda returns, which flushes the cut one before a reader opens
    // it.
    const auto truncate = [this](const char* from, const char* to) {
        QFile good(file(from));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        QFile cut(file(to));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 3));
    };
    truncate("good.step", "cut.step");
    truncate("good.igs", "cut.igs");
    QFile junk(file("junk.igs"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not an IGES file\n");
    // Closed explicitly, since the object lives on while the reader opens the same path and must
    // find the text on disk.
    junk.close();

    // Whatever was loaded before stays.
    doc()->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const struct {
        // The pointer type selects the reader overloads that take only a path, which report
        // through a message box; readCad() uses those that take a sink.
        bool (*reader)(const QString&);
        QString path;
    } cases[] = {{readStepFile, file("cut.step")},
                 {readIgesFile, file("cut.igs")},
                 {readIgesFile, file("junk.igs")},
                 {readBrepFile, file("missing.brep")},
                 {readStepFile, file("missing.step")}};
    for (const auto& c : cases) {
        // Set up before the reader is called, because a modal box blocks the call until something
        // answers it.
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
        EXPECT_FALSE(c.reader(c.path)) << c.path.toStdString();
        EXPECT_TRUE(answer.answered()) << c.path.toStdString();
        EXPECT_TRUE(answer.text.contains(c.path)) << answer.text.toStdString();
        EXPECT_TRUE(doc()->groups.empty());
        EXPECT_EQ(doc()->regions.size(), 1u);
        EXPECT_EQ(g_pendingShapes->Length(), 0);
    }
}

// The folder in the path is never created, so no output file can be opened. The export sequence
// must still end up empty, or the next export would start with leftover shapes.
TEST_F(CadExchange, WritersThatCannotWriteSayNo)
{
    doc()->groups.push_back(new RegionGroup(BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    const QString nowhere = file("missing-folder/out");
    EXPECT_FALSE(writeBrepFile(nowhere + ".brep"));
    EXPECT_FALSE(writeIgesFile(nowhere + ".igs"));
    EXPECT_FALSE(writeStepFile(nowhere + ".step"));
    EXPECT_EQ(g_exportShapes->Length(), 0);
}

// A solid and a loose face go out in three formats and each file is read back into a cleared
// document, where names, counts and volume must match.
TEST_F(CadExchange, WritersRoundTripSolidsFacesAndVolume)
{
    const TopoDS_Shape face = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 40), gp::DZ()), 0, 5, 0, 5).Face();
    writeStep(file("in.step"), {compoundOf({BRepPrimAPI_MakeBox(10, 20, 30).Shape(), face})});
    ASSERT_TRUE(readStepFile(file("in.step")));
    ASSERT_EQ(recordNames(doc()), QStringList({"Solid", "Face"}));

    ASSERT_TRUE(writeBrepFile(file("out.brep")));
    FixtureWriter::keep(file("out.brep"));
    TopoDS_Shape brep;
    BRep_Builder builder;
    // Reads the file with Open CASCADE directly, so the order of shapes in it is checked apart
    // from the application's own reader.
    ASSERT_TRUE(BRepTools::Read(brep, QFile::encodeName(file("out.brep")).constData(), builder));
    // Visits only the direct children of the compound, not the faces inside the solid.
    TopoDS_Iterator children(brep);
    ASSERT_TRUE(children.More());
    EXPECT_EQ(children.Value().ShapeType(), TopAbs_SOLID) << "the solid comes first";
    children.Next();
    ASSERT_TRUE(children.More());
    EXPECT_EQ(children.Value().ShapeType(), TopAbs_FACE);

    // All formats are written before the loop below first clears the document that they come from.
    ASSERT_TRUE(writeStepFile(file("out.step")));
    ASSERT_TRUE(writeIgesFile(file("out.igs")));
    EXPECT_EQ(g_exportShapes->Length(), 0);

    for (const char* name : {"out.brep", "out.step", "out.igs"}) {
        // Without this the records of one format would add to those of the next and the counts
        // would grow.
        window->actionClear->trigger();
        const QString path = file(name);
        ASSERT_TRUE(path.endsWith("brep") ? readBrepFile(path)
                    : path.endsWith("step") ? readStepFile(path)
                                            : readIgesFile(path))
            << name;
        int solids = 0;
        int faces = 0;
        double volume = 0;
        for (const RegionGroup* group : doc()->groups) {
            solids += count(group->shape, TopAbs_SOLID);
            volume += volumeOf(group->shape);
            // The box gives 6 faces here and the loose face adds 1 after the loop, which makes the
            // expected 7.
            faces += int(group->regions.size());
        }
        faces += int(doc()->regions.size());
        EXPECT_EQ(recordNames(doc()), QStringList({"Solid", "Face"})) << name;
        EXPECT_EQ(solids, 1) << name;
        EXPECT_EQ(faces, 7) << name;
        EXPECT_NEAR(volume, 6000.0, 1.0) << name;
    }
}

// The second record is made without a shape. The whole export must fail and leave no file, even
// though the box before it could be written.
TEST_F(CadExchange, StepExportRefusesShapesItCannotTransfer)
{
    doc()->groups.push_back(new RegionGroup(BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    doc()->regions.push_back(new Region);
    EXPECT_FALSE(writeStepFile(file("refused.step")));
    EXPECT_FALSE(QFile::exists(file("refused.step")));
}

namespace {

// The wires the CAD document may hold: open and closed, of one edge and of several.
struct WireCase
{
    const char* name;
    TopoDS_Wire wire;
    // The answer closedWire() must give once the wire has been through a file.
    bool closed;
};

std::vector<WireCase> wireCases()
{
    // A fitted B-spline, as the section and conversion tools make them.
    TColgp_Array1OfPnt through(1, 7);
    for (int i = 1; i <= 7; ++i)
        through(i) = gp_Pnt(i, std::sin(i), 0.3 * i);
    // The fit is an approximation within a tolerance, so the later comparison uses the measured
    // length of the wire, not a computed one.
    const Handle(Geom_BSplineCurve) spline = GeomAPI_PointsToBSpline(through).Curve();
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 5), gp::DZ()), 2.0);
    BRepBuilderAPI_MakeWire arcs(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(2, 0, 0)).Value()).Edge());
    // The half circle of radius 1 ends at (2, 0, 0), where this line starts, so the two connect.
    // The wire is pi + sqrt(5), about 5.378 long.
    arcs.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(2, 0, 0), gp_Pnt(4, 0, 1)).Edge());
    // The last argument closes the polygon, which adds the fourth edge from (0, 3, 0) back to the
    // start.
    BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(3, 0, 0), gp_Pnt(3, 3, 0), gp_Pnt(0, 3, 0), Standard_True);
    return {
        {"open, one edge", BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(spline).Edge()).Wire(), false},
        {"closed, one edge", BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire(), true},
        {"open, two edges", arcs.Wire(), false},
        {"closed, four edges", square.Wire(), true},
    };
}

// Reads the file; what the reader reports is a failure of the test, not a box that waits for it.
bool readCad(const QString& path)
{
    const ReportSink report = [&path](const QString& text) {
        ADD_FAILURE() << path.toStdString() << ": " << text.toStdString();
    };
    // Chooses by the end of the path, and whatever is neither "brep" nor "step" is read as IGES.
    // writeCad() uses the same rule, so one name picks a matching pair.
    return path.endsWith("brep")   ? readBrepFile(path, report)
           : path.endsWith("step") ? readStepFile(path, report)
                                   : readIgesFile(path, report);
}

bool writeCad(const QString& path)
{
    return path.endsWith("brep") ? writeBrepFile(path) : path.endsWith("step") ? writeStepFile(path) : writeIgesFile(path);
}

// Compares the end points by position, so a wire whose ends are two separate vertices at one place
// counts as closed too. The cast throws on any other shape type, so callers check for a wire
// first.
bool closedWire(const TopoDS_Shape& wire)
{
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Wire(wire), first, last);
    return !first.IsNull() && !last.IsNull() && BRep_Tool::Pnt(first).Distance(BRep_Tool::Pnt(last)) < 1e-6;
}

} // namespace

// Runs four wires through three formats, twelve passes, each starting from an empty document and
// empty sequences so that one result cannot leak into the next.
TEST_F(CadExchange, WiresComeBackAsWiresOfTheSameLengthFromEveryFormat)
{
    for (const WireCase& c : wireCases()) {
        for (const char* name : {"wire.brep", "wire.igs", "wire.step"}) {
            SCOPED_TRACE(std::string(c.name) + " through " + name);
            window->actionClear->trigger();
            auto* region = new Region(c.wire);
            region->name = "Wire";
            doc()->regions.push_back(region);
            resetShapeSequences();
            ASSERT_TRUE(writeCad(file(name)));
            window->actionClear->trigger();
            resetShapeSequences();
            ASSERT_TRUE(readCad(file(name)));
            ASSERT_EQ(recordNames(doc()), QStringList({"Wire"}));
            const TopoDS_Shape& read = doc()->regions[0]->shape;
            ASSERT_EQ(read.ShapeType(), TopAbs_WIRE);
            // The margin is relative, one part in ten thousand, because the wires differ in
            // length.
            EXPECT_NEAR(lengthOf(read), lengthOf(c.wire), 1e-4 * lengthOf(c.wire));
            EXPECT_EQ(count(read, TopAbs_EDGE), count(c.wire, TopAbs_EDGE));
            EXPECT_EQ(closedWire(read), c.closed);
            EXPECT_GT(doc()->regions[0]->edgePoints->GetNumberOfPoints(), 0);
        }
    }
}

// Each edge is built from points and gets its own vertices, so the edges meet by position only and
// the reader has to find the chains itself.
TEST_F(CadExchange, LooseEdgesThatChainJoinOneWire)
{
    // Two chains given out of order: three edges of an open polyline and one edge apart.
    const gp_Pnt p[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    const TopoDS_Shape apart = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 5, 0), gp_Pnt(0, 7, 0)).Edge();
    const TopoDS_Compound edges = compoundOf({BRepBuilderAPI_MakeEdge(p[2], p[3]).Edge(), apart,
                                              BRepBuilderAPI_MakeEdge(p[0], p[1]).Edge(),
                                              BRepBuilderAPI_MakeEdge(p[1], p[2]).Edge()});
    // Written with Open CASCADE directly, so that the file holds loose edges and not wires already
    // joined by the application.
    ASSERT_TRUE(BRepTools::Write(edges, QFile::encodeName(file("edges.brep")).constData()));
    ASSERT_TRUE(readBrepFile(file("edges.brep")));
    ASSERT_EQ(recordNames(doc()), QStringList({"Wire", "Wire"}));
    std::vector<double> lengths;
    for (const Region* region : doc()->regions) {
        EXPECT_EQ(region->shape.ShapeType(), TopAbs_WIRE);
        lengths.push_back(lengthOf(region->shape));
    }
    // Sorted so that the test does not depend on which chain comes first: the lone edge is 2 long
    // and the polyline 1 + 1 + 1 = 3.
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths[0], 2.0, 1e-9);
    EXPECT_NEAR(lengths[1], 3.0, 1e-9);
}

namespace {

// The unit right triangle whose corner at the origin is one vertex of tolerance 0.01 holding a
// short edge too: a piece 0.001 long of a longer open curve, as healing leaves a small edge
// whose two ends it merged.
TopoDS_Face triangleWithAnEdgeEndingWhereItBegins()
{
    TColgp_Array1OfPnt through(1, 4);
    through(1) = gp_Pnt(-0.3, -0.2, 0);
    through(2) = gp_Pnt(0, 0, 0);
    through(3) = gp_Pnt(0.3, 0.1, 0);
    through(4) = gp_Pnt(0.6, 0.5, 0);
    const Handle(Geom_BSplineCurve) curve = GeomAPI_PointsToBSpline(through, 3, 3).Curve();
    // The fitted curve need not pass exactly through the given points, so the ends of the piece
    // are found as the parameters nearest to them.
    const double first = GeomAPI_ProjectPointOnCurve(gp_Pnt(0, 0, 0), curve).LowerDistanceParameter();
    const double last = GeomAPI_ProjectPointOnCurve(gp_Pnt(0.001, 0.0004, 0), curve).LowerDistanceParameter();
    BRep_Builder builder;
    TopoDS_Vertex corner;
    // The piece is about 0.0011 long, so both its ends lie within this tolerance of 0.01 and one
    // vertex can stand for both.
    builder.MakeVertex(corner, gp_Pnt(0, 0, 0), 0.01);
    TopoDS_Edge piece;
    builder.MakeEdge(piece, curve, Precision::Confusion());
    // The same vertex is added twice, forward as the start and reversed as the end; the
    // orientation is what tells the two ends of an edge apart.
    builder.Add(piece, corner.Oriented(TopAbs_FORWARD));
    builder.Add(piece, corner.Oriented(TopAbs_REVERSED));
    // Limits the edge to the short piece. Without it the edge would run along the whole curve,
    // from x = -0.3 to 0.6.
    builder.Range(piece, first, last);
    const TopoDS_Vertex right = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0)).Vertex();
    const TopoDS_Vertex top = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 1, 0)).Vertex();
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    // The edges go round the triangle in order and are built on the same three vertices, so the
    // wire is connected by sharing and not merely by position.
    for (const TopoDS_Edge& edge : {piece, BRepBuilderAPI_MakeEdge(corner, right).Edge(),
                                    BRepBuilderAPI_MakeEdge(right, top).Edge(), BRepBuilderAPI_MakeEdge(top, corner).Edge()})
        builder.Add(wire, edge);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), wire, Standard_True).Face();
    for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next())
        BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(edge.Current()), face);
    return face;
}

double areaOf(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    return props.Mass();
}

} // namespace

// The short edge starts and ends at one vertex, so only its parameter range tells it from a closed
// loop. A format that loses the range changes the outline, which the area check would show.
TEST_F(CadExchange, AFaceWithAnEdgeEndingWhereItBeginsComesBackWholeFromEveryFormat)
{
    const TopoDS_Face face = triangleWithAnEdgeEndingWhereItBegins();
    // Checks the fixture itself first, so that a later failure points at the round trip. The legs
    // are 1 long, so the area is 1 * 1 / 2 = 0.5.
    ASSERT_TRUE(BRepCheck_Analyzer(face).IsValid());
    ASSERT_NEAR(areaOf(face), 0.5, 1e-3);
    for (const char* name : {"piece.brep", "piece.step", "piece.igs"}) {
        SCOPED_TRACE(name);
        window->actionClear->trigger();
        doc()->regions.push_back(new Region(face));
        resetShapeSequences();
        ASSERT_TRUE(writeCad(file(name)));
        window->actionClear->trigger();
        resetShapeSequences();
        ASSERT_TRUE(readCad(file(name)));
        ASSERT_EQ(doc()->regions.size(), 1u);
        const Region* read = doc()->regions[0];
        ASSERT_EQ(read->shape.ShapeType(), TopAbs_FACE);
        EXPECT_TRUE(BRepCheck_Analyzer(read->shape).IsValid());
        // Read back as the whole curve, the short edge made the face a loop of the wrong sense.
        EXPECT_NEAR(areaOf(read->shape), 0.5, 1e-3);
        ASSERT_TRUE(read->polys);
        EXPECT_GT(read->polys->GetNumberOfCells(), 0);
    }
}

// Lays 400 faces on a 20 x 20 grid with a pitch of 1.5, so the position of a face tells its index.
// Face 37, for example, belongs at x = 1.5 * 17 = 25.5 and y = 1.5 * 1 = 1.5.
TEST_F(CadExchange, ManyLooseFacesGoOutInOneTransferAndComeBackInOrder)
{
    constexpr int side = 20;
    for (int i = 0; i < side * side; ++i) {
        auto* region = new Region(bsplineFace(1.5 * (i % side), 1.5 * (i / side)));
        region->name = "Face";
        doc()->regions.push_back(region);
    }
    ASSERT_TRUE(writeStepFile(file("faces.step")));
    // A plain Open CASCADE reader is used to count the roots, which the document no longer shows
    // after an import.
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(QFile::encodeName(file("faces.step")).constData()), IFSelect_RetDone);
    EXPECT_EQ(reader.NbRootsForTransfer(), 1) << "one compound of the loose shapes";

    window->actionClear->trigger();
    resetShapeSequences();
    ASSERT_TRUE(readStepFile(file("faces.step")));
    ASSERT_EQ(doc()->regions.size(), size_t(side * side));
    // Samples 11 faces, from 0 to 370. Since 37 and 20 have no common factor, they fall in 11
    // different columns.
    for (int i = 0; i < side * side; i += 37) {
        Bnd_Box box;
        BRepBndLib::Add(doc()->regions[size_t(i)]->shape, box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        EXPECT_NEAR(x0, 1.5 * (i % side), 1e-3) << i;
        EXPECT_NEAR(y0, 1.5 * (i / side), 1e-3) << i;
        EXPECT_NE(doc()->regions[size_t(i)]->actor, nullptr);
    }
}

// Four hundred faces make the work long enough to be cancelled. A cancelled write must leave no
// file and an unchanged document, and a cancelled read must add nothing.
TEST_F(CadExchange, CancelStopsLongReadsAndWritesAndKeepsTheDocument)
{
    for (int i = 0; i < 400; ++i)
        doc()->regions.push_back(new Region(bsplineFace(1.5 * (i % 20), 1.5 * (i / 20))));
    // Written before any ProgressCanceller exists, so this export completes and gives the read
    // below a whole file to be stopped in.
    ASSERT_TRUE(writeBrepFile(file("many.brep")));
    for (const char* name : {"cancelled.step", "cancelled.igs", "cancelled.brep"}) {
        SCOPED_TRACE(name);
        // Made anew in each pass, so the modality checked below belongs to this format's progress
        // and not to an earlier one's.
        ProgressCanceller cancel;
        resetShapeSequences();
        EXPECT_FALSE(writeCad(file(name)));
        EXPECT_EQ(cancel.modality, Qt::ApplicationModal);
        EXPECT_FALSE(QFile::exists(file(name)));
        EXPECT_EQ(doc()->regions.size(), 400u);
    }
    window->actionClear->trigger();
    // A single face stands for earlier work: a count of 1 after the cancelled read shows both that
    // it survived and that none of the 400 came in.
    doc()->regions.push_back(new Region(bsplineFace(0, 0)));
    ProgressCanceller cancel;
    resetShapeSequences();
    EXPECT_FALSE(readBrepFile(file("many.brep")));
    EXPECT_EQ(cancel.modality, Qt::ApplicationModal);
    EXPECT_EQ(doc()->regions.size(), 1u) << "what was loaded before stays, nothing is added";
    EXPECT_TRUE(doc()->groups.empty());
}
