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
