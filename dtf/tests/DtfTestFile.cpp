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
