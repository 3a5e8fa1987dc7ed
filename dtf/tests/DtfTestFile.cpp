#include "DtfTestFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

DtfBytes& DtfBytes::u32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (big ? 24 - 8 * i : 8 * i)));
    return *this;
}

DtfBytes& DtfBytes::i64(int64_t value)
{
    const uint64_t v = static_cast<uint64_t>(value);
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
}

DtfBytes& DtfBytes::f32(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return u32(word);
}

DtfBytes& DtfBytes::f64(double value)
{
    uint64_t word;
    std::memcpy(&word, &value, 8);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(word >> (big ? 56 - 8 * i : 8 * i)));
    return *this;
}

DtfBytes& DtfBytes::text(const std::string& value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes.push_back(i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
    return *this;
}

DtfBytes& DtfBytes::raw(const std::vector<uint8_t>& value)
{
    bytes.insert(bytes.end(), value.begin(), value.end());
    return *this;
}

DtfTestFile::DtfTestFile(bool bigEndian, std::string fileVersion)
    : big(bigEndian), version(std::move(fileVersion))
{
    entries.push_back({255, 1, {}, -1});
}

bool DtfTestFile::atLeast(int major, int minor, int patch) const
{
    int v[3] = {-1, -1, -1};
    std::sscanf(version.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]);
    const int w[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i)
        if (v[i] != w[i])
            return v[i] > w[i];
    return true;
}

int64_t DtfTestFile::headerEnd() const
{
    if (atLeast(7, 0, 0))
        return 1552;
    return atLeast(2, 1, -1) ? 1544 : 1464;
}

int DtfTestFile::add(int32_t type, const DtfBytes& body)
{
    entries.push_back({type, 1, body.bytes, -1});
    return static_cast<int>(entries.size()) - 1;
}

int DtfTestFile::addFree()
{
    entries.push_back({-1, 0, {}, -1});
    return static_cast<int>(entries.size()) - 1;
}

int DtfTestFile::addShared(int index)
{
    entries.push_back({entries[static_cast<size_t>(index)].type, 1, {}, index});
    return static_cast<int>(entries.size()) - 1;
}

namespace
{
// An array record body: the count, for float64 the reserved -1, then the values.
template <class T, class Put>
DtfBytes counted(DtfBytes b, const std::vector<T>& values, bool reserved, Put put)
{
    b.i32(static_cast<int32_t>(values.size()));
    if (reserved)
        b.i32(-1);
    for (const T& v : values)
        put(b, v);
    return b;
}

void putInt(DtfBytes& b, int32_t v)
{
    b.i32(v);
}

void putDouble(DtfBytes& b, double v)
{
    b.f64(v);
}
}

int DtfTestFile::addInts(const std::vector<int32_t>& values)
{
    return add(3, counted(body(), values, false, putInt));
}

int DtfTestFile::addSingles(const std::vector<float>& values)
{
    return add(2, counted(body(), values, false, [](DtfBytes& b, float v) { b.f32(v); }));
}

int DtfTestFile::addDoubles(const std::vector<double>& values)
{
    return add(1, counted(body(), values, true, putDouble));
}

int DtfTestFile::addStrings(const std::vector<std::string>& values)
{
    return add(9, counted(body(), values, false, [](DtfBytes& b, const std::string& v) { b.text(v); }));
}

int DtfTestFile::addRleInts(const std::vector<int32_t>& runs)
{
    return add(19, counted(body(), runs, false, putInt));
}

int DtfTestFile::addRleDoubles(const std::vector<double>& runs)
{
    return add(20, counted(body(), runs, true, putDouble));
}

int DtfTestFile::addStringTable(const std::vector<int32_t>& records)
{
    return add(27, counted(body(), records, false, putInt));
}

int DtfTestFile::addSimTable(const std::vector<int32_t>& sims)
{
    return add(12, counted(body(), sims, false, putInt));
}

int DtfTestFile::addSim(const std::string& name, const std::vector<int32_t>& zones, int32_t dataList)
{
    DtfBytes b = body();
    b.text(name).i32(static_cast<int32_t>(zones.size()));
    for (int32_t v : zones)
        b.i32(v);
    b.i32(dataList);
    for (int i = 0; i < 6; ++i)
        b.f64(i % 2 == 0 ? -1.0 : 1.0);
    return add(4, b);
}

DtfTestPolyZone::DtfTestPolyZone()
{
    for (int32_t& v : lists)
        v = -1;
}

namespace
{
template <size_t N>
void putAll(DtfBytes& b, const int32_t (&values)[N])
{
    for (int32_t v : values)
        b.i32(v);
}

void putExtents(DtfBytes& b, const double (&extents)[6])
{
    for (double v : extents)
        b.f64(v);
}
}

int DtfTestFile::addStructZone(const DtfTestStructZone& zone)
{
    DtfBytes b = body();
    putExtents(b, zone.extents);
    putAll(b, zone.dims);
    for (int i = 0; i < (atLeast(2, 7, 26) ? 10 : 9); ++i)
        b.i32(zone.records[i]);
    return add(5, b);
}

int DtfTestFile::addUnstructZone(const DtfTestUnstructZone& z)
{
    DtfBytes b = body();
    putExtents(b, z.extents);
    b.i32(z.nodes);
    putAll(b, z.xyz);
    putAll(b, z.cells);
    b.i32(z.cellNodes);
    putAll(b, z.ifaces);
    b.i32(z.ifaceNodes).i32(z.ifaceRecords);
    putAll(b, z.bfaces);
    b.i32(z.bfaceNodes).i32(z.bfaceRecords);
    b.i32(z.data).i32(z.bc).i32(z.vc).i32(z.cellGroups);
    if (atLeast(2, 7, 26))
    {
        b.i32(z.vcTable);
        if (z.full)
        {
            b.i32(z.blanking);
            putAll(b, z.extra);
            // The 172 bytes in the 176 this library reserves for them.
            b.i32(0);
        }
    }
    return add(7, b);
}

int DtfTestFile::addPolyZone(const DtfTestPolyZone& z)
{
    DtfBytes b = body();
    b.i32(z.data).i32(z.complete).i32(z.twoD);
    putExtents(b, z.extents);
    b.i32(z.nodes);
    putAll(b, z.xyz);
    b.i32(z.faces).i32(z.bfaces).i32(z.ifaces).i32(z.cells);
    putAll(b, z.lists);
    if (atLeast(2, 7, 26))
    {
        b.i32(z.vcTable);
        if (z.full)
        {
            b.i32(z.blanking);
            putAll(b, z.extra);
        }
    }
    return add(18, b);
}

int DtfTestFile::addCartesianZone(const DtfTestCartesianZone& z)
{
    DtfBytes b = body();
    putExtents(b, z.extents);
    putAll(b, z.dims);
    putAll(b, z.records);
    b.i32(static_cast<int32_t>(z.further.size()));
    for (int32_t v : z.further)
        b.i32(v);
    return add(6, b);
}

int DtfTestFile::addDataList(const std::vector<DtfTestData>& entries)
{
    DtfBytes b = body();
    b.i32(static_cast<int32_t>(entries.size()));
    for (const DtfTestData& e : entries)
        b.text(e.name).text(e.units, 32).i32(e.dataType).i32(e.topoType).i32(e.values).i32(e.range);
    return add(8, b);
}

void DtfTestFile::name(DtfBytes& b, const std::string& value, bool references)
{
    if (!references)
    {
        b.text(value);
        return;
    }
    auto found = stringRecords.find(value);
    if (found == stringRecords.end())
        found = stringRecords.emplace(value, addStrings({value})).first;
    b.i32(found->second);
}

void DtfTestFile::values(DtfBytes& b, const std::vector<DtfTestValue>& list, bool references)
{
    b.i32(static_cast<int32_t>(list.size()));
    for (const DtfTestValue& v : list)
    {
        name(b, v.name, references);
        name(b, v.kind, references);
        b.i32(static_cast<int32_t>(v.ints.size()));
        for (const auto& e : v.ints)
            name(b, e.first, references);
        for (const auto& e : v.ints)
            b.i32(e.second);
        b.i32(static_cast<int32_t>(v.reals.size()));
        for (const auto& e : v.reals)
            name(b, e.first, references);
        for (const auto& e : v.reals)
            b.f64(e.second);
        b.i32(static_cast<int32_t>(v.strings.size()));
        for (const auto& e : v.strings)
            name(b, e.first, references);
        for (const auto& e : v.strings)
            name(b, e.second, references);
    }
}

int DtfTestFile::addBcList(const std::vector<DtfTestBc>& records, bool references)
{
    DtfBytes b = body();
    b.i32(static_cast<int32_t>(records.size()));
    for (const DtfTestBc& r : records)
    {
        b.i32(r.key);
        name(b, r.type, references);
        name(b, r.name, references);
        b.i32(static_cast<int32_t>(r.categories.size()));
        for (const auto& c : r.categories)
        {
            name(b, c.first, references);
            name(b, c.second, references);
        }
        values(b, r.values, references);
    }
    return add(22, b);
}

int DtfTestFile::addVcList(const std::vector<DtfTestVc>& records, bool references)
{
    DtfBytes b = body();
    b.i32(static_cast<int32_t>(records.size()));
    for (const DtfTestVc& r : records)
    {
        name(b, r.type, references);
        name(b, r.name, references);
        values(b, r.values, references);
    }
    return add(23, b);
}

int DtfTestFile::addReferencedStringTable()
{
    std::vector<int32_t> records;
    for (const auto& entry : stringRecords)
        records.push_back(entry.second);
    return addStringTable(records);
}

namespace
{
DtfBytes rows(DtfBytes b, const std::vector<std::vector<int32_t>>& list)
{
    b.i32(static_cast<int32_t>(list.size()));
    for (const std::vector<int32_t>& row : list)
        for (int32_t v : row)
            b.i32(v);
    return b;
}

DtfBytes columns(DtfBytes b, const std::vector<int32_t>& first, const std::vector<int32_t>& second)
{
    b.i32(static_cast<int32_t>(first.size()));
    for (int32_t v : first)
        b.i32(v);
    for (int32_t v : second)
        b.i32(v);
    return b;
}
}

int DtfTestFile::addPatches(const std::vector<std::vector<int32_t>>& patches)
{
    return add(10, rows(body(), patches));
}

int DtfTestFile::addBlocks(const std::vector<std::vector<int32_t>>& blocks)
{
    return add(24, rows(body(), blocks));
}

int DtfTestFile::addCellGroups(const std::vector<int32_t>& keys, const std::vector<int32_t>& records)
{
    return add(25, columns(body(), keys, records));
}

int DtfTestFile::addVcTable(const std::vector<int32_t>& targets, const std::vector<int32_t>& vcs)
{
    return add(26, columns(body(), targets, vcs));
}

int DtfTestFile::addLegacyBoundary(const std::vector<DtfTestLegacyBoundary>& entries)
{
    DtfBytes b = body();
    b.i32(static_cast<int32_t>(entries.size()));
    for (const DtfTestLegacyBoundary& e : entries)
    {
        b.text(e.oldType).text("").text(e.name).i32(e.key);
        putAll(b, e.records);
        b.i32(0);
    }
    return add(13, b);
}

int DtfTestFile::addLegacyVolume(const std::vector<DtfTestLegacyVolume>& entries)
{
    DtfBytes b = body();
    b.i32(static_cast<int32_t>(entries.size()));
    for (const DtfTestLegacyVolume& e : entries)
    {
        b.text(e.type).text(e.name).text(e.thirdName).i32(e.key).i32(0).i32(0);
        for (int i = 0; i < (atLeast(2, 7, 1) ? 6 : 4); ++i)
            b.i32(e.records[i]);
        b.i32(0);
    }
    return add(15, b);
}

int DtfTestFile::addLegacyBlocks(const std::vector<std::vector<int32_t>>& blocks)
{
    return add(16, rows(body(), blocks));
}

int DtfTestFile::addLegacyCells(int32_t count, int32_t cells, int32_t numbers)
{
    DtfBytes b = body();
    b.i32(count).i32(cells).i32(numbers);
    return add(17, b);
}

int DtfTestFile::addPoint(const std::vector<int32_t>& records)
{
    DtfBytes b = body();
    b.i32(0);
    for (int32_t v : records)
        b.i32(v);
    for (int i = 0; i < 6; ++i)
        b.f64(0);
    return add(11, b);
}

std::vector<uint8_t> DtfTestFile::bytes() const
{
    const bool wide = atLeast(7, 0, 0);
    // Records follow the header in index order; the directory comes last.
    std::vector<int64_t> offsets(entries.size(), 0);
    int64_t next = headerEnd();
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const DtfTestEntry& e = entries[i];
        if (e.type == -1)
            offsets[i] = wide ? 4294967295LL : -1;
        else if (e.sharesWith >= 0)
            offsets[i] = offsets[static_cast<size_t>(e.sharesWith)];
        else
        {
            offsets[i] = next;
            next += static_cast<int64_t>(e.body.size());
        }
    }
    offsets[0] = next;
    const int64_t entryBytes = wide ? 20 : 16;
    auto sizeOf = [&](size_t i) -> int64_t {
        const DtfTestEntry& e = entries[i];
        if (i == 0)
            return 4 + entryBytes * static_cast<int64_t>(entries.size());
        if (e.type == -1)
            return 0;
        return static_cast<int64_t>(entries[e.sharesWith >= 0 ? static_cast<size_t>(e.sharesWith) : i].body.size());
    };

    DtfBytes out(big);
    out.raw({'C', 'F', 'D', '\n'});
    out.bytes.resize(1120, 0);
    out.f64(1.0).u32(0x01020304u).u32(wide ? 0 : static_cast<uint32_t>(offsets[0]));
    out.i32(created).i32(modified);
    out.text(version).text(createdBy).text(programVersion).text(title);
    if (atLeast(2, 1, -1))
        out.text(origin);
    if (wide)
        out.i64(offsets[0]);
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].type != -1 && entries[i].sharesWith < 0)
            out.raw(entries[i].body);
    out.i32(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        out.i32(entries[i].type).i32(entries[i].refs);
        if (wide)
            out.i64(offsets[i]).i32(static_cast<int32_t>(sizeOf(i)));
        else
            out.u32(static_cast<uint32_t>(offsets[i])).u32(static_cast<uint32_t>(sizeOf(i)));
    }
    return out.bytes;
}

void DtfTestFile::write(const std::string& path) const
{
    const std::vector<uint8_t> data = bytes();
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!stream)
        throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

DtfTestPolyZone cubeBesidePrism(DtfTestFile& file, int32_t data)
{
    DtfTestPolyZone p;
    p.nodes = 14;
    p.xyz[0] = file.addDoubles({0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1.5, 2, 2, 1.5});
    p.xyz[1] = file.addDoubles({0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1.6, 0, 1, 1.6});
    p.xyz[2] = file.addDoubles({0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1});
    const std::vector<std::vector<int32_t>> faces = {{1, 4, 3, 2},      {5, 6, 7, 8},       {1, 2, 6, 5},
                                                     {1, 5, 8, 4},      {4, 8, 7, 3},       {2, 3, 7, 6},
                                                     {2, 9, 10, 11, 3}, {6, 7, 14, 13, 12}, {2, 6, 12, 9},
                                                     {9, 12, 13, 10},   {10, 13, 14, 11},   {11, 14, 7, 3}};
    std::vector<int32_t> npf, f2n, f2c;
    for (size_t i = 0; i < faces.size(); ++i)
    {
        npf.push_back(int32_t(faces[i].size()));
        f2n.insert(f2n.end(), faces[i].begin(), faces[i].end());
        const bool cube = i < 6;
        f2c.push_back(cube ? 2 : 1);
        f2c.push_back(i == 5 ? 1 : -1);
    }
    p.faces = 12;
    p.lists[0] = file.addInts(npf);
    p.lists[1] = int32_t(f2n.size());
    p.lists[2] = int32_t(f2c.size());
    p.lists[3] = file.addInts(f2n);
    p.lists[4] = file.addInts(f2c);
    p.data = data;
    return p;
}

int addCubeBesidePrism(DtfTestFile& file, int32_t data)
{
    return file.addPolyZone(cubeBesidePrism(file, data));
}

const std::vector<int32_t> hexahedronSides = {1, 2, 6, 5, 2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8};

DtfTestUnstructZone unitHexahedron(DtfTestFile& file, double base)
{
    DtfTestUnstructZone u;
    u.nodes = 8;
    u.cells[5] = 1;
    u.cellNodes = file.addInts({1, 2, 3, 4, 5, 6, 7, 8});
    u.xyz[0] = file.addDoubles({0, 1, 1, 0, 0, 1, 1, 0});
    u.xyz[1] = file.addDoubles({0, 0, 1, 1, 0, 0, 1, 1});
    u.xyz[2] = file.addDoubles({base, base, base, base, base + 1, base + 1, base + 1, base + 1});
    return u;
}
