#pragma once
// Writes DTF files for the tests straight from the format's layouts, without the
// library: header, records and record directory, in either byte order.

#include <cstdint>
#include <string>
#include <vector>

// Bytes in the byte order of one file.
class DtfBytes
{
public:
    explicit DtfBytes(bool bigEndian) : big(bigEndian) {}

    DtfBytes& u32(uint32_t value);
    DtfBytes& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    // Two 32-bit words, low word first.
    DtfBytes& i64(int64_t value);
    DtfBytes& f32(float value);
    DtfBytes& f64(double value);
    // A fixed 80-byte field, NUL-padded; a text of 80 characters has no terminator.
    DtfBytes& text(const std::string& value, size_t width = 80);
    DtfBytes& raw(const std::vector<uint8_t>& value);

    bool big;
    std::vector<uint8_t> bytes;
};

struct DtfTestEntry
{
    int32_t type;
    int32_t refs;
    std::vector<uint8_t> body;
    // -1: data of its own; otherwise the index of the entry whose data it shares.
    int sharesWith;
};

class DtfTestFile
{
public:
    explicit DtfTestFile(bool bigEndian = false, std::string version = "7.8.4");

    DtfBytes body() const { return DtfBytes(big); }
    // Adds a record; returns its directory index. The directory itself is entry 0.
    int add(int32_t type, const DtfBytes& body);
    int addFree();
    int addShared(int index);

    int addInts(const std::vector<int32_t>& values);
    int addSingles(const std::vector<float>& values);
    int addDoubles(const std::vector<double>& values);
    int addStrings(const std::vector<std::string>& values);
    // Run list: length, value, length, value, ...
    int addRleInts(const std::vector<int32_t>& runs);
    int addRleDoubles(const std::vector<double>& runs);
    int addStringTable(const std::vector<int32_t>& records);
    int addSimTable(const std::vector<int32_t>& sims);
    int addSim(const std::string& name, const std::vector<int32_t>& zones, int32_t dataList = -1);

    std::vector<uint8_t> bytes() const;
    void write(const std::string& path) const;

    // Where the header ends and the first record starts in this version.
    int64_t headerEnd() const;

    bool big;
    std::string version;
    std::string createdBy = "Karvello tests";
    std::string programVersion = "1.0";
    std::string title = "Test title";
    std::string origin = "Test origin";
    int32_t created = 1000000000;
    int32_t modified = 1000000100;
    std::vector<DtfTestEntry> entries;

private:
    bool atLeast(int major, int minor, int patch) const;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
