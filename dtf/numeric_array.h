/*
 * Stores and loads int, float and double arrays, either plain or as run-length pairs of length and
 * value, whichever the compression test picks. Writers try dtf_rle_compress first and set the
 * record type to match; readers branch on that type, so callers see the same values either way.
 * The _as functions look up the stored type, load in it and convert to the type asked for. Counts
 * from the file are checked against the record size before memory is allocated or data read.
 */
#pragma once
// The numeric array families, instantiated once per element type by int.cpp,
// single.cpp and double.cpp.

#include "dtf/array.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/utils.h"

#include <climits>
#include <cmath>
#include <type_traits>

// Any type other than int32_t and float is taken as double, so a new element type needs its own
// branch.
template <class T>
constexpr int dtf_element_kind_of()
{
    if constexpr (std::is_same_v<T, int32_t>)
        return DTF_ELEM_INT;
    else if constexpr (std::is_same_v<T, float>)
        return DTF_ELEM_FLOAT;
    else
        return DTF_ELEM_DOUBLE;
}

// Fills runs with length, value pairs and returns true only if they take less than half as many
// elements as the input. With n = 10 the limit is 5, so two runs (4 elements) pass and three fail.
// After false, runs may hold a partial result and must not be used.
template <class T>
bool dtf_rle_compress(const T* values, int n, std::vector<T>* runs)
{
    runs->clear();
    if (n <= 0)
        return false;
    T current = values[0];
    T length = 1;
    for (int i = 1; i < n; ++i)
    {
        bool continues = values[i] == current;
        if constexpr (std::is_floating_point_v<T>)
        {
            // Lengths are stored in T, and a float stops counting at 16777216, where adding 1
            // changes nothing. The run is cut there and a new one begins.
            const T longer = length + T(1);
            continues = continues && longer != length;
        }
        if (continues)
        {
            length += 1;
            continue;
        }
        runs->push_back(length);
        runs->push_back(current);
        // At least one more pair is still to come, hence the + 2; giving up here saves scanning
        // the rest.
        if (static_cast<int64_t>(runs->size()) + 2 >= n / 2)
            return false;
        current = values[i];
        length = 1;
    }
    runs->push_back(length);
    runs->push_back(current);
    return static_cast<int64_t>(runs->size()) < n / 2;
}

namespace dtf_detail
{
// A run length as a whole count: NaN and lengths of 0 or less count as none.
template <class T>
int64_t runLength(T length)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!(length > 0))
            return 0;
        // Casting a huge or infinite length to an integer would be undefined. One more than
        // INT32_MAX is returned instead, which makes dtf_rle_count raise.
        if (length >= T(INT32_MAX))
            return int64_t(INT32_MAX) + 1;
    }
    return length > 0 ? static_cast<int64_t>(length) : 0;
}

// body is the file offset of the first element, and count is the number of stored elements, which
// for a compressed record means run entries and not expanded values.
template <class T>
struct Header
{
    int64_t body;
    int32_t count;
};

// The count at the start of a record, checked against the record's size.
template <class T>
Header<T> readHeader(int fh, int record)
{
    constexpr int header = dtf_numeric_traits<T>::header;
    int32_t count = 0;
    const int64_t offset = dtf_record_offset(fh, record);
    dtf_read_elements(fh, offset, &count, 1, DTF_ELEM_INT);
    // Dividing the room left by the element size avoids multiplying an unchecked count.
    if (count < 0 || count > (dtf_record_size(fh, record) - header) / int64_t(sizeof(T)))
        DTF_RAISE(DTF_ERR_READ);
    return {offset + header, count};
}

template <class T>
std::vector<T> readRuns(int fh, int record)
{
    const Header<T> header = readHeader<T>(fh, record);
    // Lengths and values come in pairs, so an odd count means a damaged record.
    if (header.count % 2 != 0)
        DTF_RAISE(DTF_ERR_READ);
    std::vector<T> runs(static_cast<size_t>(header.count));
    dtf_read_elements(fh, header.body, runs.data(), header.count, dtf_element_kind_of<T>());
    return runs;
}

// Writes the count, the filler that doubles carry, and the elements, then sets the record size to
// what was written. The caller must have made room for bodyBytes beforehand.
template <class T>
void writeBody(int fh, int record, int count, const T* values)
{
    int64_t position = dtf_write_elements(fh, dtf_record_offset(fh, record), &count, 1, DTF_ELEM_INT);
    if constexpr (std::is_same_v<T, double>)
    {
        const int32_t reserved = -1;
        position = dtf_write_elements(fh, position, &reserved, 1, DTF_ELEM_INT);
    }
    dtf_write_elements(fh, position, values, count, dtf_element_kind_of<T>());
    dtf_set_record_size(fh, record, static_cast<int>(dtf_numeric_traits<T>::header + int64_t(sizeof(T)) * count));
}

template <class T>
int64_t bodyBytes(int count)
{
    return dtf_numeric_traits<T>::header + int64_t(sizeof(T)) * count;
}
}

template <class T>
int dtf_rle_count(const std::vector<T>& runs)
{
    int64_t total = 0;
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
    {
        total += dtf_detail::runLength(runs[i]);
        // Checked after each run, so the 64-bit total stays small and the result fits an int.
        if (total > INT32_MAX)
            DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    }
    return static_cast<int>(total);
}

// The destination must hold dtf_rle_count(runs) elements: runs 3, 7, 2, 9 write 7 7 7 9 9.
template <class T>
void dtf_rle_expand(const std::vector<T>& runs, T* destination)
{
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
        destination = std::fill_n(destination, dtf_detail::runLength(runs[i]), runs[i + 1]);
}

// Returns the expanded element count. A null destination asks for the count alone, which is how
// load sizes its vector before the second call.
template <class T>
int dtf_numeric_array<T>::read(int fh, int record, T* destination)
{
    if (dtf_record_type(fh, record) == dtf_numeric_traits<T>::compressed)
    {
        const std::vector<T> runs = dtf_detail::readRuns<T>(fh, record);
        const int count = dtf_rle_count(runs);
        if (destination)
            dtf_rle_expand(runs, destination);
        return count;
    }
    const dtf_detail::Header<T> header = dtf_detail::readHeader<T>(fh, record);
    if (destination)
        dtf_read_elements(fh, header.body, destination, header.count, dtf_element_kind_of<T>());
    return header.count;
}

template <class T>
std::vector<T> dtf_numeric_array<T>::load(int fh, int record)
{
    std::vector<T> values(static_cast<size_t>(read(fh, record, nullptr)));
    read(fh, record, values.data());
    return values;
}

template <class T>
void dtf_numeric_array<T>::rewrite(int fh, int record, int count, const T* values, bool allowCompression)
{
    std::vector<T> runs;
    const bool compressed = allowCompression && dtf_rle_compress(values, count, &runs);
    const int n = compressed ? static_cast<int>(runs.size()) : count;
    // writeBody looks up the record offset itself after the reserve, so no offset is held across a
    // step that may move the record.
    dtf_rewrite_record(fh, record, [&] {
        dtf_set_record_type(fh, record, compressed ? dtf_numeric_traits<T>::compressed : dtf_numeric_traits<T>::plain);
        dtf_reserve_record(fh, record, dtf_detail::bodyBytes<T>(n));
        dtf_detail::writeBody(fh, record, n, compressed ? runs.data() : values);
    });
}

template <class T>
int dtf_numeric_array<T>::create(int fh, int count, const T* values)
{
    std::vector<T> runs;
    const bool compressed = dtf_rle_compress(values, count, &runs);
    const int n = compressed ? static_cast<int>(runs.size()) : count;
    const int record = dtf_allocate_record(
        fh, compressed ? dtf_numeric_traits<T>::compressed : dtf_numeric_traits<T>::plain,
        dtf_detail::bodyBytes<T>(n));
    dtf_detail::writeBody(fh, record, n, compressed ? runs.data() : values);
    return record;
}

// position is zero-based. A plain record needs just one element read, while a compressed one has
// its runs loaded and walked.
template <class T>
T dtf_numeric_array<T>::read_one(int fh, int record, int position)
{
    if (position < 0)
        DTF_RAISE(DTF_ERR_INDEX);
    if (dtf_record_type(fh, record) == dtf_numeric_traits<T>::compressed)
    {
        const std::vector<T> runs = dtf_detail::readRuns<T>(fh, record);
        int64_t sum = 0;
        for (size_t i = 0; i < runs.size(); i += 2)
        {
            sum += dtf_detail::runLength(runs[i]);
            // The first run whose running total passes position holds it: with runs 3, 7, 2, 9,
            // position 3 fails at 3 and returns 9 at 5.
            if (sum > position)
                return runs[i + 1];
        }
        DTF_RAISE(DTF_ERR_INDEX);
    }
    const dtf_detail::Header<T> header = dtf_detail::readHeader<T>(fh, record);
    if (position >= header.count)
        DTF_RAISE(DTF_ERR_INDEX);
    T value;
    dtf_read_elements(fh, header.body + int64_t(sizeof(T)) * position, &value, 1, dtf_element_kind_of<T>());
    return value;
}

// The numeric record type a record holds, as the element type it stores; other
// record types raise DTF_ERR_DATA_TYPE.
template <class Visit>
auto dtf_visit_numeric(int fh, int record, Visit&& visit)
{
    // The argument is only a tag whose type the callers take with decltype. The return type is
    // deduced, so visit must return the same type for all three.
    switch (dtf_record_type(fh, record))
    {
    case DTF_INT:
    case DTF_RLE_INT:
        return visit(int32_t());
    case DTF_SINGLE:
    case DTF_RLE_SINGLE:
        return visit(float());
    case DTF_DOUBLE:
    case DTF_RLE_DOUBLE:
        return visit(double());
    default:
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    }
}

// The caller must size destination for the record's full expanded count, as no length is passed
// in.
template <class To>
void dtf_read_numeric_as(To* destination, int fh, int record)
{
    dtf_visit_numeric(fh, record, [&](auto stored) {
        using From = decltype(stored);
        const std::vector<From> values = dtf_numeric_array<From>::load(fh, record);
        dtf_convert_array(destination, values.data(), static_cast<int>(values.size()));
    });
}

template <class To>
To dtf_read_numeric_element_as(int fh, int record, int position)
{
    return dtf_visit_numeric(fh, record, [&](auto stored) {
        using From = decltype(stored);
        return dtf_convert<To>(dtf_numeric_array<From>::read_one(fh, record, position));
    });
}

template <class To>
std::vector<To> dtf_load_numeric_as(int fh, int record)
{
    // -1 stands for an absent array and gives an empty vector, so callers must compare the size
    // with what they expect.
    if (record == -1)
        return {};
    return dtf_visit_numeric(fh, record, [&](auto stored) {
        using From = decltype(stored);
        const std::vector<From> values = dtf_numeric_array<From>::load(fh, record);
        std::vector<To> converted(values.size());
        dtf_convert_array(converted.data(), values.data(), static_cast<int>(values.size()));
        return converted;
    });
}

// Code that sees only declarations links against these instantiations, so a new template used that
// way has to be listed here too.
#define DTF_INSTANTIATE_NUMERIC(T)                                                        \
    template struct dtf_numeric_array<T>;                                                 \
    template bool dtf_rle_compress<T>(const T*, int, std::vector<T>*);                    \
    template int dtf_rle_count<T>(const std::vector<T>&);                                 \
    template void dtf_rle_expand<T>(const std::vector<T>&, T*);                           \
    template void dtf_read_numeric_as<T>(T*, int, int);                                   \
    template T dtf_read_numeric_element_as<T>(int, int, int);                            \
    template std::vector<T> dtf_load_numeric_as<T>(int, int);
