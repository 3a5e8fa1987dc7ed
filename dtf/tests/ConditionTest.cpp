#include "DtfTestSupport.h"
#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/data.h"
#include "dtf/legacy.h"
#include "dtf/ltable.h"
#include "dtf/string_table.h"
#include "dtf/vc_record.h"
#include "dtf/zone.h"

namespace
{
int addZoneFile(DtfTestFile& file, const DtfTestUnstructZone& zone)
{
    const int record = file.addUnstructZone(zone);
    file.addSimTable({file.addSim("s", {record})});
    return record;
}

int zoneSlot(int which, bool noCreate = true)
{
    return dtfCall([&] { return zone_list_record(0, 1, 1, which, noCreate); });
}

const dtf_bc_record wall{4, "Wall", "hot wall", {{"Flow", "NO_SLIP"}, {"Heat", "ISOTHERMAL"}},
                         {{"Temperature", "Constant", {"n"}, {3}, {"VALUE"}, {300.5}, {"unit"}, {"K"}}}};
}

class DtfConditions : public DtfFolderTest
{
};

TEST_F(DtfConditions, DataArraysAddFindUpdateInANewTypeAndReadBack)
{
    DtfTestFile file;
    addZoneFile(file, DtfTestUnstructZone());
    ASSERT_EQ(0, open(file));
    const int list = zoneSlot(DTF_SLOT_DATA, false);
    ASSERT_GE(list, 0);
    const std::vector<double> same(1000, 2.5);
    const std::vector<int32_t> ints = {1, 2, 3};
    ASSERT_EQ(0, dtfCall([&] {
        dtf_add_data(0, list, "wall temp", 1000, same.data(), DTF_DOUBLE_DATA, "K", 1);
        dtf_add_data(0, list, "ids", 3, ints.data(), DTF_INT_DATA, "", 4);
    }));
    EXPECT_EQ(1, dtfCall([] { return dtf_find_zone_data(0, 1, 1, "wall temp"); }));
    EXPECT_EQ(1, dtfCall([] { return dtf_find_zone_data(0, 1, 1, "wall_temp"); }));
    EXPECT_EQ(-1, dtfCall([] { return dtf_find_zone_data(0, 1, 1, "WALL_TEMP"); }));
    const dtf_zd first = dtf_read_data_list(0, list)[0];
    EXPECT_EQ(DTF_RLE_DOUBLE, dtf_record_type(0, first.values));
    EXPECT_EQ(DTF_DOUBLE, dtf_record_type(0, first.range));
    // New values of another type keep every digit.
    const std::vector<double> reals = {1.5, -2.25};
    ASSERT_EQ(0, dtfCall([&] { dtf_update_data(0, list, 2, "ids", 2, reals.data(), DTF_DOUBLE_DATA, "m", 3); }));
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    const int again = zoneSlot(DTF_SLOT_DATA);
    EXPECT_EQ(2, dtfCall([&] { return dtf_data_count(0, again); }));
    const dtf_data_info_result info = dtf_data_info(0, again, 2);
    EXPECT_EQ(DTF_DOUBLE_DATA, info.data_type);
    EXPECT_EQ(3, info.topo_type);
    EXPECT_EQ("m", info.units);
    EXPECT_EQ(2, info.count);
    std::vector<double> read(2);
    ASSERT_EQ(0, dtfCall([&] { dtf_read_data(0, again, 2, read.data(), DTF_DOUBLE_DATA); }));
    EXPECT_EQ(reals, read);
    double range[2];
    dtf_read_array(range, 0, dtf_read_data_list(0, again)[1].range, DTF_KIND_DOUBLE);
    EXPECT_EQ(-2.25, range[0]);
    EXPECT_EQ(1.5, range[1]);
    double one = 0;
    ASSERT_EQ(0, dtfCall([&] { dtf_read_data_element(0, again, 1, 999, &one, DTF_DOUBLE_DATA); }));
    EXPECT_EQ(2.5, one);
    ASSERT_EQ(0, dtfCall([&] { dtf_update_data(0, again, 1, "gone", 0, nullptr, DTF_DOUBLE_DATA, "", 1); }));
    EXPECT_EQ(-1, dtf_read_data_list(0, again)[0].values);
    EXPECT_EQ(-1, dtfCall([&] { dtf_add_data(0, again, "bad", 1, ints.data(), 5, "", 1); }));
    EXPECT_EQ(DTF_ERR_DATA_TYPE, dtf_last_error);
}

class DtfConditionForms : public DtfFolderTest, public ::testing::WithParamInterface<std::tuple<bool, bool>>
{
};

TEST_P(DtfConditionForms, BcAndVcListsReadBackAndAreStoredWithReferencesOnceChanged)
{
    const bool big = std::get<0>(GetParam());
    const bool references = std::get<1>(GetParam());
    DtfTestFile file(big);
    const DtfTestBc bc{4, "Wall", "hot wall", {{"Flow", "NO_SLIP"}, {"Heat", "ISOTHERMAL"}},
                       {{"Temperature", "Constant", {{"n", 3}}, {{"VALUE", 300.5}}, {{"unit", "K"}}}}};
    const DtfTestVc vc{"Properties", "steel", {{"Density", "Constant", {}, {{"Rho", 7800}}, {}}}};
    DtfTestUnstructZone zone;
    zone.bc = file.addBcList({bc}, references);
    zone.vc = file.addVcList({vc}, references);
    if (references)
        file.addReferencedStringTable();
    addZoneFile(file, zone);
    ASSERT_EQ(0, open(file));
    const dtf_vc_record steel{"Properties", "steel", {{"Density", "Constant", {}, {}, {"Rho"}, {7800}, {}, {}}}};
    EXPECT_EQ(std::vector<dtf_bc_record>{wall}, dtf_read_bc_records(0, zone.bc));
    EXPECT_EQ(std::vector<dtf_vc_record>{steel}, dtf_read_vc_records(0, zone.vc));
    dtf_bc_record inlet{5, "Inlet", "in", {}, {}};
    EXPECT_EQ(2, dtfCall([&] { return dtf_add_bc_record(0, 1, 1, inlet); }));
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(1, dtf_has_string_table(0));
    EXPECT_EQ((std::vector<dtf_bc_record>{wall, inlet}), dtf_read_bc_records(0, zoneSlot(DTF_SLOT_BC)));
    EXPECT_EQ(std::vector<dtf_vc_record>{steel}, dtf_read_vc_records(0, zoneSlot(DTF_SLOT_VC)));
    EXPECT_GE(dtf_record_size(0, zoneSlot(DTF_SLOT_BC)), dtf_bc_list_size({wall, inlet}));
}

INSTANTIATE_TEST_SUITE_P(OrdersAndForms, DtfConditionForms, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST(DtfConditionSizes, ReferenceFormSizes)
{
    EXPECT_EQ(24, dtf_bc_list_size({dtf_bc_record()}));
    dtf_bc_record three;
    three.categories = {{"Flow", "NO_SLIP"}, {"Motion", "FIXV_CART"}, {"Heat", "ISOTHERMAL"}};
    EXPECT_EQ(48, dtf_bc_list_size({three}));
    dtf_vc_record properties;
    dtf_add_vc_value(properties, "Type", "Constant").strings = {"x"};
    dtf_add_vc_value(properties, "Density", "Constant").reals = {1.0};
    EXPECT_EQ(76, dtf_vc_list_size({properties}));
}

TEST_F(DtfConditions, LegacyBoundaryRecordsConvertWithoutChangingTheFile)
{
    DtfTestFile file(false, "2.7.20");
    const int noneNames = file.addStrings({"<None>", "Vel"});
    const int reals = file.addDoubles({1, 2});
    const int sixInts = file.addInts({0, 0, 0, 0, 0, 1});
    DtfTestUnstructZone zone;
    zone.bc = file.addLegacyBoundary({{"fixm", "in", 3, {file.addInts({0, 0, 0, 0, 0}), -1, reals, noneNames}},
                                      {"Wall", "w5", 4, {file.addInts({0, 0, 0, 0, 0}), -1, -1, -1}},
                                      {"WALL", "w6", 5, {sixInts, -1, -1, -1}},
                                      {"Odd", "o", 6, {-1, -1, -1, -1}}});
    addZoneFile(file, zone);
    file.write(path());
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    const std::vector<dtf_bc_record> records = dtf_read_bc_records(0, zone.bc);
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ((dtf_bc_record{3, "Inlet", "in", {{"Flow", "FIXV_CART"}}, {{"Vel", "constANT", {}, {}, {"VALUE"}, {2}, {}, {}}}}),
              records[0]);
    EXPECT_EQ("qflag_not_mapped_in_DTF", records[1].categories[2].second);
    EXPECT_EQ("ADIABATIC", records[2].categories[2].second);
    EXPECT_EQ("Odd", records[3].type);
    EXPECT_TRUE(records[3].categories.empty());
    ASSERT_EQ(0, close(0));
    EXPECT_EQ(before, readFileBytes(path()));

    // Once changed, the list replaces the legacy record and its parameter arrays go.
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(5, dtfCall([] { return dtf_add_bc_record(0, 1, 1, dtf_bc_record()); })) << dtf_last_error;
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(DTF_BC_RECORD, dtf_record_type(0, zoneSlot(DTF_SLOT_BC)));
    EXPECT_EQ(records[0], dtf_read_bc_records(0, zoneSlot(DTF_SLOT_BC))[0]);
}

namespace
{
// A file of 2.7.20 with a structured zone of two legacy blocks and an unstructured
// zone of six legacy cells.
struct LegacyVolumes
{
    DtfTestFile file{false, "2.7.20"};

    explicit LegacyVolumes(bool corrupt = false)
    {
        // Each list owns its parameter arrays.
        auto volumes = [&] {
            const int reals = file.addDoubles({1000, 0.5, 1, 2, 3, 9});
            const std::vector<DtfTestLegacyVolume> list = {
                {"Fluid", "water", "v1", 7,
                 {file.addInts({0}), file.addStrings({"QFLAG"}), reals,
                  file.addStrings({"Rho", "K", "Kx", "Ky", "Kz", "Q"}), -1, -1}},
                {"Solid", "steel", "v2", 9,
                 {file.addInts({1}), file.addStrings({"QFLAG"}), file.addDoubles({1, 2, 3}),
                  file.addStrings({"kx", "KY", "kz"}), -1, -1}}};
            return file.addLegacyVolume(list);
        };
        DtfTestStructZone s;
        s.records[7] = volumes();
        s.records[8] = corrupt ? file.addBlocks({})
                               : file.addLegacyBlocks({{1, 2, 1, 2, 1, 2, file.addInts({1})},
                                                       {1, 2, 1, 2, 1, 2, file.addInts({2})}});
        DtfTestUnstructZone u;
        u.vc = volumes();
        u.cellGroups = file.addLegacyCells(6, file.addInts({1, 2, 3, 4, 5, 6}), file.addInts({1, 1, 2, 1, 2, 1}));
        file.addSimTable({file.addSim("s", {file.addStructZone(s), file.addUnstructZone(u)})});
    }
};
}

void checkUpgraded();

TEST_F(DtfConditions, AnOlderFileIsUpgradedWhenFirstTouchedAndReadsTheSameAfterwards)
{
    LegacyVolumes legacy;
    ASSERT_EQ(0, open(legacy.file));
    auto check = [&] { ASSERT_EQ(0, dtfCall([&] { checkUpgraded(); })) << dtf_last_error; };
    check();
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(1, dtf_version_at_least(0, "7.8.4"));
    EXPECT_EQ(1, dtf_has_string_table(0));
    check();
}

void checkUpgraded()
{
    {
        const int groupsRecord = dtfCall([] { return zone_list_record(0, 1, 2, DTF_SLOT_CELL_GROUP, true); });
        const dtf_cell_groups groups = dtf_read_cell_groups(0, groupsRecord);
        ASSERT_EQ((std::vector<int32_t>{7, 9}), groups.keys);
        std::vector<int32_t> cells(4);
        dtf_read_array(cells.data(), 0, groups.records[0], DTF_KIND_INT);
        EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 6}), cells);
        EXPECT_EQ(2, dtf_array_length(0, groups.records[1]));
        const int structVc = dtfCall([] { return zone_list_record(0, 1, 1, DTF_SLOT_VC, true); });
        const std::vector<dtf_vc_record> vcs = dtf_read_vc_records(0, structVc);
        ASSERT_EQ(3u, vcs.size());
        EXPECT_EQ("v1", vcs[0].name);
        // Type, material, density, and the isotropic conductivity only.
        ASSERT_EQ(4u, vcs[0].values.size());
        EXPECT_EQ("Conductivity", vcs[0].values[3].name);
        EXPECT_EQ("Constant", vcs[0].values[3].kind);
        // Type, material and the anisotropic conductivity.
        ASSERT_EQ(3u, vcs[1].values.size());
        EXPECT_EQ((std::vector<std::string>{"Kx", "Ky", "Kz"}), vcs[1].values[2].real_names);
        EXPECT_EQ((std::vector<double>{1, 2, 3}), vcs[1].values[2].reals);
        EXPECT_EQ("Source_Terms", vcs[2].type);
        EXPECT_TRUE(vcs[2].values.empty());
        const dtf_vc_table table = dtf_read_vc_table(0, zone_list_record(0, 1, 1, DTF_SLOT_VC_TABLE, true));
        EXPECT_EQ((std::vector<int32_t>{1, 2, 2}), table.targets);
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), table.vcs);
        const std::vector<dtf_block> blocks = dtf_read_blocks(0, zone_list_record(0, 1, 1, DTF_SLOT_BLOCK, true));
        ASSERT_EQ(2u, blocks.size());
        EXPECT_EQ(9, blocks[1].key);
    }
}

TEST_F(DtfConditions, AFailedUpgradeWritesNothing)
{
    LegacyVolumes legacy(true);
    legacy.file.write(path());
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    // The legacy lists stay legacy: every later read of them is refused the same way.
    for (int read = 0; read < 2; ++read)
    {
        EXPECT_EQ(-1, dtfCall([] { dtf_read_cell_groups(0, zone_list_record(0, 1, 2, DTF_SLOT_CELL_GROUP, true)); }));
        EXPECT_EQ(DTF_ERR_VC_CORRUPT, dtf_last_error);
        EXPECT_EQ(-1, dtfCall([] { dtf_read_vc_records(0, zone_list_record(0, 1, 1, DTF_SLOT_VC, true)); }));
        EXPECT_EQ(DTF_ERR_VC_CORRUPT, dtf_last_error);
    }
    ASSERT_EQ(0, close(0));
    EXPECT_EQ(before, readFileBytes(path()));
}

TEST_F(DtfConditions, AnUpgradeStoppedByAFailingWriteIsNeverStored)
{
    LegacyVolumes legacy;
    legacy.file.write(path());
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    int writes = 0;
    // The upgrade gets some writes done, then the disk fails.
    dtf_set_disk_hook([&](const char* step) { return std::string(step) != "write" || ++writes < 3; });
    EXPECT_EQ(-1, dtfCall([] { dtf_read_cell_groups(0, zone_list_record(0, 1, 2, DTF_SLOT_CELL_GROUP, true)); }));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    dtf_set_disk_hook(nullptr);
    EXPECT_EQ(-1, dtfCall([] { dtf_read_vc_records(0, zone_list_record(0, 1, 1, DTF_SLOT_VC, true)); }));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_FALSE(dtf_file_is_open(0));
    EXPECT_EQ(before, readFileBytes(path()));
}

TEST_F(DtfConditions, DeletingListsDeletesWhatTheyOwn)
{
    DtfTestFile file;
    const int a = file.addInts({1});
    const int b = file.addInts({2});
    const int patches = file.addPatches({{1, 1, 1, 1, 1, 1, a}});
    const int groups = file.addCellGroups({7}, {b});
    const int vcs = file.addVcList({}, false);
    ASSERT_EQ(0, open(file));
    for (const int record : {patches, groups, vcs})
        ASSERT_EQ(0, dtfCall([&] { dtf_delete_record(0, record); }));
    for (const int record : {a, b, patches, groups, vcs})
        EXPECT_EQ(DTF_INVALID, dtf_record_type(0, record));
}
