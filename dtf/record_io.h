#pragma once
// Bounded reading and plain writing of the list records, and the single-entry record
// cache that every list kind goes through.

#include "dtf/io.h"
#include "dtf/ltable.h"
#include "dtf/string_table.h"
#include "dtf/utils.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Reads a record front to back and never past its directory size: a count that
// would run past the record raises DTF_ERR_READ before anything is sized by it.
class dtf_record_reader
{
public:
    dtf_record_reader(int fh, int record, bool references = false)
        : fh(fh), position(dtf_record_offset(fh, record)),
          end(position + dtf_record_size(fh, record)), references(references)
    {
    }

    void need(int64_t bytes) const
    {
        if (bytes < 0 || bytes > end - position)
            DTF_RAISE(DTF_ERR_READ);
    }
    int32_t i32()
    {
        int32_t value = 0;
        ints(&value, 1);
        return value;
    }
    // A count of elements of at least bytesEach bytes each that still fit the record.
    int32_t count(int64_t bytesEach)
    {
        const int32_t n = i32();
        if (n < 0 || (n > 0 && n > (end - position) / bytesEach))
            DTF_RAISE(DTF_ERR_READ);
        return n;
    }
    void ints(int32_t* values, int64_t n) { read(values, n, 4, DTF_ELEM_INT); }
    void doubles(double* values, int64_t n) { read(values, n, 8, DTF_ELEM_DOUBLE); }
    std::vector<int32_t> intVector(int64_t n)
    {
        need(4 * n);
        std::vector<int32_t> values(static_cast<size_t>(n));
        ints(values.data(), n);
        return values;
    }
    // An 80-byte field, kept up to its terminator.
    std::string text()
    {
        char field[81] = {};
        read(field, 1, 80, DTF_ELEM_STRING);
        return std::string(field, strnlen(field, 80));
    }
    // A condition-list string: inline, or a string reference.
    std::string name()
    {
        if (!references)
            return text();
        need(4);
        char field[81] = {};
        position = dtf_read_string_ref(fh, position, field);
        return std::string(field, strnlen(field, 80));
    }
    // Bytes one name takes in this form.
    int64_t nameBytes() const { return references ? 4 : 80; }
    void skip(int64_t bytes)
    {
        need(bytes);
        position += bytes;
    }

    int fh;
    int64_t position;
    int64_t end;
    bool references;

private:
    void read(void* buffer, int64_t n, int64_t size, int kind)
    {
        need(n * size);
        if (n > 0)
            position = dtf_read_elements(fh, position, buffer, n, kind);
    }
};

// Writes a record from its offset on after the caller has reserved its size.
class dtf_record_writer
{
public:
    dtf_record_writer(int fh, int record) : fh(fh), position(dtf_record_offset(fh, record)) {}

    void i32(int32_t value) { ints(&value, 1); }
    void ints(const int32_t* values, int64_t n)
    {
        if (n > 0)
            position = dtf_write_elements(fh, position, values, n, DTF_ELEM_INT);
    }
    void doubles(const double* values, int64_t n)
    {
        if (n > 0)
            position = dtf_write_elements(fh, position, values, n, DTF_ELEM_DOUBLE);
    }
    void text(const std::string& value)
    {
        char field[80] = {};
        std::memcpy(field, value.data(), std::min<size_t>(value.size(), 80));
        position = dtf_write_elements(fh, position, field, 1, DTF_ELEM_STRING);
    }
    // Condition lists are always written with string references.
    void name(const std::string& value)
    {
        char field[81] = {};
        std::memcpy(field, value.data(), std::min<size_t>(value.size(), 80));
        position = dtf_write_string_ref(fh, position, field);
    }

    int fh;
    int64_t position;
};

// One cached record of one kind, shared by all files. Reading or putting another
// record first writes back the one held, through the kind's write-back.
template <class T>
struct dtf_record_cache
{
    int fh = -1;
    int record = -1;
    T value{};
    bool changed = false;

    bool holds(int file, int index) const { return fh == file && record == index; }
    bool belongsTo(int file) const { return fh == file && fh != -1; }
    void clear()
    {
        fh = -1;
        record = -1;
        value = T{};
        changed = false;
    }

    template <class Load>
    T& read(int file, int index, Load load, void (*writeBack)(int))
    {
        if (holds(file, index))
            return value;
        if (fh != -1)
            writeBack(fh);
        T loaded = load(file, index);
        fh = file;
        record = index;
        value = std::move(loaded);
        changed = false;
        return value;
    }
    void put(int file, int index, T contents, void (*writeBack)(int))
    {
        if (fh != -1 && !holds(file, index))
            writeBack(fh);
        fh = file;
        record = index;
        value = std::move(contents);
        changed = true;
    }
    // Writes the held record of the file when changed, in `bytes(value)` bytes, then
    // empties the cache.
    template <class Bytes, class Write>
    void writeBack(int file, Bytes bytes, Write write)
    {
        if (!belongsTo(file))
            return;
        if (changed)
        {
            dtf_reserve_record(fh, record, bytes(value));
            dtf_record_writer out(fh, record);
            write(out, value);
        }
        clear();
    }
    // A deleted record is never written back.
    void drop(int file, int index)
    {
        if (holds(file, index))
            clear();
    }
    void discard(int file)
    {
        if (belongsTo(file))
            clear();
    }
};
