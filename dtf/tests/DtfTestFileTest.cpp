// The test file writer is checked against bytes worked out by hand from the layouts,
// so that it does not merely mirror the library's reading.

#include "DtfTestFile.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t n)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
}
}

TEST(DtfTestFile, LittleEndianHeaderRecordAndDirectoryBytes)
{
    DtfTestFile file(false);
    file.created = 0x11223344;
    EXPECT_EQ(1, file.addInts({1, -2}));
    const std::vector<uint8_t> bytes = file.bytes();
    ASSERT_EQ(1564u + 44u, bytes.size());
    EXPECT_EQ((std::vector<uint8_t>{'C', 'F', 'D', '\n', 0}), slice(bytes, 0, 5));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0,
                                    0x44, 0x33, 0x22, 0x11}),
              slice(bytes, 1120, 20));
    EXPECT_EQ((std::vector<uint8_t>{'7', '.', '8', '.', '4', 0}), slice(bytes, 1144, 6));
    EXPECT_EQ((std::vector<uint8_t>{'T', 'e', 's', 't', ' ', 'o'}), slice(bytes, 1464, 6));
    // Directory offset 1564 = 0x61C, as two words, low word first.
    EXPECT_EQ((std::vector<uint8_t>{0x1C, 0x06, 0, 0, 0, 0, 0, 0}), slice(bytes, 1544, 8));
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), slice(bytes, 1552, 12));
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0,                                  // entries
                                    0xFF, 0, 0, 0, 1, 0, 0, 0,                    // directory
                                    0x1C, 0x06, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0,
                                    3, 0, 0, 0, 1, 0, 0, 0,                       // the array
                                    0x10, 0x06, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}),
              slice(bytes, 1564, 44));
}

TEST(DtfTestFile, BigEndianHeaderRecordAndOldDirectoryBytes)
{
    DtfTestFile file(true, "2.0");
    file.addFree();
    file.addDoubles({1.0});
    const std::vector<uint8_t> bytes = file.bytes();
    // Before 2.1 the header ends after the title; before 7.0.0 the directory offset
    // is the 32-bit field at 1132 and entries take 16 bytes.
    ASSERT_EQ(1464u + 16u + 4u + 3u * 16u, bytes.size());
    EXPECT_EQ((std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0x05, 0xC8}),
              slice(bytes, 1120, 16));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
              slice(bytes, 1464, 16));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 3,                                        // entries
                                    0, 0, 0, 0xFF, 0, 0, 0, 1, 0, 0, 0x05, 0xC8, 0, 0, 0, 52,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x05, 0xB8, 0, 0, 0, 16}),
              slice(bytes, 1480, 52));
}

namespace
{
// The little-endian int32 at a byte offset of a record body.
int32_t word(const std::vector<uint8_t>& body, size_t offset)
{
    return static_cast<int32_t>(uint32_t(body[offset]) | uint32_t(body[offset + 1]) << 8 |
                                uint32_t(body[offset + 2]) << 16 | uint32_t(body[offset + 3]) << 24);
}

const std::vector<uint8_t>& bodyOf(const DtfTestFile& file, int index)
{
    return file.entries[static_cast<size_t>(index)].body;
}
}

TEST(DtfTestFile, ZoneRecordsFollowTheVersionLayouts)
{
    DtfTestFile current;
    DtfTestStructZone s;
    s.dims[0] = 3;
    s.records[9] = 44;
    const std::vector<uint8_t>& sb = bodyOf(current, current.addStructZone(s));
    ASSERT_EQ(100u, sb.size());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), slice(sb, 8, 8));
    EXPECT_EQ(3, word(sb, 48));
    EXPECT_EQ(44, word(sb, 96));

    DtfTestUnstructZone u;
    u.nodes = 8;
    u.cells[2] = 5;
    u.bc = 12;
    u.blanking = 13;
    const std::vector<uint8_t>& ub = bodyOf(current, current.addUnstructZone(u));
    ASSERT_EQ(176u, ub.size());
    EXPECT_EQ(8, word(ub, 48));
    EXPECT_EQ(5, word(ub, 72));
    EXPECT_EQ(12, word(ub, 136));
    EXPECT_EQ(13, word(ub, 152));

    DtfTestPolyZone p;
    p.data = 21;
    p.cells = 4;
    p.lists[20] = 22;
    p.vcTable = 23;
    const std::vector<uint8_t>& pb = bodyOf(current, current.addPolyZone(p));
    ASSERT_EQ(200u, pb.size());
    EXPECT_EQ(21, word(pb, 0));
    EXPECT_EQ(4, word(pb, 88));
    EXPECT_EQ(22, word(pb, 172));
    EXPECT_EQ(23, word(pb, 176));

    DtfTestCartesianZone c;
    c.further = {31, 32};
    const std::vector<uint8_t>& cb = bodyOf(current, current.addCartesianZone(c));
    ASSERT_EQ(112u, cb.size());
    EXPECT_EQ(2, word(cb, 100));
    EXPECT_EQ(32, word(cb, 108));

    DtfTestFile old(false, "2.7.25");
    EXPECT_EQ(96u, bodyOf(old, old.addStructZone(s)).size());
    EXPECT_EQ(148u, bodyOf(old, old.addUnstructZone(u)).size());
    EXPECT_EQ(176u, bodyOf(old, old.addPolyZone(p)).size());
    u.full = false;
    EXPECT_EQ(152u, bodyOf(current, current.addUnstructZone(u)).size());
}

TEST(DtfTestFile, ListRecordBytes)
{
    DtfTestFile file;
    const std::vector<uint8_t>& data = bodyOf(file, file.addDataList({{"p", "Pa", 2, 1, 7, 8}}));
    ASSERT_EQ(132u, data.size());
    EXPECT_EQ('p', data[4]);
    EXPECT_EQ((std::vector<uint8_t>{'P', 'a', 0}), slice(data, 84, 3));
    EXPECT_EQ((std::vector<int32_t>{2, 1, 7, 8}),
              (std::vector<int32_t>{word(data, 116), word(data, 120), word(data, 124), word(data, 128)}));

    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 3, 4, 5, 6, 9}), [&] {
        const std::vector<uint8_t>& b = bodyOf(file, file.addPatches({{1, 2, 3, 4, 5, 6, 9}}));
        std::vector<int32_t> w;
        for (size_t o = 0; o < b.size(); o += 4)
            w.push_back(word(b, o));
        return w;
    }());
    const std::vector<uint8_t>& groups = bodyOf(file, file.addCellGroups({7, 9}, {10, 11}));
    EXPECT_EQ(20u, groups.size());
    EXPECT_EQ(9, word(groups, 8));
    EXPECT_EQ(10, word(groups, 12));
    EXPECT_EQ(28u + 4u, bodyOf(file, file.addBlocks({{1, 1, 2, 1, 2, 1, 2}})).size());
    EXPECT_EQ(12u, bodyOf(file, file.addVcTable({1}, {2})).size());
    EXPECT_EQ(12u, bodyOf(file, file.addLegacyCells(6, 3, 4)).size());
    EXPECT_EQ(4u + 28u, bodyOf(file, file.addLegacyBlocks({{1, 2, 1, 2, 1, 2, 5}})).size());
    const std::vector<uint8_t>& point = bodyOf(file, file.addPoint({1, 2, 3}));
    EXPECT_EQ(64u, point.size());
    EXPECT_EQ(3, word(point, 12));

    const std::vector<uint8_t>& boundary =
        bodyOf(file, file.addLegacyBoundary({{"Wall", "w1", 5, {11, 12, 13, 14}}}));
    ASSERT_EQ(4u + 264u, boundary.size());
    EXPECT_EQ('w', boundary[4 + 160]);
    EXPECT_EQ(5, word(boundary, 244));
    EXPECT_EQ(14, word(boundary, 260));
    DtfTestFile oldFile(false, "2.7.0");
    EXPECT_EQ(4u + 272u, bodyOf(oldFile, oldFile.addLegacyVolume({{"t", "n", "m", 3, {1, 2, 3, 4, 5, 6}}})).size());
    const std::vector<uint8_t>& volume = bodyOf(file, file.addLegacyVolume({{"t", "n", "m", 3, {1, 2, 3, 4, 5, 6}}}));
    ASSERT_EQ(4u + 280u, volume.size());
    EXPECT_EQ(3, word(volume, 244));
    EXPECT_EQ(1, word(volume, 256));
    EXPECT_EQ(6, word(volume, 276));
}

TEST(DtfTestFile, ConditionListsInlineAndByReference)
{
    DtfTestFile file;
    const DtfTestBc bc{4, "Wall", "w", {{"Flow", "NO_SLIP"}}, {{"T", "Constant", {}, {{"VALUE", 2.5}}, {}}}};
    const std::vector<uint8_t>& inlineBc = bodyOf(file, file.addBcList({bc}, false));
    // n, key, type, name, c, 2 names, v, name, kind, ni, nr, 1 name, 1 double, ns.
    ASSERT_EQ(4u + 4 + 160 + 4 + 160 + 4 + 160 + 4 + 4 + 80 + 8 + 4, inlineBc.size());
    EXPECT_EQ(4, word(inlineBc, 4));
    EXPECT_EQ('W', inlineBc[8]);
    EXPECT_EQ(1, word(inlineBc, 168));
    const size_t refsBefore = file.entries.size();
    const std::vector<uint8_t> refBc = bodyOf(file, file.addBcList({bc}, true));
    // The seven distinct strings each got a string record, added before the list.
    ASSERT_EQ(refsBefore + 8, file.entries.size());
    ASSERT_EQ(4u + 20 + 8 + 20 + 12, refBc.size());
    EXPECT_EQ(static_cast<int32_t>(refsBefore), word(refBc, 8));
    EXPECT_EQ(9, file.entries[refsBefore].type);
    const std::vector<uint8_t>& table = bodyOf(file, file.addReferencedStringTable());
    EXPECT_EQ(4u + 7 * 4, table.size());

    const std::vector<uint8_t>& vc =
        bodyOf(file, file.addVcList({{"Properties", "steel", {{"Type", "Constant", {}, {}, {{"Type_Name", "x"}}}}}}, true));
    ASSERT_EQ(4u + 12 + 20 + 8, vc.size());
    EXPECT_EQ(1, word(vc, 12));
}
