/*
 * Exercises zone number 0, the virtual zone that joins all zones of a sim by merging coincident
 * nodes and the faces between them. Most tests write two stacked hexahedra, open the file and
 * compare counts, faces, data and blanking of zone 0 with those of zones 1 and 2, using the node
 * maps to translate between the numberings. Others check the connectivity table kept per file, sim
 * and zone, which can be limited or whole, and how degenerate and polyhedral cells enter it.
 * Element numbers start at 1 and the number 0 asks for all elements, while the buffers are indexed
 * from 0.
 */
#include "DtfTestSupport.h"
#include "dtf/connect_table.h"
#include "dtf/dtf.h"

#include <algorithm>
#include <vector>

namespace
{
// Two unit hexahedra stacked in z, one zone each, with their five outer faces as
// boundary faces: zone 1 on its record "Wall", zone 2 on its record "Outlet". With data,
// zone z holds node values z ("T"), face values 3 and 5 ("F") and cell values 10 z ("C"),
// and zone 1 alone node values "Q" and node blanking, 1 below and 0 above.
DtfTestFile stackedZones(bool topCapListed = true, bool withData = false)
{
    // Neither zone lists the face at z = 1 between them: inside the virtual zone it is interior
    // and needs no boundary record. The remaining outer faces are the four sides and one cap.
    DtfTestFile file;
    std::vector<int> zones;
    for (int z = 0; z < 2; ++z)
    {
        DtfTestUnstructZone u = unitHexahedron(file, z);
        std::vector<int32_t> faces = hexahedronSides;
        const std::vector<int32_t> cap = z == 0 ? std::vector<int32_t>{1, 4, 3, 2} : std::vector<int32_t>{5, 6, 7, 8};
        faces.insert(faces.end(), cap.begin(), cap.end());
        // The cap is last in the list, so keeping four faces instead of five drops just the top of
        // zone 2.
        const int listed = z == 1 && !topCapListed ? 4 : 5;
        faces.resize(size_t(4 * listed));
        u.bfaces[2] = listed;
        u.bfaceNodes = file.addInts(faces);
        // Each zone numbers its records from 1, so both use 1 here; the virtual zone has to
        // renumber those of zone 2.
        u.bfaceRecords = file.addInts(std::vector<int32_t>(size_t(listed), 1));
        u.bc = file.addBcList({{z + 1, "Wall", z == 0 ? "Wall" : "Outlet", {}, {}}}, false);
        if (withData)
        {
            // The two numbers after the units are the value type, 1 for integers and 2 for
            // doubles, and the place of the values, 1 for nodes, 3 for faces and 4 for cells. The
            // face array has six values because a zone on its own also has the face towards its
            // neighbour.
            std::vector<DtfTestData> data = {
                {"T", "K", 1, 1, file.addInts(std::vector<int32_t>(8, z + 1)), -1},
                {"F", "N", 1, 3, file.addInts(std::vector<int32_t>(6, z == 0 ? 3 : 5)), -1},
                {"C", "Pa", 2, 4, file.addDoubles({10.0 * (z + 1)}), -1}};
            if (z == 0)
            {
                data.push_back({"Q", "K", 2, 1, file.addDoubles(std::vector<double>(8, 4.0)), -1});
                u.blanking = file.addInts({1, 1, 1, 1, 0, 0, 0, 0});
            }
            u.data = file.addDataList(data);
        }
        zones.push_back(file.addUnstructZone(u));
    }
    file.addSimTable({file.addSim("flow", {zones[0], zones[1]})});
    return file;
}
}

class DtfVirtualZone : public DtfFolderTest
{
protected:
    // The library takes its arguments by address, so these are variables rather than literals. A
    // zone number of 0 selects the virtual zone.
    int fh = 0, sim = 1, vz = 0;
};

TEST_F(DtfVirtualZone, TwoZonesMergeTheirSharedNodesAndFaces)
{
    const std::string p = path();
    stackedZones().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    // Two times eight nodes less the four that coincide.
    EXPECT_EQ(12, dtf_node_count(&fh, &sim, &vz));
    EXPECT_EQ(2, dtf_cell_count(&fh, &sim, &vz));
    int32_t kinds[7], details[21];
    // Two times six faces less the shared one. Entries 6 and 8 of the details split these eleven
    // quadrilaterals into ten outer faces and one interior face.
    EXPECT_EQ(11, dtf_face_summary(&fh, &sim, &vz, kinds, details));
    EXPECT_EQ(10, details[6]);
    EXPECT_EQ(1, details[8]);
    // The shared face is the only interior one, with a cell of each zone.
    int face = 11;
    int32_t cells[2];
    EXPECT_EQ(0, dtf_face_cells(&fh, &sim, &vz, &face, cells));
    EXPECT_EQ(1, cells[0]);
    EXPECT_EQ(2, cells[1]);
    // Both zones' records are gathered; zone 2's faces name its record there.
    EXPECT_EQ(2, dtf_bc_record_count(&fh, &sim, &vz));
    int32_t bfaces[10], brecords[10];
    int all = 0;
    // The ten outer faces carry the record numbers 1 and 2, five each, although both zones stored
    // the number 1.
    EXPECT_EQ(10, dtf_boundary_face_summary(&fh, &sim, &vz, kinds));
    EXPECT_EQ(0, dtf_boundary_faces(&fh, &sim, &vz, &all, bfaces, brecords));
    EXPECT_EQ(5, std::count(brecords, brecords + 10, 1));
    EXPECT_EQ(5, std::count(brecords, brecords + 10, 2));
    // Zone 2's lower nodes are zone 1's upper nodes.
    int32_t map1[8], map2[8];
    int z1 = 1, z2 = 2;
    EXPECT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z1, map1));
    EXPECT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z2, map2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map1[i + 4], map2[i]) << i;
    // Nodes that differ only in z must stay apart: the bottom of zone 1 and the top of zone 2 have
    // the same x and y.
    EXPECT_NE(map1[0], map2[4]);
    double x[12], y[12], z[12];
    int node = map2[4];
    // For a single node just the first entry of each buffer is of interest. The top of zone 2 lies
    // at z = 2.
    EXPECT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &vz, &node, x, y, z, nullptr));
    EXPECT_EQ(2.0, z[0]);
    int32_t nodes[8];
    int cell = 2;
    EXPECT_EQ(0, dtf_cell_nodes(&fh, &sim, &vz, &cell, nodes));
    // The cell keeps the corner order of its zone; only the numbers are translated through the
    // map.
    EXPECT_EQ(std::vector<int32_t>(map2, map2 + 8), std::vector<int32_t>(nodes, nodes + 8));
}

TEST_F(DtfVirtualZone, AnOuterFaceWithoutARecordIsAnError)
{
    const std::string p = path();
    stackedZones(false).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    // Zone 2 lists no record for its top. No other cell shares that face, so it is an outer face
    // without a record, and building the faces of the virtual zone fails as a whole.
    EXPECT_EQ(-1, dtf_face_count(&fh, &sim, &vz));
    EXPECT_EQ(DTF_ERR_BOUNDARY_NO_RECORD, dtf_last_error);
    // Each zone alone still has its own faces.
    int z2 = 2;
    EXPECT_EQ(6, dtf_face_count(&fh, &sim, &z2));
}

TEST_F(DtfVirtualZone, ZoneDataIsGatheredOverTheMergedNodesFacesAndCells)
{
    const std::string p = path();
    stackedZones(true, true).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    // Q is missing in zone 2, so only the arrays every zone has are listed.
    ASSERT_EQ(3, dtf_zone_data_count(&fh, &sim, &vz));
    char name[80];
    char units[32];
    int32_t count = 0, dataType = 0, topoType = 0;
    std::vector<std::string> names;
    for (int n = 1; n <= 3; ++n)
    {
        EXPECT_EQ(0, dtf_zone_data_info(&fh, &sim, &vz, &n, name, &count, &dataType, units, &topoType));
        names.push_back(name);
    }
    // The arrays keep the order of the zone lists, which is what makes 1, 2 and 3 the numbers of
    // T, F and C below.
    EXPECT_EQ((std::vector<std::string>{"T", "F", "C"}), names);

    int32_t map1[8], map2[8];
    int z1 = 1, z2 = 2, all = 0, ints = 1, doubles = 2;
    ASSERT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z1, map1));
    ASSERT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z2, map2));
    int t = 1, f = 2, c = 3;
    int32_t nodeInts[12];
    double nodeDoubles[12];
    // T is stored as integers. The type argument describes the caller's buffer, so the same array
    // is read once as integers and once as doubles.
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &vz, &t, &all, nodeInts, &ints));
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &vz, &t, &all, nodeDoubles, &doubles));
    // Shared nodes hold the mean of both zones' values, integer or real.
    EXPECT_EQ(1, nodeInts[map2[0] - 1]);
    EXPECT_EQ(1.5, nodeDoubles[map2[0] - 1]);
    EXPECT_EQ(1, nodeInts[map1[0] - 1]);
    EXPECT_EQ(2.0, nodeDoubles[map2[4] - 1]);
    // One element is that of the node's first instance.
    int shared = map2[0];
    int32_t one = 0;
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &vz, &t, &shared, &one, &ints));
    EXPECT_EQ(1, one);

    // The shared face takes half of each side, as integers: 3 / 2 + 5 / 2.
    int32_t faceInts[11];
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &vz, &f, &all, faceInts, &ints));
    // Each half is truncated before the sum, so 3 / 2 + 5 / 2 is 1 + 2 = 3, whereas the truncated
    // mean would be 4. The shared face is number 11, after the ten outer ones, and the counts
    // below leave it out.
    EXPECT_EQ(3, faceInts[10]);
    EXPECT_EQ(5, std::count(faceInts, faceInts + 10, 3));
    EXPECT_EQ(5, std::count(faceInts, faceInts + 10, 5));

    double cells[2];
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &vz, &c, &all, cells, &doubles));
    EXPECT_EQ(10.0, cells[0]);
    EXPECT_EQ(20.0, cells[1]);

    int beyond = 13, four = 4, text = 4;
    // Each call has one bad argument: element 13 of 12 nodes, array 4 of 3, and a value type that
    // is neither integer nor double. Each must set its own error code.
    EXPECT_EQ(-1, dtf_read_zone_data(&fh, &sim, &vz, &t, &beyond, &one, &ints));
    EXPECT_EQ(DTF_ERR_INDEX, dtf_last_error);
    EXPECT_EQ(-1, dtf_read_zone_data(&fh, &sim, &vz, &four, &all, &one, &ints));
    EXPECT_EQ(DTF_ERR_DATA, dtf_last_error);
    EXPECT_EQ(-1, dtf_read_zone_data(&fh, &sim, &vz, &t, &all, nodeInts, &text));
    EXPECT_EQ(DTF_ERR_DATA_TYPE, dtf_last_error);
}

TEST_F(DtfVirtualZone, TheFacemapPairsEachVirtualFaceWithItsZoneFaces)
{
    const std::string p = path();
    stackedZones().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    ASSERT_EQ(0, dtfCall([&] { build_facemap(fh, sim); }));
    const dtf_cte* table = find_cte(fh, sim, 0);
    ASSERT_NE(nullptr, table);
    // Two slots per virtual face: face f, counted from 0, uses 2 * f and 2 * f + 1, so eleven
    // faces need 22. A slot without a zone face holds -1.
    ASSERT_EQ(22u, table->facemap_faces.size());
    // The zones' own tables, built for the map, are gone again.
    EXPECT_EQ(0, cte_exists(fh, sim, 1));
    EXPECT_EQ(0, cte_exists(fh, sim, 2));
    // Slots 20 and 21 belong to the shared face, which is last; the lower zone comes first.
    EXPECT_EQ(1, table->facemap_zones[20]);
    EXPECT_EQ(2, table->facemap_zones[21]);
    for (size_t face = 0; face < 10; ++face)
    {
        EXPECT_NE(-1, table->facemap_faces[2 * face]) << face;
        EXPECT_EQ(-1, table->facemap_faces[2 * face + 1]) << face;
    }
    // Zone 1 fills six slots: the first slot of its five outer faces and one slot of the shared
    // face.
    EXPECT_EQ(6, std::count(table->facemap_zones.begin(), table->facemap_zones.end(), 1));
}

TEST_F(DtfVirtualZone, WritingToTheVirtualZoneSplitsTheValuesIntoEveryZone)
{
    const std::string p = path();
    stackedZones(true, true).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int32_t map2[8];
    int z1 = 1, z2 = 2, all = 0, ints = 1, nodesType = 1, cellsType = 4, twelve = 12, two = 2;
    ASSERT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z2, map2));
    std::vector<int32_t> values(12);
    for (int v = 0; v < 12; ++v)
        values[size_t(v)] = 100 + v;
    char name[80] = "P", units[32] = "bar";
    // The values are given per virtual node, 100 for node 1 up to 111 for node 12, so a value
    // tells which node it came from.
    ASSERT_EQ(0, dtf_write_zone_data(&fh, &sim, &vz, name, &twelve, values.data(), &ints, units, &nodesType));
    EXPECT_EQ(4, dtf_zone_data_count(&fh, &sim, &vz));
    // Both zones got the array, and a shared node the same value in each.
    const int in1 = dtf_zone_data_count(&fh, &sim, &z1), in2 = dtf_zone_data_count(&fh, &sim, &z2);
    EXPECT_EQ(5, in1);
    EXPECT_EQ(4, in2);
    int32_t zone1[8], zone2[8];
    int n1 = in1, n2 = in2;
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z1, &n1, &all, zone1, &ints));
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z2, &n2, &all, zone2, &ints));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(zone1[i + 4], zone2[i]) << i;
        EXPECT_EQ(100 + map2[i] - 1, zone2[i]) << i;
    }
    // Writing it again updates the arrays and keeps the list.
    values[size_t(map2[0] - 1)] = 7;
    // An array of the same name already exists in both zones, so its values are replaced. A second
    // entry would raise the count to 5 and leave the old values under n2.
    ASSERT_EQ(0, dtf_write_zone_data(&fh, &sim, &vz, name, &twelve, values.data(), &ints, units, &nodesType));
    EXPECT_EQ(4, dtf_zone_data_count(&fh, &sim, &vz));
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z2, &n2, &all, zone2, &ints));
    EXPECT_EQ(7, zone2[0]);
    // Cell values go to each cell's zone; a count that is not the virtual zone's is refused.
    const double cellValues[2] = {1.25, 2.5};
    int doubles = 2, one = 1, element = 1;
    char cellName[80] = "C", cellUnits[32] = "Pa";
    ASSERT_EQ(0, dtf_write_zone_data(&fh, &sim, &vz, cellName, &two, cellValues, &doubles, cellUnits, &cellsType));
    double cell = 0;
    int c = 3;
    // C is the third array of zone 2, whose only cell is cell 2 of the virtual zone, so the second
    // value must arrive here.
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z2, &c, &element, &cell, &doubles));
    EXPECT_EQ(2.5, cell);
    // One value does not match the two cells of the virtual zone. In the next call the count fits
    // but 2 is not a kind of element that can be written.
    EXPECT_EQ(-1, dtf_write_zone_data(&fh, &sim, &vz, cellName, &one, cellValues, &doubles, cellUnits, &cellsType));
    EXPECT_EQ(DTF_ERR_ELEMENT_COUNT, dtf_last_error);
    int badType = 2;
    EXPECT_EQ(-1, dtf_write_zone_data(&fh, &sim, &vz, cellName, &two, cellValues, &doubles, cellUnits, &badType));
    EXPECT_EQ(DTF_ERR_TOPOTYPE, dtf_last_error);
    EXPECT_EQ(0, dtf_close_file(&fh));
}

TEST_F(DtfVirtualZone, AHexahedronWithCoincidentCornersBecomesAPolyCell)
{
    struct Case
    {
        const char* what;
        // Node 4 at node 3 or not; node 8 always at node 7.
        bool fourOnThree;
        // The boundary faces expected after merging, written with the lower number of each
        // coincident pair. A quadrilateral that loses one corner is a triangle: 3, 4, 8, 7 becomes
        // 3, 4, 7. With node 4 on node 3 as well, that face shrinks to an edge and disappears,
        // leaving five faces.
        std::vector<int32_t> triangles, quads;
        int nodes, faces, triangleFaces;
    };
    const Case cases[] = {
        {"one edge collapsed", false, {5, 6, 7, 3, 4, 7}, {1, 4, 3, 2, 1, 2, 6, 5, 2, 3, 7, 6, 4, 1, 5, 7}, 7, 6, 2},
        {"two edges collapsed", true, {5, 6, 7, 1, 3, 2}, {1, 2, 6, 5, 2, 3, 7, 6, 3, 1, 5, 7}, 6, 5, 2},
    };
    for (const Case& c : cases)
    {
        DtfTestFile file;
        DtfTestUnstructZone u;
        u.nodes = 8;
        u.cells[5] = 1;
        u.cellNodes = file.addInts({1, 2, 3, 4, 5, 6, 7, 8});
        // Only x has to change, since nodes 3 and 4 already agree in y and z.
        const double x4 = c.fourOnThree ? 1 : 0;
        u.xyz[0] = file.addDoubles({0, 1, 1, x4, 0, 1, 1, 1});
        u.xyz[1] = file.addDoubles({0, 0, 1, 1, 0, 0, 1, 1});
        u.xyz[2] = file.addDoubles({0, 0, 0, 0, 1, 1, 1, 1});
        // The zone's own numbers of the faces' nodes: node 8 stands for node 7, 4 for 3.
        auto own = [&](std::vector<int32_t> nodes) {
            // In the second case the list names node 4 wherever the table says 3, so the triangle
            // 1, 3, 2 is stored as 1, 4, 2. The faces still match because both numbers are at one
            // point.
            for (int32_t& v : nodes)
                if (c.fourOnThree && v == 3)
                    v = 4;
            return nodes;
        };
        std::vector<int32_t> faceNodes = own(c.triangles);
        const std::vector<int32_t> quads = own(c.quads);
        // Triangles precede the quadrilaterals, in the order of the counts in bfaces.
        faceNodes.insert(faceNodes.end(), quads.begin(), quads.end());
        u.bfaces[1] = int32_t(c.triangles.size() / 3);
        u.bfaces[2] = int32_t(c.quads.size() / 4);
        u.bfaceNodes = file.addInts(faceNodes);
        u.bfaceRecords = file.addInts(std::vector<int32_t>(size_t(c.faces), 1));
        u.bc = file.addBcList({{1, "Wall", "Wall", {}, {}}}, false);
        file.addSimTable({file.addSim("flow", {file.addUnstructZone(u)})});
        const std::string p = path();
        file.write(p);
        // Each pass closes its file at the end, so the next open is expected to get handle 0
        // again.
        fh = dtf_open_file(p.c_str(), nullptr);
        ASSERT_EQ(0, fh) << c.what;
        EXPECT_EQ(c.nodes, dtf_node_count(&fh, &sim, &vz)) << c.what;
        int32_t cellKinds[11];
        EXPECT_EQ(1, dtf_cell_summary(&fh, &sim, &vz, cellKinds)) << c.what;
        // The zone stores a hexahedron, kind 5, but with fewer than eight distinct corners the
        // virtual zone counts it under kind 10, the poly cells.
        EXPECT_EQ(1, cellKinds[10]) << c.what;
        int cell = 1;
        int32_t count = 0;
        // The call returns the total over the cells asked for and fills in the count of each; with
        // one cell the two agree, and each merged corner counts once.
        EXPECT_EQ(c.nodes, dtf_cell_node_counts(&fh, &sim, &vz, &cell, &count)) << c.what;
        EXPECT_EQ(c.nodes, count) << c.what;
        int32_t kinds[7], details[21];
        EXPECT_EQ(c.faces, dtf_face_summary(&fh, &sim, &vz, kinds, details)) << c.what;
        EXPECT_EQ(c.triangleFaces, kinds[1]) << c.what;
        EXPECT_EQ(c.faces, dtf_boundary_face_summary(&fh, &sim, &vz, kinds)) << c.what;
        EXPECT_EQ(0, dtf_close_file(&fh)) << c.what;
    }
}

TEST_F(DtfVirtualZone, APolyhedralZoneBringsItsCellsAndFacesWhole)
{
    DtfTestFile file;
    file.addSimTable({file.addSim("flow", {addCubeBesidePrism(file)})});
    // The local variable hides the member function of the same name, so the call needs this.
    const std::string path = this->path();
    file.write(path);
    ASSERT_EQ(0, dtf_open_file(path.c_str(), nullptr));
    // A cube has 8 nodes and a prism over a pentagon 10; they share the four nodes of one face.
    // The faces are 6 + 7 - 1 = 12, and eleven of them are outer.
    EXPECT_EQ(14, dtf_node_count(&fh, &sim, &vz));
    int32_t cellKinds[11];
    EXPECT_EQ(2, dtf_cell_summary(&fh, &sim, &vz, cellKinds));
    EXPECT_EQ(1, cellKinds[5]);
    EXPECT_EQ(1, cellKinds[10]);
    int32_t kinds[7], details[21];
    EXPECT_EQ(12, dtf_face_summary(&fh, &sim, &vz, kinds, details));
    EXPECT_EQ(2, kinds[6]);
    EXPECT_EQ(11, dtf_boundary_face_summary(&fh, &sim, &vz, kinds));
    // The shared face, the last quadrilateral, has both cells; every outer face the record
    // completion added.
    int shared = 10;
    int32_t cells[2];
    ASSERT_EQ(0, dtf_face_cells(&fh, &sim, &vz, &shared, cells));
    EXPECT_NE(-1, cells[0]);
    EXPECT_NE(-1, cells[1]);
    EXPECT_EQ(1, dtf_bc_record_count(&fh, &sim, &vz));
    // The pentagons are Poly-Faces whose nodes start where the table says.
    int pentagon = 11;
    int32_t nodes[5];
    // The count of this single face goes into the first entry of the buffer, which the next call
    // overwrites with the five node numbers.
    ASSERT_EQ(5, dtf_face_node_counts(&fh, &sim, &vz, &pentagon, nodes));
    EXPECT_EQ(0, dtf_face_nodes(&fh, &sim, &vz, &pentagon, nodes));
    int32_t x9 = 0;
    for (int32_t n : nodes)
    {
        double x, y, z;
        int node = n;
        ASSERT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &vz, &node, &x, &y, &z, nullptr));
        // All five corners must belong to the prism side at x of at least 1; a wrong start in the
        // node list would bring in other nodes and lower the count.
        x9 += x >= 1 ? 1 : 0;
    }
    EXPECT_EQ(5, x9);
}

TEST_F(DtfVirtualZone, SplittingCellDataNeedsOnlyALimitedTable)
{
    const std::string p = path();
    stackedZones(true, true).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    const double values[2] = {7.5, 8.5};
    int two = 2, doubles = 2, cellsType = 4, z2 = 2, c = 3, element = 1;
    char name[80] = "C", units[32] = "Pa";
    // This is the first call after the open, so no table of the virtual zone exists yet. Asking
    // for a face count before it would build the whole table and leave nothing limited to find.
    ASSERT_EQ(0, dtf_write_zone_data(&fh, &sim, &vz, name, &two, values, &doubles, units, &cellsType));
    const dtf_cte* limited = find_cte(fh, sim, 0);
    ASSERT_NE(nullptr, limited);
    EXPECT_EQ(1, limited->limited);
    EXPECT_EQ(0, limited->faces);
    EXPECT_EQ(12, limited->nodes);
    double cell = 0;
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z2, &c, &element, &cell, &doubles));
    EXPECT_EQ(8.5, cell);
    // The next question about the virtual zone gets the whole table.
    EXPECT_EQ(11, dtf_face_count(&fh, &sim, &vz));
    // The table is looked up again, because the pointer fetched above need not outlive the
    // rebuild.
    EXPECT_EQ(0, find_cte(fh, sim, 0)->limited);
}

TEST_F(DtfVirtualZone, EachMergedNodeTakesTheBlankingOfItsFirstZone)
{
    const std::string p = path();
    stackedZones(true, true).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int32_t map1[8], map2[8];
    int z1 = 1, z2 = 2, all = 0;
    ASSERT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z1, map1));
    ASSERT_EQ(0, dtf_zone_to_vz_node_map(&fh, &sim, &z2, map2));
    // The fill value 9 is neither 0 nor 1, so entries the read leaves alone can be told apart.
    std::vector<int32_t> blanking(12, 9);
    ASSERT_EQ(0, dtf_read_blanking(&fh, &sim, &vz, &all, blanking.data()));
    for (int i = 0; i < 4; ++i)
    {
        // The upper nodes of zone 1 are shared with zone 2 and take the 0 of zone 1, which comes
        // first.
        EXPECT_EQ(1, blanking[size_t(map1[i] - 1)]) << i;
        EXPECT_EQ(0, blanking[size_t(map1[i + 4] - 1)]) << i;
        // Zone 2 has no blanking: its own nodes keep what the buffer held.
        EXPECT_EQ(9, blanking[size_t(map2[i + 4] - 1)]) << i;
    }
    int one = map1[0], value = 0;
    ASSERT_EQ(0, dtf_read_blanking(&fh, &sim, &vz, &one, &value));
    EXPECT_EQ(1, value);
    int beyond = 13;
    EXPECT_EQ(-1, dtf_read_blanking(&fh, &sim, &vz, &beyond, &value));
    EXPECT_EQ(DTF_ERR_INDEX, dtf_last_error);
}
