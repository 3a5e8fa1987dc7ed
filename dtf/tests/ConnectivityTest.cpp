#include "DtfTestSupport.h"
#include "dtf/connect_table.h"
#include "dtf/data.h"
#include "dtf/array.h"
#include "dtf/sim.h"
#include "dtf/zone.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Sanitizers that reserve shadow memory, which no address-space limit leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SHADOW_MEMORY
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SHADOW_MEMORY
#endif
#endif

namespace
{
// One sim of one unstructured zone with the given cells and surface faces.
struct UnstructFile
{
    DtfTestFile file;
    DtfTestUnstructZone zone;

    UnstructFile(int nodes, const int32_t cells[6], const std::vector<int32_t>& c2n)
    {
        zone.nodes = nodes;
        std::copy(cells, cells + 6, zone.cells);
        zone.cellNodes = file.addInts(c2n);
    }

    void boundary(const int32_t counts[3], const std::vector<int32_t>& nodes, const std::vector<int32_t>& records)
    {
        std::copy(counts, counts + 3, zone.bfaces);
        zone.bfaceNodes = file.addInts(nodes);
        zone.bfaceRecords = file.addInts(records);
    }

    void finish()
    {
        const int z = file.addUnstructZone(zone);
        file.addSimTable({file.addSim("flow", {z})});
    }
};

std::vector<int32_t> faceNodes(const dtf_cte& cte, int face, int n)
{
    return {cte.f2n.begin() + (face - 1) * n, cte.f2n.begin() + face * n};
}

std::vector<int32_t> pair(const dtf_cte& cte, int face)
{
    return {cte.f2c[size_t(2 * (face - 1))], cte.f2c[size_t(2 * face - 1)]};
}
}

class DtfConnectivity : public DtfFolderTest
{
protected:
    const dtf_cte* cte(int zone = 1)
    {
        const dtf_cte* result = nullptr;
        if (dtfCall([&] { result = &get_cte(0, 1, zone); }) != 0)
            return nullptr;
        return result;
    }
};

TEST_F(DtfConnectivity, TwoHexahedraShareOneInteriorFace)
{
    const int32_t cells[6] = {0, 0, 0, 0, 0, 2};
    UnstructFile u(12, cells, {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 9, 10, 11, 12});
    u.finish();
    ASSERT_EQ(0, open(u.file));
    const dtf_cte* c = cte();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(11, c->faces);
    EXPECT_EQ(11, c->face_details[8]);
    EXPECT_EQ(11, c->face_kinds[2]);
    EXPECT_EQ(0, c->bfaces);
    EXPECT_EQ(11, c->interior);
    EXPECT_EQ(2, c->cells);
    EXPECT_EQ(44, c->f2n_length);
    // The upper face of the first cell is the lower face of the second, met third.
    EXPECT_EQ((std::vector<int32_t>{6, 5, 8, 7}), faceNodes(*c, 3, 4));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), pair(*c, 3));
    for (int face : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_EQ((std::vector<int32_t>{face <= 6 ? 1 : 2, -1}), pair(*c, face)) << face;
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 3, 7, 8, 9, 10, 11}), c->c2f);
    // Asked again, the same table comes back.
    EXPECT_EQ(c, cte());
}

TEST_F(DtfConnectivity, TetrahedraWithBoundaryFacesTakeTheCellsNodeOrder)
{
    const int32_t cells[6] = {0, 0, 2, 0, 0, 0};
    UnstructFile u(5, cells, {1, 2, 3, 4, 2, 3, 4, 5});
    const int32_t counts[3] = {0, 6, 0};
    u.boundary(counts, {4, 1, 2, 3, 1, 4, 1, 3, 2, 2, 3, 5, 3, 4, 5, 4, 2, 5}, {1, 1, 2, 2, 1, 2});
    u.finish();
    ASSERT_EQ(0, open(u.file));
    const dtf_cte* c = cte();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(7, c->faces);
    EXPECT_EQ(6, c->face_details[3]);
    EXPECT_EQ(1, c->face_details[5]);
    EXPECT_EQ(6, c->bfaces);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), faceNodes(*c, 1, 3));
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), faceNodes(*c, 7, 3));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), pair(*c, 7));
    EXPECT_EQ((std::vector<int32_t>{1, -1}), pair(*c, 1));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), c->bface_numbers);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2, 1, 2}), c->bface_records);
}

TEST_F(DtfConnectivity, BadConnectivityIsAnErrorAndLeavesNoTable)
{
    const int32_t tet[6] = {0, 0, 1, 0, 0, 0};
    const int32_t three[3] = {0, 3, 0};
    struct Case
    {
        const char* what;
        std::vector<int32_t> c2n;
        std::vector<int32_t> bfaceNodes;
        dtf_error_code error;
    } cases[] = {
        {"node above the node count", {1, 2, 3, 9}, {}, DTF_ERR_HASHING},
        {"node 0", {0, 2, 3, 4}, {}, DTF_ERR_HASHING},
        {"cell list shorter than the cell counts", {1, 2, 3}, {}, DTF_ERR_CONNECTIVITY},
        {"boundary face listed three times", {1, 2, 3, 4}, {1, 2, 4, 4, 2, 1, 2, 1, 4}, DTF_ERR_HASHING},
    };
    for (const Case& k : cases)
    {
        UnstructFile u(4, tet, k.c2n);
        if (!k.bfaceNodes.empty())
            u.boundary(three, k.bfaceNodes, {1, 1, 1});
        u.finish();
        ASSERT_EQ(0, open(u.file)) << k.what;
        EXPECT_EQ(nullptr, cte()) << k.what;
        EXPECT_EQ(k.error, dtf_last_error) << k.what;
        EXPECT_EQ(0, dtfCall([] { return cte_exists(0, 1, 1); })) << k.what;
        EXPECT_EQ(0, close(0));
    }

    // A run list that claims far more nodes than the cells use is refused before it is
    // expanded.
    UnstructFile runs(4, tet, {});
    runs.zone.cellNodes = runs.file.addRleInts({2000000000, 1});
    runs.finish();
    ASSERT_EQ(0, open(runs.file));
    EXPECT_EQ(nullptr, cte());
    EXPECT_EQ(DTF_ERR_CONNECTIVITY, dtf_last_error);
    EXPECT_EQ(0, close(0));
}

TEST_F(DtfConnectivity, ANodeCountTheFileDoesNotHoldSizesNoTable)
{
#ifdef SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    // Two billion nodes in a file of a few hundred bytes, no cells: the face hash would be
    // sized from the node count.
    const int32_t none[6] = {};
    UnstructFile u(2000000000, none, {});
    u.finish();
    u.file.write(path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const rlimit limit = {1u << 30, 1u << 30};
        setrlimit(RLIMIT_AS, &limit);
        int faces = -1;
        const int fh = reopen();
        if (fh == 0)
            faces = dtfCall([] { return get_cte(0, 1, 1).faces; });
        _exit(faces == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace
{
// A unit cube beside a pentagonal prism on its x = 1 side, stored as faces only; the
// prism is cell 1 and the cube cell 2, so completion puts the cube first.
DtfTestFile cubeAndPrism()
{
    DtfTestFile file;
    // A cell-valued array that completion must reorder with the cells.
    const int zone =
        addCubeBesidePrism(file, file.addDataList({{"Temperature", "K", 2, 4, file.addDoubles({300, 400}), -1}}));
    file.addSimTable({file.addSim("flow", {zone})});
    return file;
}
}

TEST_F(DtfConnectivity, PolyhedralZoneIsCompletedAndKeptComplete)
{
    ASSERT_EQ(0, open(cubeAndPrism()));
    const dtf_cte* c = cte();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(DTF_CTE_POLY, c->kind);
    EXPECT_EQ(12, c->faces);
    EXPECT_EQ(9, c->face_details[6]);
    EXPECT_EQ(1, c->face_details[8]);
    EXPECT_EQ(2, c->face_details[18]);
    EXPECT_EQ(10, c->face_kinds[2]);
    EXPECT_EQ(2, c->face_kinds[6]);
    EXPECT_EQ(1, c->cell_kinds[5]);
    EXPECT_EQ(1, c->cell_kinds[10]);
    EXPECT_EQ(11, c->bfaces);
    EXPECT_EQ(std::vector<int32_t>{9}, c->poly_cell_starts);
    EXPECT_EQ((std::vector<int32_t>{41, 46}), c->poly_face_starts);
    // Every one-sided face got the default record that completion added.
    ASSERT_EQ(1u, c->bcs.size());
    EXPECT_EQ("Default_added_in_DTF", c->bcs[0].name);
    EXPECT_EQ("Default", c->bcs[0].type);
    EXPECT_EQ(0, close(0));

    ASSERT_EQ(0, reopen());
    dtf_poly_zone p;
    ASSERT_EQ(0, dtfCall([&] { p = read_poly_zone(0, dtf_zone_record(0, 1, 1)); }));
    EXPECT_EQ(1, p.complete);
    auto ints = [](int record) {
        std::vector<int32_t> v;
        dtfCall([&] { v = dtf_load_numeric_as<int32_t>(0, record); });
        return v;
    };
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 6, 7, 9, 10, 11, 12, 13, 14}), ints(p.v[DTF_PZ_C2N]));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 10, 6, 7, 8, 9, 10, 11, 12}), ints(p.v[DTF_PZ_C2F]));
    EXPECT_EQ((std::vector<int32_t>{6, 7}), ints(p.v[DTF_PZ_FACES_PER_CELL]));
    // The shared face is the only interior quadrilateral: number 10, cube then prism.
    const std::vector<int32_t> f2c = ints(p.v[DTF_PZ_F2C]);
    EXPECT_EQ(1, f2c[18]);
    EXPECT_EQ(2, f2c[19]);
    const std::vector<int32_t> f2n = ints(p.v[DTF_PZ_F2N]);
    ASSERT_EQ(50u, f2n.size());
    EXPECT_EQ((std::vector<int32_t>{2, 3, 7, 6}), std::vector<int32_t>(f2n.begin() + 36, f2n.begin() + 40));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}), ints(p.v[DTF_PZ_BFACE_NUMBERS]));
    const int data = p.data;
    int32_t map[2] = {};
    double temperature[2] = {};
    ASSERT_EQ(0, dtfCall([&] {
        dtf_read_data(0, data, dtf_find_zone_data(0, 1, 1, "POLY_CELL_MAP"), map, DTF_INT_DATA);
        dtf_read_data(0, data, dtf_find_zone_data(0, 1, 1, "Temperature"), temperature, DTF_DOUBLE_DATA);
    }));
    EXPECT_EQ(1, map[0]);
    EXPECT_EQ(0, map[1]);
    EXPECT_EQ(400, temperature[0]);
    EXPECT_EQ(300, temperature[1]);
    // A complete zone is not completed again: the file stays as it is.
    const std::vector<uint8_t> before = readFileBytes(path());
    EXPECT_NE(nullptr, cte());
    EXPECT_EQ(0, close(0));
    EXPECT_EQ(before, readFileBytes(path()));
}
