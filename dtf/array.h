#pragma once
// Array records: plain int32, float32, float64 and string arrays and the
// run-length-compressed forms of the numeric ones.

#include "dtf/ltable.h"

#include <cstdint>
#include <vector>

// The element type a caller holds.
enum dtf_array_kind
{
    DTF_KIND_SINGLE = 1,
    DTF_KIND_DOUBLE = 2,
    DTF_KIND_INT = 3,
    DTF_KIND_STRING = 4
};

int dtf_kind_of_data_type(int value);

void dtf_write_array(int fh, int* record, const void* data, int count, int kind);
int dtf_create_array(int fh, const void* data, int count, int kind);
void dtf_read_array(void* destination, int fh, int record, int kind);
void dtf_read_array_element(void* destination, int fh, int record, int position, int kind);
int dtf_array_length(int fh, int record);
// Whether an array can be the list of `needed` elements that a record says it holds:
// at least that many, and, when compressed, no more, since a short run list can claim
// any length. Record -1 holds none. Compressed arrays are measured without expanding.
bool dtf_array_fits(int fh, int record, int64_t needed);
void dtf_array_range(void* destination, const void* data, int count, int kind);
void dtf_sort_ints(int32_t* values, int count);

void dtf_fill_ints(int32_t* values, int n, int32_t value);

// Element-wise conversion: float to int by truncation toward zero (NaN gives 0 and
// values beyond the int32 range the nearest end), float64 to float32 by rounding.
template <class To, class From>
To dtf_convert(From value)
{
    if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>)
    {
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0)
            return INT32_MAX;
        if (value <= -2147483648.0)
            return INT32_MIN;
    }
    return static_cast<To>(value);
}

template <class To, class From>
void dtf_convert_array(To* destination, const From* source, int n)
{
    for (int i = 0; i < n; ++i)
        destination[i] = dtf_convert<To>(source[i]);
}

int dtf_nudge_up(double* value, int p);
void dtf_name_to_key(char* key, const char* name);
int dtf_find_name(const char* name, const char (*strings)[80], int count);

template <class T>
struct dtf_numeric_traits;
template <>
struct dtf_numeric_traits<int32_t>
{
    static constexpr int plain = DTF_INT, compressed = DTF_RLE_INT, header = 4;
};
template <>
struct dtf_numeric_traits<float>
{
    static constexpr int plain = DTF_SINGLE, compressed = DTF_RLE_SINGLE, header = 4;
};
template <>
struct dtf_numeric_traits<double>
{
    static constexpr int plain = DTF_DOUBLE, compressed = DTF_RLE_DOUBLE, header = 8;
};

// One family per numeric element type; the record's type decides plain or compressed.
template <class T>
struct dtf_numeric_array
{
    // Element count; the destination, when given, receives the elements.
    static int read(int fh, int record, T* destination);
    static std::vector<T> load(int fh, int record);
    static void rewrite(int fh, int record, int count, const T* values, bool allowCompression);
    static int create(int fh, int count, const T* values);
    static T read_one(int fh, int record, int position);
};

// The run list (length, value, ...) when it takes fewer than half as many numbers
// as the data; false when the data is better stored plain.
template <class T>
bool dtf_rle_compress(const T* values, int n, std::vector<T>* runs);
// The element count of a run list: its positive run lengths, bounded to int32.
template <class T>
int dtf_rle_count(const std::vector<T>& runs);
template <class T>
void dtf_rle_expand(const std::vector<T>& runs, T* destination);

// Any numeric record read as To, with conversion; a string record raises DTF_ERR_DATA_TYPE.
template <class To>
void dtf_read_numeric_as(To* destination, int fh, int record);
template <class To>
To dtf_read_numeric_element_as(int fh, int record, int position);
// A whole numeric record converted to To; record -1 gives an empty list.
template <class To>
std::vector<To> dtf_load_numeric_as(int fh, int record);

int dtf_read_strings(int fh, int record, char (*destination)[80]);
int dtf_read_strings_checked(int fh, int record, char (*destination)[80]);
void dtf_read_one_string(int fh, int record, int position, char* destination);
void dtf_rewrite_strings(int fh, int record, int count, const char (*strings)[80]);
int dtf_create_strings(int fh, int count, const char (*strings)[80]);
