#include "DtfTestSupport.h"
#include "dtf/mb_node.h"
#include "dtf/proc_arb_int_nodes.h"
#include "dtf/vz_coord_table.h"

#include <vector>

TEST(DtfNodeHash, PointsMergeByExactCoordinatesAndCollectTheirInstances)
{
    dtf_node_hash hash(3);
    const int first = node_hash_add(hash, 0, 4, 1, 2, 3, false);
    // Another zone's node at the same point joins it; the same instance twice adds nothing.
    EXPECT_EQ(first, node_hash_add(hash, 1, 0, 1, 2, 3, false));
    EXPECT_EQ(first, node_hash_add(hash, 1, 0, 1, 2, 3, false));
    ASSERT_EQ(1u, hash.nodes.size());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), hash.nodes[0].zones);
    EXPECT_EQ((std::vector<int32_t>{5, 1}), hash.nodes[0].zone_nodes);
    // Kept separate, the same coordinates make a second point.
    const int second = node_hash_add(hash, 2, 0, 1, 2, 3, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, node_hash_find_instance(hash, 1, 2, 3, 1, 0));
    EXPECT_EQ(second, node_hash_find_instance(hash, 1, 2, 3, 2, 0));
    EXPECT_EQ(-1, node_hash_find_instance(hash, 1, 2, 3, 3, 0));
    EXPECT_EQ(-1, node_hash_find(hash, 1, 2, 3.0000000000000004));
    // -0 and +0 are one point.
    const int zero = node_hash_add(hash, 0, 0, 0.0, 0.0, 0.0, false);
    EXPECT_EQ(node_key(0.0, 0.0, 0.0, 7), node_key(-0.0, 0.0, -0.0, 7));
    EXPECT_EQ(zero, node_hash_find(hash, -0.0, 0.0, -0.0));
}

TEST(DtfBoundaryEdges, TheRimOfAPatchOfFaces)
{
    // Two triangles sharing the edge 1-2: the four outer edges, in the order first met.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 1, 3, 3, 2}), boundary_edges({{0, 1, 2}, {2, 1, 3}}));
    // An open chain of edges has its two ends on the rim.
    EXPECT_EQ((std::vector<int32_t>{4, 7}), boundary_edges({{4, 5}, {5, 6}, {6, 7}}));
    // A repeated node of a face does not make an edge.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 2, 2, 0}), boundary_edges({{0, 1, 1, 2}}));
}

class DtfCoordinateTable : public DtfFolderTest
{
};

TEST_F(DtfCoordinateTable, HoldsOneSimAndServesItsMovedCoordinates)
{
    DtfTestFile file;
    DtfTestUnstructZone u = unitHexahedron(file, 0);
    const int zone = file.addUnstructZone(u);
    file.addSimTable({file.addSim("a", {zone}), file.addSim("b", {zone})});
    ASSERT_EQ(0, open(file));
    EXPECT_EQ(0, dtfCall([&] { return build_vz_coords(0, 1); }));
    EXPECT_TRUE(vz_coords_hold(0, 1));
    EXPECT_EQ(0, dtfCall([&] { set_vz_coords(0, 1, 1, 2, 9, 8, 7); }));
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(0, dtfCall([&] { return read_vz_coords(0, 1, 1, 2, &x, &y, &z, nullptr); }));
    EXPECT_EQ(9.0, x);
    // Another sim reads from the file, which keeps its coordinates.
    EXPECT_EQ(0, dtfCall([&] { return read_vz_coords(0, 2, 1, 2, &x, &y, &z, nullptr); }));
    EXPECT_EQ(1.0, x);
    EXPECT_TRUE(vz_coords_hold(0, 1));
    // A node outside the zone is refused.
    EXPECT_EQ(-1, dtfCall([&] { return read_vz_coords(0, 1, 1, 9, &x, &y, &z, nullptr); }));
    EXPECT_EQ(DTF_ERR_INDEX, dtf_last_error);
    free_vz_coords();
    EXPECT_FALSE(vz_coords_hold(0, 1));
}
