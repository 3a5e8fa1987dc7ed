#include "DtfTestSupport.h"
#include "dtf/connect_table.h"
#include "dtf/dtf.h"

#include <vector>

namespace
{
using Ints = std::vector<int32_t>;

// A structured zone of 3 x 2 x 3 nodes (four cells, i and k two each) with its six sides
// on one BC record, VC records "water" and a blockage, and blocks 1 (zone cells 1 and 3,
// key 11), 2 (zone cell 4, key 22) and 3 (every cell, key 33).
DtfTestFile blockZone(const Ints& targets, const Ints& vcs, bool innerPatches)
{
    DtfTestFile file;
    DtfTestStructZone s;
    s.dims[0] = 3;
    s.dims[1] = 2;
    s.dims[2] = 3;
    std::vector<double> xyz[3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
            {
                xyz[0].push_back(i);
                xyz[1].push_back(j);
                xyz[2].push_back(k);
            }
    for (int c = 0; c < 3; ++c)
        s.records[c] = file.addDoubles(xyz[c]);
    std::vector<Ints> patches = {{1, 3, 1, 2, 1, 1}, {1, 3, 1, 2, 3, 3}, {1, 1, 1, 2, 1, 3},
                                 {3, 3, 1, 2, 1, 3}, {1, 3, 1, 1, 1, 3}, {1, 3, 2, 2, 1, 3}};
    // The faces between zone cell 4 and its neighbours, outer faces once it is blocked.
    if (innerPatches)
        patches.insert(patches.end(), {{2, 3, 1, 2, 2, 2}, {2, 2, 1, 2, 2, 3}});
    for (Ints& patch : patches)
    {
        const int faces = std::max(1, patch[1] - patch[0]) * std::max(1, patch[3] - patch[2]) *
                          std::max(1, patch[5] - patch[4]);
        patch.push_back(file.addInts(Ints(size_t(faces), 1)));
    }
    s.records[6] = file.addPatches(patches);
    s.records[5] = file.addBcList({{1, "Wall", "Wall", {}, {}}}, false);
    DtfTestValue block{"Type", "Constant", {}, {}, {{"Type_name", "Block"}}};
    s.records[7] = file.addVcList({{"Fluid", "water", {}}, {"Properties", "plug", {block}}}, false);
    s.records[8] = file.addBlocks({{11, 1, 2, 1, 2, 1, 3}, {22, 2, 3, 1, 2, 2, 3}, {33, 1, 3, 1, 2, 1, 3}});
    s.records[9] = file.addVcTable(targets, vcs);
    file.addSimTable({file.addSim("flow", {file.addStructZone(s)})});
    return file;
}
}

class DtfVirtualZoneVcs : public DtfFolderTest
{
};

TEST_F(DtfVirtualZoneVcs, BlocksOrderTheCellsGiveThemGroupsAndBlockagesBlankThem)
{
    struct Group
    {
        int32_t key;
        Ints cells;
    };
    struct Case
    {
        const char* what;
        Ints targets, vcs;
        bool innerPatches;
        int nodes;
        Ints zoneCells;
        std::vector<Group> groups;
        Ints vcTable;
        size_t vcRecords;
    };
    const Case cases[] = {
        // Cells go in with k fastest while the zone numbers them i fastest.
        {"no blocks", {}, {}, false, 18, {1, 3, 2, 4}, {}, {}, 0},
        // Cells without a VC come first, then those of each block.
        {"one block", {1}, {1}, false, 18, {2, 4, 1, 3}, {{11, {3, 4}}}, {1, 1}, 1},
        // Two VCs over the same cells share one group.
        {"two blocks of the same cells", {1, 1}, {1, 1}, false, 18, {2, 4, 1, 3}, {{11, {3, 4}}}, {1, 1, 1, 2}, 2},
        // The blocked cell and the two nodes only it uses leave.
        {"a blockage", {1, 2}, {1, 2}, true, 16, {2, 1, 3}, {{11, {2, 3}}}, {1, 1}, 1},
        {"all blocked", {3}, {2}, false, 0, {}, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(0, open(blockZone(c.targets, c.vcs, c.innerPatches))) << c.what;
        int fh = 0, sim = 1, vz = 0;
        EXPECT_EQ(c.nodes, dtf_node_count(&fh, &sim, &vz)) << c.what;
        const dtf_cte* table = find_cte(fh, sim, 0);
        ASSERT_NE(nullptr, table) << c.what;
        EXPECT_EQ(c.zoneCells, table->cell_to_zone_cell) << c.what;
        ASSERT_EQ(c.groups.size(), table->cell_groups.size()) << c.what;
        for (size_t g = 0; g < c.groups.size(); ++g)
        {
            EXPECT_EQ(c.groups[g].key, table->cell_groups[g].key) << c.what;
            EXPECT_EQ(c.groups[g].cells, table->cell_groups[g].cells) << c.what;
        }
        EXPECT_EQ(c.vcTable, table->vc_table) << c.what;
        ASSERT_EQ(c.vcRecords, table->vcs.size()) << c.what;
        // The key went into the group; the record keeps only its own values.
        for (const dtf_vc_record& record : table->vcs)
            EXPECT_TRUE(record.values.empty()) << c.what;
        EXPECT_EQ(0, close(fh)) << c.what;
    }
}

TEST_F(DtfVirtualZoneVcs, PairsOutsideTheZonesListsAreErrors)
{
    struct Case
    {
        const char* what;
        Ints targets, vcs;
        dtf_error_code error;
    };
    const Case cases[] = {
        {"VC record 0", {1}, {0}, DTF_ERR_VC},
        {"VC record 3 of 2", {1}, {3}, DTF_ERR_VC},
        {"block 4 of 3", {4}, {1}, DTF_ERR_VC_BLOCK},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(0, open(blockZone(c.targets, c.vcs, false))) << c.what;
        int fh = 0, sim = 1, vz = 0;
        EXPECT_EQ(-1, dtf_node_count(&fh, &sim, &vz)) << c.what;
        EXPECT_EQ(c.error, dtf_last_error) << c.what;
        EXPECT_EQ(0, close(fh)) << c.what;
    }
}
