#include "DtfTestSupport.h"
#include "dtf/dtf.h"

#include <algorithm>
#include <vector>

namespace
{
// Two unit hexahedra stacked in z, one zone each, with their five outer faces as
// boundary faces: zone 1 on its record "Wall", zone 2 on its record "Outlet".
DtfTestFile stackedZones(bool topCapListed = true)
{
    DtfTestFile file;
    const std::vector<int32_t> hex = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int32_t> sides = {1, 2, 6, 5, 2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8};
    std::vector<int> zones;
    for (int z = 0; z < 2; ++z)
    {
        DtfTestUnstructZone u;
        u.nodes = 8;
        u.cells[5] = 1;
        u.cellNodes = file.addInts(hex);
        u.xyz[0] = file.addDoubles({0, 1, 1, 0, 0, 1, 1, 0});
        u.xyz[1] = file.addDoubles({0, 0, 1, 1, 0, 0, 1, 1});
        u.xyz[2] = file.addDoubles({double(z), double(z), double(z), double(z), z + 1.0, z + 1.0, z + 1.0, z + 1.0});
        std::vector<int32_t> faces = sides;
        const std::vector<int32_t> cap = z == 0 ? std::vector<int32_t>{1, 4, 3, 2} : std::vector<int32_t>{5, 6, 7, 8};
        faces.insert(faces.end(), cap.begin(), cap.end());
        const int listed = z == 1 && !topCapListed ? 4 : 5;
        faces.resize(size_t(4 * listed));
        u.bfaces[2] = listed;
        u.bfaceNodes = file.addInts(faces);
        u.bfaceRecords = file.addInts(std::vector<int32_t>(size_t(listed), 1));
        u.bc = file.addBcList({{z + 1, "Wall", z == 0 ? "Wall" : "Outlet", {}, {}}}, false);
        zones.push_back(file.addUnstructZone(u));
    }
    file.addSimTable({file.addSim("flow", {zones[0], zones[1]})});
    return file;
}
}

class DtfVirtualZone : public DtfFolderTest
{
protected:
    int fh = 0, sim = 1, vz = 0;
};

TEST_F(DtfVirtualZone, TwoZonesMergeTheirSharedNodesAndFaces)
{
    const std::string p = path();
    stackedZones().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    EXPECT_EQ(12, dtf_node_count(&fh, &sim, &vz));
    EXPECT_EQ(2, dtf_cell_count(&fh, &sim, &vz));
    int32_t kinds[7], details[21];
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
    EXPECT_NE(map1[0], map2[4]);
    double x[12], y[12], z[12];
    int node = map2[4];
    EXPECT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &vz, &node, x, y, z, nullptr));
    EXPECT_EQ(2.0, z[0]);
    int32_t nodes[8];
    int cell = 2;
    EXPECT_EQ(0, dtf_cell_nodes(&fh, &sim, &vz, &cell, nodes));
    EXPECT_EQ(std::vector<int32_t>(map2, map2 + 8), std::vector<int32_t>(nodes, nodes + 8));
}

TEST_F(DtfVirtualZone, AnOuterFaceWithoutARecordIsAnError)
{
    const std::string p = path();
    stackedZones(false).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    EXPECT_EQ(-1, dtf_face_count(&fh, &sim, &vz));
    EXPECT_EQ(66, dtf_last_error);
    // Each zone alone still has its own faces.
    int z2 = 2;
    EXPECT_EQ(6, dtf_face_count(&fh, &sim, &z2));
}
