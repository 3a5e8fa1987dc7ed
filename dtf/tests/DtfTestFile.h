#pragma once
// Writes DTF files for the tests straight from the format's layouts, without the
// library: header, records and record directory, in either byte order.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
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

// Records of zones and condition lists as the format lays them out; record fields
// default to -1 (none).
struct DtfTestStructZone
{
    double extents[6] = {0, 1, 0, 1, 0, 1};
    int32_t dims[3] = {2, 2, 2};
    // x, y, z, blanking, data, BC, patch, VC, block, VC table.
    int32_t records[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct DtfTestUnstructZone
{
    double extents[6] = {0, 1, 0, 1, 0, 1};
    int32_t nodes = 0;
    int32_t xyz[3] = {-1, -1, -1};
    int32_t cells[6] = {};
    int32_t cellNodes = -1;
    int32_t ifaces[3] = {};
    int32_t ifaceNodes = -1;
    int32_t ifaceRecords = -1;
    int32_t bfaces[3] = {};
    int32_t bfaceNodes = -1;
    int32_t bfaceRecords = -1;
    int32_t data = -1, bc = -1, vc = -1, cellGroups = -1, vcTable = -1, blanking = -1;
    int32_t extra[4] = {-1, -1, -1, -1};
    // Files from 2.7.26 on: the full record with the five trailing fields, padded to
    // 176 bytes as this library reserves it, or only up to the VC table.
    bool full = true;
};

struct DtfTestPolyZone
{
    int32_t data = -1, complete = 0, twoD = 0;
    double extents[6] = {0, 1, 0, 1, 0, 1};
    int32_t nodes = 0;
    int32_t xyz[3] = {-1, -1, -1};
    int32_t faces = 0, bfaces = 0, ifaces = 0, cells = 0;
    // Nodes-per-face record through the cell group list, in file order.
    int32_t lists[21];
    int32_t vcTable = -1, blanking = -1;
    int32_t extra[4] = {-1, -1, -1, -1};
    bool full = true;
    DtfTestPolyZone();
};

struct DtfTestCartesianZone
{
    double extents[6] = {0, 1, 0, 1, 0, 1};
    int32_t dims[3] = {2, 2, 2};
    int32_t records[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<int32_t> further;
};

struct DtfTestData
{
    std::string name;
    std::string units;
    int32_t dataType;
    int32_t topoType;
    int32_t values;
    int32_t range;
};

struct DtfTestValue
{
    std::string name;
    std::string kind;
    std::vector<std::pair<std::string, int32_t>> ints;
    std::vector<std::pair<std::string, double>> reals;
    std::vector<std::pair<std::string, std::string>> strings;
};

struct DtfTestBc
{
    int32_t key;
    std::string type;
    std::string name;
    std::vector<std::pair<std::string, std::string>> categories;
    std::vector<DtfTestValue> values;
};

struct DtfTestVc
{
    std::string type;
    std::string name;
    std::vector<DtfTestValue> values;
};

struct DtfTestLegacyBoundary
{
    std::string oldType;
    std::string name;
    int32_t key;
    // int values, int names, real values, real names.
    int32_t records[4];
};

struct DtfTestLegacyVolume
{
    std::string type;
    std::string name;
    std::string thirdName;
    int32_t key;
    // int values, int names, real values, real names, and from 2.7.1 on two more.
    int32_t records[6];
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

    int addStructZone(const DtfTestStructZone& zone);
    int addUnstructZone(const DtfTestUnstructZone& zone);
    int addPolyZone(const DtfTestPolyZone& zone);
    int addCartesianZone(const DtfTestCartesianZone& zone);
    int addDataList(const std::vector<DtfTestData>& entries);
    // Condition lists in the inline form, or with string references, whose string
    // records are made once each; addReferencedStringTable lists them all.
    int addBcList(const std::vector<DtfTestBc>& records, bool references);
    int addVcList(const std::vector<DtfTestVc>& records, bool references);
    int addReferencedStringTable();
    int addPatches(const std::vector<std::vector<int32_t>>& patches);
    int addBlocks(const std::vector<std::vector<int32_t>>& blocks);
    int addCellGroups(const std::vector<int32_t>& keys, const std::vector<int32_t>& records);
    int addVcTable(const std::vector<int32_t>& targets, const std::vector<int32_t>& vcs);
    int addLegacyBoundary(const std::vector<DtfTestLegacyBoundary>& entries);
    int addLegacyVolume(const std::vector<DtfTestLegacyVolume>& entries);
    // Each block: six extent values and its array record.
    int addLegacyBlocks(const std::vector<std::vector<int32_t>>& blocks);
    int addLegacyCells(int32_t count, int32_t cells, int32_t numbers);
    int addPoint(const std::vector<int32_t>& records);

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

    bool atLeast(int major, int minor, int patch) const;

private:
    void name(DtfBytes& b, const std::string& value, bool references);
    void values(DtfBytes& b, const std::vector<DtfTestValue>& list, bool references);
    std::map<std::string, int> stringRecords;
};

std::vector<uint8_t> readFileBytes(const std::string& path);

// A unit cube beside a pentagonal prism on its x = 1 side, stored as faces only (the prism
// is cell 1, the cube cell 2), with the given data list: the zone, to be added, or added,
// returning the zone record.
DtfTestPolyZone cubeBesidePrism(DtfTestFile& file, int32_t data = -1);
int addCubeBesidePrism(DtfTestFile& file, int32_t data = -1);
// A unit hexahedron from z = base to base + 1, nodes 1..4 below, as one unstructured zone
// without faces or records yet; its four side faces are hexahedronSides.
DtfTestUnstructZone unitHexahedron(DtfTestFile& file, double base);
extern const std::vector<int32_t> hexahedronSides;
