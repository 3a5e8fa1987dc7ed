#include "MeshFileFixtures.h"

#include "regions/ObjFiles.h"
#include "regions/PlyFiles.h"
#include "regions/RegionFiles.h"
#include "regions/RegionNormals.h"
#include "regions/StlFiles.h"

#include <vtkAlgorithm.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>

#include <functional>
#include <memory>

namespace {

// A closed, wavy tube: a torus of rows x segments quads split into triangles, points shared.
struct Tube
{
    Tube(int rows, int segments)
    {
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < segments; ++i) {
                const double u = 2 * M_PI * j / rows, v = 2 * M_PI * i / segments;
                const double r = 1.0 + 0.3 * std::cos(v) + 0.05 * std::sin(5 * u);
                points.push_back({float(r * std::cos(u)), float(r * std::sin(u)), float(0.3 * std::sin(v))});
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < segments; ++i) {
                const int a = j * segments + i, b = j * segments + (i + 1) % segments;
                const int c = ((j + 1) % rows) * segments + (i + 1) % segments, d = ((j + 1) % rows) * segments + i;
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
            }
    }
    std::vector<Point> points;
    std::vector<Face> triangles;
};

std::string plyOf(const Tube& tube, bool binary)
{
    std::string file = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                       " 1.0\nelement vertex " + std::to_string(tube.points.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(tube.triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Point& p : tube.points) {
        if (binary)
            for (float c : p)
                appendBytes(file, c);
        else
            file += text(p[0]) + " " + text(p[1]) + " " + text(p[2]) + "\n";
    }
    for (const Face& t : tube.triangles) {
        if (binary) {
            appendBytes(file, uint8_t(3));
            for (int id : t)
                appendBytes(file, int32_t(id));
        } else {
            file += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
        }
    }
    return file;
}

std::string objOf(const Tube& tube)
{
    std::string file = "# tube\n";
    for (const Point& p : tube.points)
        file += "v " + text(p[0]) + " " + text(p[1]) + " " + text(p[2]) + "\n";
    for (const Face& t : tube.triangles)
        file += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    return file;
}

// The faces of the data set turned round as the regions keep them, by their corners'
// coordinates, and its points sorted.
struct Shape
{
    explicit Shape(const Region* region) : faces(facesByCoordinates(region)), points(regionPoints(region))
    {
        std::sort(points.begin(), points.end());
    }
    explicit Shape(vtkPolyData* data)
    {
        Region view;
        view.points = data->GetPoints();
        view.polys = data->GetPolys();
        std::vector<Face> turned = regionFaces(&view);
        for (Face& face : turned)
            std::reverse(face.begin(), face.end());
        const std::unique_ptr<Region> region(makeTestRegion(regionPoints(&view), turned));
        faces = facesByCoordinates(region.get());
        points = regionPoints(region.get());
        std::sort(points.begin(), points.end());
    }
    std::multiset<std::vector<Point>> faces;
    std::vector<Point> points;
};

TEST(MeshReadingPath, ReadersGiveWhatVtkReadersAndTheCleaningFilterGive)
{
    FileFolder folder;
    const Tube tube(60, 40);
    using Reader = bool (*)(const QString&, std::vector<Region*>&, const ReportSink&);
    const struct { const char* name; std::string file; Reader read; std::function<vtkAlgorithm*(const char*)> vtk; }
        formats[] = {
            {"tube-binary.stl", binaryStl(tube.points, tube.triangles), readStlFile,
             [](const char* path) { auto* r = vtkSTLReader::New(); r->SetFileName(path); return r; }},
            {"tube-ascii.stl", asciiStl(tube.points, tube.triangles), readStlFile,
             [](const char* path) { auto* r = vtkSTLReader::New(); r->SetFileName(path); return r; }},
            {"tube-binary.ply", plyOf(tube, true), readPlyFile,
             [](const char* path) { auto* r = vtkPLYReader::New(); r->SetFileName(path); return r; }},
            {"tube-ascii.ply", plyOf(tube, false), readPlyFile,
             [](const char* path) { auto* r = vtkPLYReader::New(); r->SetFileName(path); return r; }},
            {"tube.obj", objOf(tube), readObjFile,
             [](const char* path) { auto* r = vtkOBJReader::New(); r->SetFileName(path); return r; }},
        };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = folder.write(format.name, format.file);
        RegionList read;
        ASSERT_TRUE(format.read(path, read.regions, showErrorBox));
        ASSERT_EQ(read.regions.size(), 1u);

        vtkSmartPointer<vtkAlgorithm> reader;
        reader.TakeReference(format.vtk(QFile::encodeName(path).constData()));
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputConnection(reader->GetOutputPort());
        clean->Update();
        const Shape ours(read.regions[0]), theirs(clean->GetOutput());
        EXPECT_EQ(ours.points.size(), tube.points.size());
        EXPECT_TRUE(ours.points == theirs.points);
        EXPECT_TRUE(ours.faces == theirs.faces);
    }
}

// A region of the points and cells (count, then point numbers, per cell) as the actor's
// cleaning filter leaves it.
Region* cleanedByTheFilter(const std::vector<float>& xyz, const std::vector<vtkIdType>& cells)
{
    auto* filtered = new Region;
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    for (size_t k = 0; k < xyz.size(); k += 3)
        coordinates->InsertNextTuple3(xyz[k], xyz[k + 1], xyz[k + 2]);
    filtered->points = vtkSmartPointer<vtkPoints>::New();
    filtered->points->SetData(coordinates);
    filtered->polys = vtkSmartPointer<vtkCellArray>::New();
    filtered->polys->ImportLegacyFormat(cells.data(), vtkIdType(cells.size()));
    filtered->buildRegionActor();
    return filtered;
}

// Copies of points, cells that collapse (repeated corners, a last corner equal to the first,
// fewer than three distinct corners), points no cell uses, a polygon that keeps a corner twice.
TEST(MeshReadingPath, OwnCleaningGivesWhatTheCleaningFilterGives)
{
    const std::vector<float> xyz = {5, 5, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.0f,
                                    2, 2, 2, 1, 1, 0, 0, 1, 0, 3, 3, 3};
    const std::vector<vtkIdType> cells = {3, 1, 2, 3,    3, 4, 3, 5,    3, 6, 2, 5,    3, 1, 1, 2,
                                          4, 1, 2, 4, 3, 4, 8, 3, 3, 8,  4, 2, 3, 5, 6,  3, 7, 7, 7,
                                          2, 1, 3,       5, 1, 2, 8, 2, 9};
    RegionList list;
    list.regions.push_back(makeRegion("ours", xyz, &cells, nullptr));
    list.regions.push_back(cleanedByTheFilter(xyz, cells));

    EXPECT_EQ(regionPoints(list.regions[0]), regionPoints(list.regions[1]));
    EXPECT_EQ(regionFaces(list.regions[0]), regionFaces(list.regions[1]));
    EXPECT_EQ(list.regions[0]->points->GetDataType(), VTK_FLOAT);
}

// A closed part's binary STL of 72,000 facets and more, some of them collapsing, and a copy of
// a point written with -0 for 0 now and then: read, it has the cleaning filter's points in the
// filter's order, and its faces, as the filter makes them of the facets' corners.
TEST(MeshReadingPath, ABinaryStlReadsAsTheCleaningFilterCleansItsCorners)
{
    constexpr int rows = 240, segments = 150;
    Tube tube(rows, segments);
    const size_t tubeFaces = tube.triangles.size();
    for (size_t t = 0; t < tubeFaces; t += 97)
        tube.triangles.push_back({tube.triangles[t][0], tube.triangles[t][0], tube.triangles[t][1]});
    // The points of the first segment lie at height 0.
    for (int j = 0; j < rows; j += 2) {
        Point twin = tube.points[size_t(j * segments)];
        twin[2] = -0.0f;
        tube.points.push_back(twin);
        tube.triangles.push_back({int(tube.points.size()) - 1, j * segments + 1, ((j + 1) % rows) * segments + 1});
    }
    FileFolder folder;
    RegionList list;
    ASSERT_TRUE(readStlFile(folder.write("part.stl", binaryStl(tube.points, tube.triangles)), list.regions));
    ASSERT_EQ(list.regions.size(), 1u);

    // Each facet's own corners, in the region's turn.
    std::vector<float> corners;
    std::vector<vtkIdType> cells;
    for (const Face& facet : tube.triangles) {
        cells.insert(cells.end(), {3, vtkIdType(corners.size() / 3), vtkIdType(corners.size() / 3 + 1),
                                   vtkIdType(corners.size() / 3 + 2)});
        for (const int corner : {facet[0], facet[2], facet[1]})
            corners.insert(corners.end(), tube.points[size_t(corner)].begin(), tube.points[size_t(corner)].end());
    }
    list.regions.push_back(cleanedByTheFilter(corners, cells));
    EXPECT_EQ(regionPoints(list.regions[0]), regionPoints(list.regions[1]));
    EXPECT_EQ(regionFaces(list.regions[0]), regionFaces(list.regions[1]));
    EXPECT_EQ(list.regions[0]->points->GetNumberOfPoints(), vtkIdType(rows * segments));
}

// The surfaces the normals are compared on: a cube of sharp edges, the tube with some of its
// triangles turned the other way, a fin standing on it (an edge of three triangles), a bow tie
// (two fans meeting at one point) and quads and a pentagon.
std::vector<vtkSmartPointer<vtkPolyData>> normalsCases()
{
    auto make = [](const std::vector<Point>& points, const std::vector<Face>& faces) {
        auto data = vtkSmartPointer<vtkPolyData>::New();
        std::unique_ptr<Region> region(makeTestRegion(points, faces));
        data->SetPoints(region->points);
        data->SetPolys(region->polys);
        return data;
    };
    std::vector<vtkSmartPointer<vtkPolyData>> cases;
    cases.push_back(make(cubeCorners(), cubeTriangles()));
    Tube tube(30, 20);
    for (size_t t = 0; t < tube.triangles.size(); t += 7)
        std::swap(tube.triangles[t][1], tube.triangles[t][2]);
    tube.points.push_back({0.0f, 0.0f, 2.0f});
    tube.triangles.push_back({0, 1, int(tube.points.size()) - 1});
    cases.push_back(make(tube.points, tube.triangles));
    cases.push_back(make({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{-1, 0, 0.2f}}, {{-1, -1, 0}}, {{0, 1, 0}}},
                         {{0, 1, 2}, {0, 3, 4}, {0, 2, 5}}));
    cases.push_back(make(cubeCorners(), cubeQuads()));
    cases.push_back(make({{{0, 0, 0}}, {{2, 0, 0}}, {{3, 1, 0}}, {{1, 2, 0.5f}}, {{-1, 1, 0}}, {{1, -1, -1}}},
                         {{0, 1, 2, 3, 4}, {1, 0, 5}}));
    // Large enough for the filter to share its passes among threads: a smooth tube, the same with
    // some triangles turned, and a three-sided one whose every point lies on sharp edges.
    Tube large(200, 60);
    cases.push_back(make(large.points, large.triangles));
    for (size_t t = 0; t < large.triangles.size(); t += 11)
        std::swap(large.triangles[t][1], large.triangles[t][2]);
    cases.push_back(make(large.points, large.triangles));
    const Tube prism(4000, 3);
    cases.push_back(make(prism.points, prism.triangles));
    return cases;
}

// The readers keep 32-bit cells, other code 64-bit ones: both are compared.
TEST(RegionNormalsFilter, GivesWhatTheFlippedVtkNormalsFilterGives)
{
    std::vector<vtkSmartPointer<vtkPolyData>> inputs = normalsCases();
    for (const auto& narrow : normalsCases()) {
        narrow->GetPolys()->ConvertTo32BitStorage();
        inputs.push_back(narrow);
    }
    for (const auto& input : inputs) {
        SCOPED_TRACE(input->GetPolys()->IsStorage64Bit() ? "64-bit cells" : "32-bit cells");
        vtkNew<vtkPolyDataNormals> reference;
        reference->SetInputData(input);
        reference->FlipNormalsOn();
        reference->Update();
        vtkNew<RegionNormals> ours;
        ours->SetInputData(input);
        ours->Update();
        vtkPolyData* a = ours->GetOutput();
        vtkPolyData* b = reference->GetOutput();
        ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
        ASSERT_EQ(a->GetNumberOfPolys(), b->GetNumberOfPolys());
        Region viewA, viewB;
        viewA.points = a->GetPoints();
        viewA.polys = a->GetPolys();
        viewB.points = b->GetPoints();
        viewB.polys = b->GetPolys();
        EXPECT_EQ(regionPoints(&viewA), regionPoints(&viewB));
        EXPECT_EQ(regionFaces(&viewA), regionFaces(&viewB));
        vtkDataArray* na = a->GetPointData()->GetNormals();
        vtkDataArray* nb = b->GetPointData()->GetNormals();
        ASSERT_TRUE(na && nb);
        double largest = 0;
        for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i)
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(na->GetComponent(i, k) - nb->GetComponent(i, k)));
        EXPECT_LT(largest, 1e-5);
    }
}

TEST(RegionNormalsFilter, FollowsItsInputWhenThePointsMove)
{
    const vtkSmartPointer<vtkPolyData> cube = normalsCases()[0];
    vtkNew<RegionNormals> normals;
    normals->SetInputData(cube);
    normals->Update();
    const double before = normals->GetOutput()->GetPoint(0)[2];
    cube->GetPoints()->SetPoint(0, 1.5, -2.25, -4.0);
    cube->GetPoints()->Modified();
    normals->Update();
    EXPECT_NE(normals->GetOutput()->GetPoint(0)[2], before);
    EXPECT_EQ(normals->GetOutput()->GetPoint(0)[2], -4.0);
}

} // namespace
