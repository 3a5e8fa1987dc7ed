/*
 * Checks reading, writing and deleting zone and sim records, for four kinds of zone and two file
 * versions, and the geometry helpers of structured zones. A changed record is held in memory and
 * goes to disk when another record of its kind is read or the file is closed, so several tests
 * read a second zone just to force that write. Optional fields that a record does not hold read as
 * -1. Library calls run through dtfCall, after which dtf_last_error tells the reason for a -1.
 */
#include "DtfTestSupport.h"
#include "dtf/io.h"
#include "dtf/ltable.h"
#include "dtf/sim.h"
#include "dtf/struct.h"
#include "dtf/zone.h"

#include <cmath>

namespace
{
// A file with one sim of a structured, a cartesian, an unstructured and a poly zone.
struct FourZones
{
    // The integers are record indices in the file, not the zone numbers 1 to 4 that the sim gives
    // to its zones.
    DtfTestFile file;
    int structZone, cartesian, unstruct, poly, sim, x;

    FourZones(bool big, const std::string& version) : file(big, version)
    {
        // One array serves as the coordinates of every zone that stores them and as the further
        // record of the cartesian zone. Deleting one of these zones therefore frees a record the
        // others still list.
        x = file.addDoubles({0, 1, 0, 1, 0, 1, 0, 1});
        DtfTestStructZone s;
        s.extents[0] = -5;
        s.dims[2] = 1;
        // Every zone stores its coordinates: a node count is held to them.
        s.records[0] = s.records[1] = s.records[2] = x;
        // The numbers 40 to 46 are markers, each used for one field, so that a read from the wrong
        // place shows up as a wrong number. They are compared as numbers and not followed.
        s.records[9] = 40;
        structZone = file.addStructZone(s);
        DtfTestCartesianZone c;
        c.dims[0] = 4;
        c.further = {x};
        cartesian = file.addCartesianZone(c);
        DtfTestUnstructZone u;
        u.extents[1] = 7;
        u.nodes = 4;
        std::fill_n(u.xyz, 3, x);
        u.cells[2] = 1;
        u.cellGroups = 41;
        u.vcTable = 42;
        u.blanking = 43;
        unstruct = file.addUnstructZone(u);
        DtfTestPolyZone p;
        p.data = 44;
        p.nodes = 6;
        std::fill_n(p.xyz, 3, x);
        p.twoD = 1;
        p.lists[20] = 45;
        p.vcTable = 46;
        poly = file.addPolyZone(p);
        sim = file.addSim("flow", {structZone, cartesian, unstruct, poly});
        file.addSimTable({sim});
    }
};

int slot(int zone, int which)
{
    // The last argument asks for a lookup only: a missing list gives -1. With false the list
    // record is created, as later tests do.
    return dtfCall([&] { return zone_list_record(0, 1, zone, which, true); });
}
}

class DtfZones : public DtfFolderTest, public ::testing::WithParamInterface<std::tuple<bool, const char*>>
{
};

TEST_P(DtfZones, EveryZoneKindReadsBack)
{
    const bool big = std::get<0>(GetParam());
    const std::string version = std::get<1>(GetParam());
    // Records of the older version have no VC table and no blanking field, so the markers given
    // for them must read as -1 and not as whatever bytes follow.
    const bool vcTables = version == "7.8.4";
    FourZones four(big, version);
    ASSERT_EQ(0, open(four.file));
    EXPECT_EQ(1, dtfCall([] { return dtf_simtable_count(0); }));
    EXPECT_EQ(4, dtfCall([] { return dtf_sim_zone_count(0, 1); }));
    const int kinds[] = {DTF_ZONE_STRUCT, DTF_ZONE_CARTESIAN, DTF_ZONE_UNSTRUCT, DTF_ZONE_POLY};
    for (int zone = 1; zone <= 4; ++zone)
        EXPECT_EQ(kinds[zone - 1], dtfCall([&] { return zone_kind(0, 1, zone); }));
    EXPECT_EQ(four.x, dtfCall([&] { return read_struct_zone(0, four.structZone).v[DTF_SZ_X]; }));
    EXPECT_EQ(-5.0, dtfCall([&] { return read_struct_zone(0, four.structZone).extents[0]; }));
    EXPECT_EQ(vcTables ? 40 : -1, slot(1, DTF_SLOT_VC_TABLE));
    EXPECT_EQ(vcTables ? 42 : -1, slot(3, DTF_SLOT_VC_TABLE));
    EXPECT_EQ(41, slot(3, DTF_SLOT_CELL_GROUP));
    EXPECT_EQ(vcTables ? 43 : -1, dtfCall([&] { return read_unstruct_zone(0, four.unstruct).v[DTF_UZ_BLANKING]; }));
    EXPECT_EQ(44, slot(4, DTF_SLOT_DATA));
    EXPECT_EQ(45, slot(4, DTF_SLOT_CELL_GROUP));
    EXPECT_EQ(vcTables ? 46 : -1, slot(4, DTF_SLOT_VC_TABLE));
    EXPECT_EQ((std::vector<int32_t>{four.x}), read_cartesian_zone(0, four.cartesian).further);
    // The structured zone is 2 x 2 x 1, which makes four nodes and, with a single layer, a 2D
    // zone. The poly zone is 2D by its own flag.
    EXPECT_EQ(4, dtfCall([] { return zone_node_count(0, 1, 1); }));
    EXPECT_EQ(4, dtfCall([] { return zone_node_count(0, 1, 3); }));
    EXPECT_EQ(6, dtfCall([] { return zone_node_count(0, 1, 4); }));
    EXPECT_EQ(1, dtfCall([] { return zone_is_2d(0, 1, 1); }));
    EXPECT_EQ(0, dtfCall([] { return zone_is_2d(0, 1, 3); }));
    EXPECT_EQ(1, dtfCall([] { return zone_is_2d(0, 1, 4); }));
    // Cartesian zones have no list slots; bad numbers are caught in order.
    EXPECT_EQ(-1, slot(2, DTF_SLOT_DATA));
    EXPECT_EQ(DTF_ERR_ZONETYPE, dtf_last_error);
    // The three calls each exceed one range: the file has one sim, the sim has four zones, and
    // handle 3 is not open.
    EXPECT_EQ(-1, dtfCall([] { return zone_node_count(0, 2, 1); }));
    EXPECT_EQ(DTF_ERR_SIM, dtf_last_error);
    EXPECT_EQ(-1, dtfCall([] { return zone_node_count(0, 1, 5); }));
    EXPECT_EQ(DTF_ERR_ZONE, dtf_last_error);
    EXPECT_EQ(-1, dtfCall([] { return zone_is_2d(3, 1, 1); }));
    EXPECT_EQ(DTF_ERR_FILE_HANDLE, dtf_last_error);
}

// Both values of the flag are combined with both versions, so the test runs four times.
INSTANTIATE_TEST_SUITE_P(OrdersAndVersions, DtfZones,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("7.8.4", "2.7.25")));

class DtfZoneRecords : public DtfFolderTest
{
};

TEST_F(DtfZoneRecords, ANewVcTableInAnOldFileReadsBackAfterItsRecordIsWritten)
{
    FourZones four(false, "2.7.25");
    // A second structured record outside the sim; it serves only to push the changed one out of
    // memory.
    const int other = four.file.addStructZone(DtfTestStructZone());
    ASSERT_EQ(0, open(four.file));
    const int table = dtfCall([] { return zone_list_record(0, 1, 1, DTF_SLOT_VC_TABLE, false); });
    ASSERT_GE(table, 0);
    EXPECT_EQ(DTF_VC, dtf_record_type(0, table));
    // Reading another structured record writes this one to disk.
    ASSERT_EQ(0, dtfCall([&] { read_struct_zone(0, other); }));
    EXPECT_EQ(table, slot(1, DTF_SLOT_VC_TABLE));
    // Writing the structured record did not raise the file's version, yet the new VC table was
    // found. The unstructured test below expects the opposite of the version.
    EXPECT_EQ(0, dtfCall([&] { return dtf_version_at_least(0, "2.7.26"); }));
}

TEST_F(DtfZoneRecords, OldUnstructuredRecordsKeepTheirLayoutAfterTheVersionIsStamped)
{
    DtfTestFile file(false, "2.7.25");
    DtfTestUnstructZone u;
    u.nodes = 3;
    u.cellGroups = 9;
    const int first = file.addUnstructZone(u);
    const int second = file.addUnstructZone(u);
    file.addSimTable({file.addSim("s", {first, second})});
    ASSERT_EQ(0, open(file));
    // Creating the data list changes the record of zone 1, which stays in memory until another
    // unstructured record is read.
    ASSERT_GE(dtfCall([] { return zone_list_record(0, 1, 1, DTF_SLOT_DATA, false); }), 0);
    // The first record goes to disk and stamps the writer's version.
    ASSERT_EQ(9, slot(2, DTF_SLOT_CELL_GROUP));
    EXPECT_EQ(1, dtfCall([] { return dtf_version_at_least(0, "7.8.4"); }));
    // The file now claims a version whose records have these fields, but the record of zone 2 was
    // never rewritten. Choosing the layout by the file's version alone would read past its old
    // fields.
    EXPECT_EQ(-1, slot(2, DTF_SLOT_VC_TABLE));
    EXPECT_EQ(-1, dtfCall([&] { return read_unstruct_zone(0, second).v[DTF_UZ_BLANKING]; }));
    EXPECT_EQ(176, dtf_record_size(0, first));
    ASSERT_EQ(0, close(0));
    // A fresh open sees the newer version from the start and must still read both records by their
    // old layout.
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(9, slot(2, DTF_SLOT_CELL_GROUP));
    EXPECT_GE(slot(1, DTF_SLOT_DATA), 0);
    EXPECT_EQ(-1, slot(1, DTF_SLOT_VC_TABLE));
}

TEST_F(DtfZoneRecords, ShortRecordsReadNoTrailingFields)
{
    DtfTestFile file;
    DtfTestUnstructZone u;
    // The record ends before the blanking field, so the 6 set below is not found on reading, while
    // the VC table still is.
    u.full = false;
    u.vcTable = 5;
    u.blanking = 6;
    const int zone = file.addUnstructZone(u);
    ASSERT_EQ(0, open(file));
    const dtf_unstruct_zone read = read_unstruct_zone(0, zone);
    EXPECT_EQ(5, read.v[DTF_UZ_VC_TABLE]);
    for (int i = DTF_UZ_BLANKING; i < DTF_UZ_FIELDS; ++i)
        EXPECT_EQ(-1, read.v[i]);
}

TEST_F(DtfZoneRecords, CorruptCountsAndSizesGiveErrors)
{
    DtfTestFile file;
    DtfTestCartesianZone c;
    c.further = {1};
    const int zone = file.addCartesianZone(c);
    // The bytes 100 to 103 hold the count of further records. Setting the outer two makes it far
    // larger than the record can supply, so the read must fail before it trusts the count.
    file.entries[static_cast<size_t>(zone)].body[100] = 0xFF;
    file.entries[static_cast<size_t>(zone)].body[103] = 0x7F;
    // Four bytes are too few for even the first fields of a structured zone.
    const int shortStruct = file.add(DTF_STRUCT, file.body().i32(2));
    ASSERT_EQ(0, open(file));
    EXPECT_EQ(-1, dtfCall([&] { read_cartesian_zone(0, zone); }));
    EXPECT_EQ(DTF_ERR_READ, dtf_last_error);
    EXPECT_EQ(-1, dtfCall([&] { read_struct_zone(0, shortStruct); }));
    EXPECT_EQ(DTF_ERR_READ, dtf_last_error);

    // A sim whose zone count runs past its record is refused at open.
    DtfTestFile badSim;
    // 0x40000000 zones of four bytes each need 2^32 bytes, a product that wraps to 0 in 32 bits
    // and would then seem to fit the record.
    badSim.addSimTable({badSim.add(DTF_SIM, badSim.body().text("s").i32(0x40000000))});
    EXPECT_EQ(-1, open(badSim, "sim.dtf"));
    EXPECT_EQ(DTF_ERR_READ, dtf_last_error);
}

TEST_F(DtfZoneRecords, WritingARecordThenReadingAnotherWritesTheFirst)
{
    FourZones four(true, "7.8.4");
    const int other = four.file.addStructZone(DtfTestStructZone());
    ASSERT_EQ(0, open(four.file));
    dtf_struct_zone zone = read_struct_zone(0, four.structZone);
    zone.v[DTF_SZ_NI] = 9;
    ASSERT_EQ(0, dtfCall([&] { write_struct_zone(0, four.structZone, zone); }));
    int32_t ni = 0;
    // The read goes straight to the file. The first size follows six doubles of extents, 6 * 8 =
    // 48 bytes into the record, and is still 2 because the change is only in memory.
    dtf_read_elements(0, dtf_record_offset(0, four.structZone) + 48, &ni, 1, DTF_ELEM_INT);
    EXPECT_EQ(2, ni);
    // Reading another structured record needs the place of the changed one, which is written
    // first; the same bytes then hold 9.
    ASSERT_EQ(0, dtfCall([&] { read_struct_zone(0, other); }));
    dtf_read_elements(0, dtf_record_offset(0, four.structZone) + 48, &ni, 1, DTF_ELEM_INT);
    EXPECT_EQ(9, ni);
}

TEST_F(DtfZoneRecords, DeletingAZoneDeletesWhatItOwnsAndTheSimDeletesItsZones)
{
    FourZones four(false, "7.8.4");
    ASSERT_EQ(0, open(four.file));
    // The zone takes its further record with it, and that is the coordinate array the other zones
    // list.
    ASSERT_EQ(0, dtfCall([&] { dtf_delete_record(0, four.cartesian); }));
    EXPECT_EQ(DTF_INVALID, dtf_record_type(0, four.x));
    EXPECT_EQ(DTF_INVALID, dtf_record_type(0, four.cartesian));
    EXPECT_EQ(DTF_STRUCT, dtf_record_type(0, four.structZone));
    // The structured zone lists the freed array too: deleting it again is an error.
    EXPECT_EQ(-1, dtfCall([&] { dtf_delete_record(0, four.structZone); }));
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
}

TEST_F(DtfZoneRecords, AChangedSimGetsTheUnionOfItsZoneBoundsAndADataListOnDemand)
{
    DtfTestFile file(true);
    DtfTestStructZone s;
    s.extents[0] = -1;
    s.extents[1] = 2;
    DtfTestUnstructZone u;
    const double box[6] = {0, 5, -3, 1, 0, 4};
    std::copy(box, box + 6, u.extents);
    const int a = file.addStructZone(s);
    const int b = file.addUnstructZone(u);
    const int c = file.addStructZone(s);
    const int sim = file.addSim("flow", {a, b, c});
    file.addSimTable({sim});
    ASSERT_EQ(0, open(file));
    EXPECT_EQ(148, dtf_record_size(0, sim));
    EXPECT_EQ(b, dtfCall([] { return dtf_zone_record(0, 1, 2); }));
    // A lookup must not create the list; only the second call, with false, does, and that is the
    // change to the sim.
    EXPECT_EQ(-1, dtfCall([] { return dtf_sim_data_record(0, 1, true); }));
    const int data = dtfCall([] { return dtf_sim_data_record(0, 1, false); });
    ASSERT_GE(data, 0);
    EXPECT_EQ(DTF_DATA, dtf_record_type(0, data));
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    const dtf_sim read = dtf_read_sim(0, dtf_find_simtable_record(0) == -1 ? -1 : dtf_sim_record(0, 1));
    EXPECT_EQ("flow", read.name);
    EXPECT_EQ(data, read.data);
    EXPECT_EQ(3u, read.zones.size());
    // The smallest of the lower and the largest of the upper bounds per axis: x runs from min(-1,
    // 0) = -1 to max(2, 5) = 5. The remaining values come from the box of the unstructured zone.
    EXPECT_EQ((std::vector<double>{-1, 5, -3, 1, 0, 4}), std::vector<double>(read.bounds, read.bounds + 6));
}

TEST(DtfStructZone, CellsFacesAndHandedness)
{
    const int32_t cube[3] = {2, 2, 2};
    std::vector<int32_t> nodes(8);
    struct_cell_nodes(cube, nodes.data());
    // Nodes are numbered with i fastest, then j, then k. The layer with the higher k comes first,
    // and each layer is walked around its rim, hence 5, 6, 8, 7 and not 5, 6, 7, 8.
    EXPECT_EQ((std::vector<int32_t>{5, 6, 8, 7, 1, 2, 4, 3}), nodes);
    EXPECT_EQ(6, struct_face_count(cube));
    const int32_t flat[3] = {3, 2, 1};
    EXPECT_EQ(1, struct_is_2d(flat));
    // In a flat zone the edges count as faces: two along i in each of two rows and one along j in
    // each of three columns, seven in all.
    EXPECT_EQ(2 * 2 + 3 * 1, struct_face_count(flat));
    std::vector<int32_t> quads(8);
    struct_cell_nodes(flat, quads.data());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5, 4, 2, 3, 6, 5}), quads);

    const int32_t dims[3] = {3, 3, 3};
    std::vector<double> x, y, z;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
            {
                x.push_back(i);
                y.push_back(j);
                z.push_back(k);
            }
    // The third argument is the number of nodes the arrays hold and the mode is their type, 1 for
    // float and 2 for double. An error gives -1, which differs from both answers.
    auto leftHanded = [&](const std::vector<double>& xs, const int32_t* d, int64_t n, int mode) {
        return dtfCall([&] { return struct_is_left_handed(xs.data(), y.data(), z.data(), n, d, mode); });
    };
    EXPECT_EQ(0, leftHanded(x, dims, 27, 2));
    // Negating one axis reverses the handedness and keeps the shape.
    std::vector<double> mirrored = x;
    for (double& v : mirrored)
        v = -v;
    EXPECT_EQ(1, leftHanded(mirrored, dims, 27, 2));
    const std::vector<float> xf(mirrored.begin(), mirrored.end()), yf(y.begin(), y.end()), zf(z.begin(), z.end());
    EXPECT_EQ(1, dtfCall([&] { return struct_is_left_handed(xf.data(), yf.data(), zf.data(), 27, dims, 1); }));
    // One node thin along i: right-handed, and only the zone's own nodes are read.
    const int32_t thin[3] = {1, 3, 3};
    EXPECT_EQ(0, leftHanded(std::vector<double>(9, 0.0), thin, 9, 2));
    // These sizes ask for 36 nodes where the arrays hold 27, so they must be refused before any
    // coordinate is read.
    const int32_t tooMany[3] = {3, 3, 4};
    EXPECT_EQ(-1, leftHanded(x, tooMany, 27, 2));
    EXPECT_EQ(DTF_ERR_DIMENSIONS, dtf_last_error);
    // The product of these sizes is near 2^93 and overflows 64 bits, so it has to be checked
    // without being computed in full.
    const int32_t huge[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(-1, leftHanded(x, huge, 27, 2));
    EXPECT_EQ(DTF_ERR_DIMENSIONS, dtf_last_error);
    EXPECT_EQ(-1, leftHanded(x, dims, 27, 3));
    EXPECT_EQ(DTF_ERR_DATA_TYPE, dtf_last_error);
}
