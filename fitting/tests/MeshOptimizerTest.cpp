/*
 * Exercises the mesh optimizer on small generated meshes and clouds whose right outcome is known
 * from geometry. A test hands both regions to setRegions, which brings them into a common working
 * scale, runs vertex, topology or automatic passes, and returns to the original coordinates before
 * measuring. Manual passes need restoreScale for that, while the automatic schedule is checked
 * without it. The topology pass also writes its progress to stderr, which the tests capture and
 * parse to follow sweeps and sums.
 */
#include "GeneratedRegions.h"

#include "fitting/MeshOptimizer.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

// Cloud points on the sphere of the radius about the origin, each moved radially by up to
// ±noise; only those with z ≥ zMin are kept.
std::unique_ptr<Region> sphereCloud(int count, double radius, double noise, double zMin = -1e9)
{
    auto cloud = std::make_unique<Region>();
    cloud->name = "cloud";
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> offset(-noise, noise);
    while (cloud->points->GetNumberOfPoints() < count) {
        // Three independent normal values point in a direction that is uniform over the sphere,
        // and scaling by r puts the point at the wanted distance.
        double p[3] = {normal(random), normal(random), normal(random)};
        const double r = (radius + offset(random)) / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Rejected points are drawn again until count are kept, so zMin must lie below the largest
        // possible radius or the loop would not end. With radius 1.1 and zMin 0.3 roughly a third
        // of the draws are kept.
        if (p[2] * r >= zMin)
            cloud->points->InsertNextPoint(p[0] * r, p[1] * r, p[2] * r);
    }
    return cloud;
}

std::unique_ptr<Region> meshOf(const std::vector<std::array<double, 3>>& points,
                               const std::vector<std::array<vtkIdType, 3>>& cells)
{
    auto mesh = std::make_unique<Region>();
    mesh->name = "mesh";
    mesh->points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points)
        mesh->points->InsertNextPoint(p.data());
    mesh->polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& c : cells)
        mesh->polys->InsertNextCell(3, c.data());
    // The actor is built last, once points and cells are in place; the topology test later
    // compares it with its replacement.
    mesh->buildRegionActor();
    return mesh;
}

// A grid of cloud points over [x0, x1] × [y0, y1] at z = 0, with extra points.
std::unique_ptr<Region> planeCloud(double x0, double x1, double y0, double y1,
                                   const std::vector<std::array<double, 3>>& extra = {})
{
    auto cloud = std::make_unique<Region>();
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    // Both borders are included, so the grid has 13 by 13, or 169, points before the extra ones.
    // Repeated extra points are kept and add weight at one spot.
    const int n = 12;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            cloud->points->InsertNextPoint(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * j / n, 0.0);
    for (const auto& p : extra)
        cloud->points->InsertNextPoint(p.data());
    return cloud;
}

// Copies the cells out with their corner order, on which the fan walk further down depends. A cell
// that isn't a triangle is reported as a failure, though the walk over the cells goes on.
std::vector<std::array<vtkIdType, 3>> triangles(const Region& region)
{
    std::vector<std::array<vtkIdType, 3>> cells;
    for (vtkIdType c = 0; c < region.polys->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        // VTK lends the ids only until the next access to the cell array, so they are copied at
        // once.
        region.polys->GetCellAtId(c, size, ids);
        EXPECT_EQ(size, 3);
        cells.push_back({ids[0], ids[1], ids[2]});
    }
    return cells;
}

// The candidate counts the topology pass printed after each sweep.
std::vector<int> listSizes(const std::string& trace)
{
    std::vector<int> sizes;
    const std::string key = "candidateList size = ";
    // Number parsing stops at the first character that isn't a digit, so a trace with the sizes 4
    // and then 0 on separate lines yields {4, 0}.
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1))
        sizes.push_back(std::stoi(trace.substr(at + key.size())));
    return sizes;
}

} // namespace

TEST(MeshOptimizer, VertexPassMovesASphereTowardsTheLargerCloudAround)
{
    const std::unique_ptr<Region> mesh = ellipsoidRegion(16, 8, 1.0, 1.0, 1.0);
    mesh->buildRegionActor();
    const std::unique_ptr<Region> cloud = sphereCloud(3000, 1.15, 0.02);
    const std::vector<double> cloudBefore = coordinates(cloud->points);
    const double errorBefore = meanRadiusError(mesh->points, 1.15);

    MeshOptimizer optimizer;
    ASSERT_TRUE(optimizer.setRegions(cloud.get(), mesh.get()));
    // Both sums are taken in the working scale, before restoreScale, since sums from different
    // scales could not be compared.
    const double before = optimizer.assignCloudPoints();
    optimizer.optimizeVertices(0.1, nullptr);
    const double after = optimizer.assignCloudPoints();
    optimizer.restoreScale();

    EXPECT_LT(after, before);
    EXPECT_LT(meanRadiusError(mesh->points, 1.15), 0.7 * errorBefore);
    const std::vector<double> cloudAfter = coordinates(cloud->points);
    ASSERT_EQ(cloudAfter.size(), cloudBefore.size());
    // Scaling there and back costs some rounding, so the cloud is compared within 1e-6 and not bit
    // for bit.
    for (size_t i = 0; i < cloudAfter.size(); ++i)
        ASSERT_NEAR(cloudAfter[i], cloudBefore[i], 1e-6);
}

// The mesh keeps its place relative to the cloud: a cloud over the upper half only pulls the
// upper vertices, and the lower half is not moved into the cloud's box.
TEST(MeshOptimizer, MeshKeepsItsPlaceWhenTheCloudCoversPartOfIt)
{
    const std::unique_ptr<Region> mesh = ellipsoidRegion(16, 8, 1.0, 1.0, 1.0);
    mesh->buildRegionActor();
    const std::unique_ptr<Region> cloud = sphereCloud(1500, 1.1, 0.01, 0.3);
    MeshOptimizer optimizer;
    ASSERT_TRUE(optimizer.setRegions(cloud.get(), mesh.get()));
    optimizer.assignCloudPoints();
    optimizer.optimizeVertices(0.1, nullptr);
    optimizer.restoreScale();
    double bounds[6];
    mesh->points->GetBounds(bounds);
    // VTK lists bounds as x, y and z pairs, so 4 and 5 are the lowest and highest z. The cloud
    // starts at z = 0.3: a mesh squeezed into its box would lose its bottom near -1, while the top
    // must rise above its original 1.
    EXPECT_LT(bounds[4], -0.9);
    EXPECT_GT(bounds[5], 1.0);
}

TEST(MeshOptimizer, EmptyCloudLeavesOnlyTheEdgeTermWhichShrinksTheMesh)
{
    const std::unique_ptr<Region> mesh = ellipsoidRegion(12, 6, 1.0, 1.0, 1.0);
    mesh->buildRegionActor();
    Region cloud;
    cloud.points = vtkSmartPointer<vtkPoints>::New();
    MeshOptimizer optimizer;
    ASSERT_TRUE(optimizer.setRegions(&cloud, mesh.get()));
    // No cloud point means no distance, so the sum is exactly zero and every cell's list of points
    // is empty.
    EXPECT_EQ(optimizer.assignCloudPoints(), 0.0);
    ASSERT_EQ(optimizer.cellCount, mesh->polys->GetNumberOfCells());
    for (const auto& list : optimizer.cellPointLists)
        EXPECT_TRUE(list.empty());
    optimizer.optimizeVertices(0.1, nullptr);
    // Back in original units, the sphere can be compared with its starting radius of 1 and width
    // of 2.
    optimizer.restoreScale();
    // Every vertex is drawn towards its neighbours, so the sphere shrinks.
    EXPECT_GT(meanRadiusError(mesh->points, 1.0), 0.01);
    double bounds[6];
    mesh->points->GetBounds(bounds);
    EXPECT_LT(bounds[1] - bounds[0], 2.0);
}

TEST(MeshOptimizer, RefusesAMeshWithoutPolygonsAndPointsThatAllCoincide)
{
    const std::unique_ptr<Region> cloud = sphereCloud(10, 1.0, 0.0);
    Region noCells;
    noCells.points = vtkSmartPointer<vtkPoints>::New();
    noCells.points->InsertNextPoint(0, 0, 0);
    noCells.polys = vtkSmartPointer<vtkCellArray>::New();
    // Built by hand: cleaning would merge the points and drop the cell.
    Region collapsed;
    collapsed.points = vtkSmartPointer<vtkPoints>::New();
    collapsed.polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType cell[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k)
        collapsed.points->InsertNextPoint(2, 2, 2);
    collapsed.polys->InsertNextCell(3, cell);
    Region sameCloud;
    sameCloud.points = vtkSmartPointer<vtkPoints>::New();
    sameCloud.points->InsertNextPoint(2, 2, 2);
    // Each case has one reason to be refused. The first pairs a usable cloud with a mesh of no
    // cells. In the second all points of both regions lie at (2, 2, 2), so their common box has no
    // extent to scale by.
    const struct {
        Region* cloud;
        Region* mesh;
        const char* message;
    } cases[] = {{cloud.get(), &noCells, "Mesh to optimize doesn't have any polygons."},
                 {&sameCloud, &collapsed, "all coincide"}};
    for (const auto& refused : cases) {
        const std::vector<double> before = coordinates(refused.cloud->points);
        MeshOptimizer optimizer;
        EXPECT_FALSE(optimizer.setRegions(refused.cloud, refused.mesh));
        EXPECT_TRUE(optimizer.refusal.contains(refused.message)) << optimizer.refusal.toStdString();
        // A refusal leaves no mesh set and the cloud's coordinates exactly as they were. Later
        // calls then only report that the regions are missing and return zero.
        EXPECT_EQ(optimizer.mesh, nullptr);
        EXPECT_EQ(coordinates(refused.cloud->points), before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(optimizer.assignCloudPoints(), 0.0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error:  input regions not set\n");
    }
}

// Small cases where one change is plainly best: the long diagonal of a flat rhombus is flipped,
// the diagonal of a square under a bump is split, and a sliver's short border edge collapses
// (in the next sweep the quad left over trades its diagonal for the shorter one).
TEST(MeshOptimizer, TopologyPassFlipsSplitsAndCollapsesEdges)
{
    // The sweeps column holds the candidate count printed after each sweep, and a run ends with a
    // sweep that leaves none. Flip keeps 2 cells and 4 points, split goes from 2 cells and 4
    // points to 4 and 5, and collapse from 3 cells and 5 points to 2 and 4.
    const struct {
        const char* name;
        std::vector<std::array<double, 3>> points;
        std::vector<std::array<vtkIdType, 3>> cells;
        std::unique_ptr<Region> cloud;
        double weight;
        int cellsAfter;
        int pointsAfter;
        std::vector<int> sweeps;
        std::function<bool(const Region&, const std::array<vtkIdType, 3>&)> cellCheck;
    } cases[] = {
        {"flip", {{-1, 0, 0}, {1, 0, 0}, {0, 0.3, 0}, {0, -0.3, 0}}, {{0, 1, 2}, {1, 0, 3}},
         planeCloud(-1, 1, -0.3, 0.3), 0.01, 2, 4, {4, 0},
         // Both cells now hold the short diagonal between (0, ±0.3).
         [](const Region& mesh, const std::array<vtkIdType, 3>& cell) {
             // The long diagonal measures 2 and the short one 0.6. Its two ends are the only
             // points with x = 0, so a cell with both of them has the short diagonal as an edge.
             int onDiagonal = 0;
             for (vtkIdType id : cell)
                 onDiagonal += std::abs(mesh.points->GetPoint(id)[0]) < 1e-9;
             return onDiagonal == 2;
         }},
        {"split", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
         planeCloud(0, 1, 0, 1, std::vector<std::array<double, 3>>(8, {0.5, 0.5, 0.3})), 0.0, 4, 5,
         {3, 0},
         // Every cell has the new vertex, raised towards the bump.
         [](const Region& mesh, const std::array<vtkIdType, 3>& cell) {
             // The corners start at z = 0 and the eight coinciding cloud points sit at 0.3, so a
             // height above 0.03 marks the vertex the split added.
             for (vtkIdType id : cell)
                 if (mesh.points->GetPoint(id)[2] > 0.03)
                     return true;
             return false;
         }},
        {"collapse", {{1, 0, 0}, {1, 0.002, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 4}, {4, 1, 2}, {4, 2, 3}},
         planeCloud(0.1, 0.9, 0.1, 0.9), 0.01, 2, 4, {6, 2, 0},
         // Two cells over the cloud remain, neither a sliver.
         [](const Region& mesh, const std::array<vtkIdType, 3>& cell) {
             double p[3][3];
             for (int k = 0; k < 3; ++k)
                 mesh.points->GetPoint(cell[k], p[k]);
             // The mesh is flat, so x and y alone give the area. Half the unit square is 0.5,
             // while the sliver has only 0.001, and 0.3 tells them apart clearly.
             const double area = 0.5 * std::abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1])
                                                - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
             return area > 0.3;
         }},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.name);
        const std::unique_ptr<Region> mesh = meshOf(change.points, change.cells);
        MeshOptimizer optimizer;
        ASSERT_TRUE(optimizer.setRegions(change.cloud.get(), mesh.get()));
        // Whoever shows the mesh hears of every sweep and of the actor that replaced its own.
        const vtkSmartPointer<vtkActor> old = mesh->actor;
        int sweepsHeard = 0;
        std::vector<std::pair<vtkActor*, vtkActor*>> replacements;
        // Both callbacks must be set before the pass runs. They refer to locals of this loop
        // round, which outlive the optimizer's calls to them.
        optimizer.sweepFinished = [&] { ++sweepsHeard; };
        optimizer.actorReplaced = [&](vtkActor* replaced, vtkActor* actor) {
            replacements.emplace_back(replaced, actor);
        };
        testing::internal::CaptureStderr();
        optimizer.optimizeTopology(change.weight);
        const std::string trace = testing::internal::GetCapturedStderr();
        // The cell checks use coordinates of the original points, such as 0.03 and 0.3, so the
        // scale has to be restored first.
        optimizer.restoreScale();

        const auto cells = triangles(*mesh);
        EXPECT_EQ(int(cells.size()), change.cellsAfter);
        for (const auto& cell : cells)
            EXPECT_TRUE(change.cellCheck(*mesh, cell));
        EXPECT_EQ(mesh->points->GetNumberOfPoints(), change.pointsAfter);
        // The line break in the searched text ends the number, so an expected 4 can't be satisfied
        // by 40.
        EXPECT_NE(trace.find("newNumNodes = " + std::to_string(change.pointsAfter) + "\n"), std::string::npos);
        EXPECT_NE(trace.find("newFacelistcount = " + std::to_string(change.cellsAfter) + "\n"), std::string::npos);
        EXPECT_EQ(listSizes(trace), change.sweeps);
        // The mesh's own data are one: its polygon data show the new points and cells.
        EXPECT_EQ(mesh->polyData->GetPoints(), mesh->points.Get());
        EXPECT_EQ(mesh->polyData->GetNumberOfCells(), change.cellsAfter);
        ASSERT_NE(mesh->actor, nullptr);
        // The final sweep with no candidates left is announced too, which makes two calls for the
        // flip and three for the collapse.
        EXPECT_EQ(sweepsHeard, int(change.sweeps.size()));
        // However many sweeps ran, the actor is replaced once. The old one is still held by this
        // test, so its address can't belong to the new actor.
        EXPECT_EQ(replacements, (std::vector<std::pair<vtkActor*, vtkActor*>>{{old.Get(), mesh->actor.Get()}}));
    }
}

namespace {

// Half the length of the cross product of two edges, so it works for any orientation in space and
// is never negative.
double area(vtkPoints* points, const std::array<vtkIdType, 3>& cell)
{
    double p[3][3];
    for (int k = 0; k < 3; ++k)
        points->GetPoint(cell[k], p[k]);
    double u[3], v[3];
    for (int axis = 0; axis < 3; ++axis) {
        u[axis] = p[1][axis] - p[0][axis];
        v[axis] = p[2][axis] - p[0][axis];
    }
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Every cell a triangle of the mesh's own points, and every point used.
void expectCompactTriangles(const Region& mesh)
{
    std::vector<bool> used(mesh.points->GetNumberOfPoints(), false);
    for (const auto& cell : triangles(mesh)) {
        for (vtkIdType id : cell) {
            // The range is asserted before the id is used as an index. A failed assertion leaves
            // only this helper, not the calling test.
            ASSERT_GE(id, 0);
            ASSERT_LT(id, mesh.points->GetNumberOfPoints());
            used[id] = true;
        }
    }
    // Points that no cell mentions would remain marked false, so a pass that drops cells must drop
    // their orphaned points as well.
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

// Reads the number after the first occurrence of the key. A missing key gives -1, which a sum of
// squares can't be, so the callers' checks against zero catch it.
double numberAfter(const std::string& trace, const std::string& key)
{
    const size_t at = trace.find(key);
    return at == std::string::npos ? -1.0 : std::stod(trace.substr(at + key.size()));
}

} // namespace

TEST(MeshOptimizer, TopologyPassTriangulatesQuadsFirst)
{
    auto mesh = std::make_unique<Region>();
    mesh->points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 2; ++i)
            mesh->points->InsertNextPoint(i, j, 0);
    mesh->polys = vtkSmartPointer<vtkCellArray>::New();
    // The points are numbered row by row, 0 to 2 below and 3 to 5 above, so {0, 1, 4, 3} runs
    // around the left square. The two squares share the edge from 1 to 4.
    const vtkIdType quads[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (const auto& quad : quads)
        mesh->polys->InsertNextCell(4, quad);
    mesh->buildRegionActor();
    const std::unique_ptr<Region> cloud = planeCloud(0, 2, 0, 1);
    MeshOptimizer optimizer;
    ASSERT_TRUE(optimizer.setRegions(cloud.get(), mesh.get()));
    testing::internal::CaptureStderr();
    optimizer.optimizeTopology(0.01);
    // The trace is thrown away here; capturing it only keeps the test's output quiet.
    testing::internal::GetCapturedStderr();
    optimizer.restoreScale();

    expectCompactTriangles(*mesh);
    double total = 0.0;
    for (const auto& cell : triangles(*mesh))
        total += area(mesh->points, cell);
    // The two unit squares cover an area of 2. Areas are added without sign, so overlapping cells
    // would push the sum up and holes would pull it down. The 0.02 leaves room for small shifts of
    // the vertices.
    EXPECT_NEAR(total, 2.0, 0.02);
}

TEST(MeshOptimizer, AutomaticScheduleLowersTheDistancesAndEndsInTheCloudsFrame)
{
    const std::unique_ptr<Region> mesh = ellipsoidRegion(8, 4, 1.0, 1.0, 1.0);
    mesh->buildRegionActor();
    const std::unique_ptr<Region> cloud = sphereCloud(300, 1.15, 0.01);
    const double errorBefore = meanRadiusError(mesh->points, 1.15);
    MeshOptimizer optimizer;
    ASSERT_TRUE(optimizer.setRegions(cloud.get(), mesh.get()));
    testing::internal::CaptureStderr();
    optimizer.runAutomatic();
    const std::string trace = testing::internal::GetCapturedStderr();

    // The sums come from the trace, because runAutomatic is called here without reading a result
    // from it.
    const double initial = numberAfter(trace, "\ninitial sum of Dist^2s = ");
    const double final = numberAfter(trace, "final sum of Dist^2s = ");
    ASSERT_GT(initial, 0.0);
    ASSERT_GE(final, 0.0);
    EXPECT_LT(final, initial);
    EXPECT_NE(trace.find("after vertex opt2, sum of Dist^2s = "), std::string::npos);
    EXPECT_NE(trace.find("0.0005 sum of Dist^2s = "), std::string::npos);
    expectCompactTriangles(*mesh);
    // No restoreScale is called before this check, so the schedule itself must have returned the
    // mesh to the cloud's coordinates.
    EXPECT_LT(meanRadiusError(mesh->points, 1.15), errorBefore);
    EXPECT_NE(mesh->actor, nullptr);
}

namespace {

// Each edge of the mesh with the number of cells that hold it.
std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUse(const Region& mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> use;
    for (const auto& cell : triangles(mesh))
        for (int k = 0; k < 3; ++k)
            ++use[std::minmax(cell[k], cell[(k + 1) % 3])];
    return use;
}

// The cells around every vertex form one closed fan: walking from cell to cell over the
// edges at the vertex comes back to the start after visiting all of them.
bool everyVertexHasOneFan(const Region& mesh)
{
    std::map<vtkIdType, std::vector<std::array<vtkIdType, 3>>> fans;
    for (const auto& cell : triangles(mesh))
        for (vtkIdType id : cell)
            fans[id].push_back(cell);
    for (const auto& [vertex, fan] : fans) {
        // The two other corners of each cell, as an edge of the vertex's link.
        std::multimap<vtkIdType, vtkIdType> link;
        for (const auto& cell : fan) {
            const int k = int(std::find(cell.begin(), cell.end(), vertex) - cell.begin());
            // The entry leads from the corner after the vertex to the one after that, so
            // neighbours chain up only if all cells wind the same way. Around vertex 0 the cells
            // {0, 1, 2}, {0, 2, 3} and {0, 3, 1} give 1 to 2, 2 to 3 and 3 to 1.
            link.emplace(cell[(k + 1) % 3], cell[(k + 2) % 3]);
        }
        if (link.size() != fan.size())
            return false;
        vtkIdType at = link.begin()->first;
        for (size_t step = 0; step < fan.size(); ++step) {
            // No entry means the walk has reached an open border or a cell wound the other way.
            // More than one means that several cells leave from the same edge at the vertex.
            if (link.count(at) != 1)
                return false;
            at = link.find(at)->second;
        }
        // After as many steps as there are cells, the walk must stand at its starting corner
        // again.
        if (at != link.begin()->first)
            return false;
    }
    return true;
}

} // namespace

TEST(MeshOptimizer, AutomaticScheduleKeepsClosedSpheresClosedAndManifold)
{
    const struct {
        int sectors, stacks;
        double radius;
        // The clouds lie outside, around and inside the unit sphere, so meshes are tested while
        // growing, staying and shrinking.
        int cloudPoints;
    } cases[] = {{6, 4, 1.0, 200}, {8, 4, 1.1, 300}, {10, 5, 0.9, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors, " + std::to_string(c.stacks) + " stacks");
        const std::unique_ptr<Region> mesh = ellipsoidRegion(c.sectors, c.stacks, 1.0, 1.0, 1.0);
        mesh->buildRegionActor();
        const std::unique_ptr<Region> cloud = sphereCloud(c.cloudPoints, c.radius, 0.02);
        MeshOptimizer optimizer;
        ASSERT_TRUE(optimizer.setRegions(cloud.get(), mesh.get()));
        testing::internal::CaptureStderr();
        optimizer.runAutomatic();
        testing::internal::GetCapturedStderr();

        const auto use = edgeUse(*mesh);
        // A count of 1 is a border edge left by a hole, and 3 or more means that sheets of the
        // surface meet along the edge.
        const auto open = std::count_if(use.begin(), use.end(), [](const auto& e) { return e.second != 2; });
        EXPECT_EQ(open, 0) << "edges not in exactly two cells";
        EXPECT_TRUE(everyVertexHasOneFan(*mesh));
        // Points minus edges plus cells is 2 for a closed surface shaped like a sphere, as for a
        // tetrahedron with 4 - 6 + 4. A handle would lower it to 0, and an unused point would
        // raise it by one. The edge count is unsigned, so it is cast before the subtraction.
        const long long euler = mesh->points->GetNumberOfPoints() - static_cast<long long>(use.size())
                                + mesh->polys->GetNumberOfCells();
        EXPECT_EQ(euler, 2);
    }
}
