#include "DtfTestSupport.h"
#include "dtf/dtf.h"

#include <cmath>
#include <vector>

namespace
{
// Two unit hexahedra stacked in z, one zone each, whose touching caps are the two sides
// of one arbitrary interface (zone 1 side 1, zone 2 side 2); their other faces are walls.
// Sim data: "Arb_Ints_Present" 1, and with a mode of 0 or more "ARB_INT_PERT_MODE".
// Zone 2's side takes the key secondKey. As a thin wall the caps say so and the sim data
// says "Thin_Walls_Present" instead.
DtfTestFile interfaceZones(int mode, bool modeAsReal = false, int secondKey = 0, bool thinWall = false)
{
    DtfTestFile file;
    std::vector<DtfTestData> simData = {
        {thinWall ? "Thin_Walls_Present" : "Arb_Ints_Present", "None", 1, 0, file.addInts({1}), -1}};
    if (mode >= 0)
        simData.push_back({"ARB_INT_PERT_MODE", "None", modeAsReal ? 2 : 1, 0,
                           modeAsReal ? file.addDoubles({double(mode)}) : file.addInts({mode}), -1});
    std::vector<int> zones;
    for (int z = 0; z < 2; ++z)
    {
        DtfTestUnstructZone u = unitHexahedron(file, z);
        std::vector<int32_t> faces = hexahedronSides;
        const std::vector<int32_t> outer = z == 0 ? std::vector<int32_t>{1, 4, 3, 2} : std::vector<int32_t>{5, 6, 7, 8};
        const std::vector<int32_t> touching =
            z == 0 ? std::vector<int32_t>{5, 6, 7, 8} : std::vector<int32_t>{1, 4, 3, 2};
        faces.insert(faces.end(), outer.begin(), outer.end());
        faces.insert(faces.end(), touching.begin(), touching.end());
        u.bfaces[2] = 6;
        u.bfaceNodes = file.addInts(faces);
        u.bfaceRecords = file.addInts({1, 1, 1, 1, 1, 2});
        const std::string prefix = thinWall ? "Thin_Wall" : "Arbitrary_Interface";
        const DtfTestValue key{prefix + "_Key", "Constant", {{"VALUE", z == 0 ? 0 : secondKey}}, {}, {}};
        const DtfTestValue side{prefix + "_Side", "Constant", {{"VALUE", z + 1}}, {}, {}};
        u.bc = file.addBcList(
            {{1, "Wall", "Wall", {}, {}},
             {2, "Interface", "Slide", {{"Interface_Type", thinWall ? "Thin_Wall" : "Arbitrary"}}, {key, side}}},
            false);
        zones.push_back(file.addUnstructZone(u));
    }
    file.addSimTable({file.addSim("flow", {zones[0], zones[1]}, file.addDataList(simData))});
    return file;
}
}

class DtfArbitraryInterface : public DtfFolderTest
{
protected:
    int fh = 0, sim = 1, vz = 0;
};

TEST_F(DtfArbitraryInterface, TheChosenSideMovesSoTheZonesStayApart)
{
    struct Case
    {
        const char* what;
        int mode;
        int nodes, sharedFaces, moved;
    };
    const Case cases[] = {
        // The caps' nodes are all rim nodes, so moving interiors only keeps them shared.
        {"mode absent: interiors", -1, 12, 1, 0},
        {"mode 0: nothing moves", 0, 12, 1, 0},
        {"mode 1: side 2 moves", 1, 16, 0, 4},
        {"mode 3: both sides move", 3, 16, 0, 8},
    };
    for (const Case& c : cases)
    {
        const std::string p = path();
        const DtfTestFile file = interfaceZones(c.mode);
        file.write(p);
        fh = dtf_open_file(p.c_str(), nullptr);
        ASSERT_EQ(0, fh) << c.what;
        EXPECT_EQ(c.nodes, dtf_node_count(&fh, &sim, &vz)) << c.what;
        int32_t kinds[7], details[21];
        EXPECT_EQ(12 - c.sharedFaces, dtf_face_summary(&fh, &sim, &vz, kinds, details)) << c.what;
        // Caps that stay together make one interface face of both cells.
        EXPECT_EQ(c.sharedFaces, details[7]) << c.what;
        // Moved by a tiny step up in x, in memory only.
        std::vector<double> x(size_t(c.nodes)), y(size_t(c.nodes)), z(size_t(c.nodes));
        int all = 0;
        ASSERT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &vz, &all, x.data(), y.data(), z.data(), nullptr));
        int moved = 0;
        for (double v : x)
            if (v != 0 && v != 1)
            {
                ++moved;
                EXPECT_LT(std::fabs(v - std::round(v)), 1e-12) << c.what;
            }
        EXPECT_EQ(c.moved, moved) << c.what;
        int z2 = 2;
        double zx[8], zy[8], zz[8];
        ASSERT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &z2, &all, zx, zy, zz, nullptr));
        EXPECT_EQ((std::vector<double>{0, 1, 1, 0, 0, 1, 1, 0}), std::vector<double>(zx, zx + 8)) << c.what;
        EXPECT_EQ(0, dtf_close_file(&fh)) << c.what;
        EXPECT_EQ(file.bytes(), readFileBytes(p)) << c.what;
    }
}

TEST_F(DtfArbitraryInterface, BadModesAreErrors)
{
    struct Case
    {
        const char* what;
        DtfTestFile file;
        dtf_error_code error;
    };
    const Case cases[] = {
        {"a real mode", interfaceZones(1, true), DTF_ERR_PERTURBATION_DATA},
        {"mode 7", interfaceZones(7), DTF_ERR_PERTURBATION_DATA},
        {"a thin wall moving all of one side", interfaceZones(1, false, 0, true), DTF_ERR_THIN_WALL_MODE},
    };
    for (const Case& c : cases)
    {
        c.file.write(path());
        fh = dtf_open_file(path().c_str(), nullptr);
        ASSERT_EQ(0, fh) << c.what;
        EXPECT_EQ(-1, dtf_node_count(&fh, &sim, &vz)) << c.what;
        EXPECT_EQ(c.error, dtf_last_error) << c.what;
        EXPECT_EQ(0, dtf_close_file(&fh)) << c.what;
    }
    // Thin walls move interiors only, and a cap has none: the zones keep sharing it.
    interfaceZones(-1, false, 0, true).write(path());
    fh = dtf_open_file(path().c_str(), nullptr);
    ASSERT_EQ(0, fh);
    EXPECT_EQ(12, dtf_node_count(&fh, &sim, &vz));
}

TEST_F(DtfArbitraryInterface, ASideWithoutItsOtherSideIsWrittenOutAndLeftAlone)
{
    const std::string p = path();
    interfaceZones(1, false, 5).write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    EXPECT_EQ(12, dtf_node_count(&fh, &sim, &vz));
    // Each zone got a marking array per removed set: 2 on its own cap's nodes.
    int z1 = 1, z2 = 2;
    ASSERT_EQ(2, dtf_zone_data_count(&fh, &sim, &z1));
    char name[80], units[32];
    int32_t count = 0, dataType = 0, topoType = 0;
    int first = 1, second = 2, all = 0, ints = 1;
    ASSERT_EQ(0, dtf_zone_data_info(&fh, &sim, &z2, &second, name, &count, &dataType, units, &topoType));
    EXPECT_STREQ("Set_(-6)", name);
    EXPECT_EQ(8, count);
    int32_t marks[8];
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z2, &second, &all, marks, &ints));
    EXPECT_EQ((std::vector<int32_t>{2, 2, 2, 2, 0, 0, 0, 0}), std::vector<int32_t>(marks, marks + 8));
    ASSERT_EQ(0, dtf_read_zone_data(&fh, &sim, &z1, &first, &all, marks, &ints));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 2, 2, 2, 2}), std::vector<int32_t>(marks, marks + 8));
}
