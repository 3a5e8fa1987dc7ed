#include "dtf/array.h"

#include "dtf/numeric_array.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

int dtf_kind_of_data_type(int value)
{
    switch (value)
    {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    case 4:
        return 4;
    default:
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    }
}

namespace
{
template <class To>
std::vector<To> convertedData(const void* data, int count, int kind)
{
    std::vector<To> values(static_cast<size_t>(count));
    switch (kind)
    {
    case DTF_KIND_SINGLE:
        dtf_convert_array(values.data(), static_cast<const float*>(data), count);
        break;
    case DTF_KIND_DOUBLE:
        dtf_convert_array(values.data(), static_cast<const double*>(data), count);
        break;
    case DTF_KIND_INT:
        dtf_convert_array(values.data(), static_cast<const int32_t*>(data), count);
        break;
    default:
        DTF_RAISE(DTF_ERR_MODE);
    }
    return values;
}

template <class To>
void rewriteConverted(int fh, int record, const void* data, int count, int kind)
{
    const std::vector<To> values = convertedData<To>(data, count, kind);
    dtf_numeric_array<To>::rewrite(fh, record, count, values.data(), true);
}

// Record -1 reads nothing; a kind outside 1..4 raises DTF_ERR_DATA_TYPE.
bool readsRecord(int record, int kind)
{
    if (kind < DTF_KIND_SINGLE || kind > DTF_KIND_STRING)
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    return record != -1;
}

template <class T>
void rangeOf(T* destination, const T* values, int count)
{
    if constexpr (std::is_integral_v<T>)
    {
        T low = INT32_MAX;
        T high = -INT32_MAX;
        for (int i = 0; i < count; ++i)
        {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        destination[0] = low;
        destination[1] = high;
    }
    else
    {
        const T largest = std::numeric_limits<T>::max();
        T low = largest;
        T high = -largest;
        for (int i = 0; i < count; ++i)
        {
            if (!std::isfinite(values[i]))
            {
                low = -largest;
                high = largest;
                break;
            }
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        destination[0] = low;
        destination[1] = high;
    }
}
}

int dtf_create_array(int fh, const void* data, int count, int kind)
{
    if (count < 0)
        DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    switch (kind)
    {
    case DTF_KIND_SINGLE:
        return dtf_numeric_array<float>::create(fh, count, static_cast<const float*>(data));
    case DTF_KIND_DOUBLE:
        return dtf_numeric_array<double>::create(fh, count, static_cast<const double*>(data));
    case DTF_KIND_INT:
        return dtf_numeric_array<int32_t>::create(fh, count, static_cast<const int32_t*>(data));
    case DTF_KIND_STRING:
        return dtf_create_strings(fh, count, static_cast<const char(*)[80]>(data));
    default:
        DTF_RAISE(DTF_ERR_MODE);
    }
}

void dtf_write_array(int fh, int* record, const void* data, int count, int kind)
{
    if (count == 0)
    {
        dtf_delete_record(fh, *record);
        *record = -1;
        return;
    }
    if (count < 0)
        DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    if (*record == -1)
    {
        *record = dtf_create_array(fh, data, count, kind);
        return;
    }
    switch (dtf_record_type(fh, *record))
    {
    case DTF_DOUBLE:
    case DTF_RLE_DOUBLE:
        rewriteConverted<double>(fh, *record, data, count, kind);
        break;
    case DTF_SINGLE:
    case DTF_RLE_SINGLE:
        rewriteConverted<float>(fh, *record, data, count, kind);
        break;
    case DTF_INT:
    case DTF_RLE_INT:
        rewriteConverted<int32_t>(fh, *record, data, count, kind);
        break;
    case DTF_STRING:
        if (kind != DTF_KIND_STRING)
            DTF_RAISE(DTF_ERR_MODE);
        dtf_rewrite_strings(fh, *record, count, static_cast<const char(*)[80]>(data));
        break;
    default:
        DTF_RAISE(DTF_ERR_MODE);
    }
}

void dtf_read_array(void* destination, int fh, int record, int kind)
{
    if (!readsRecord(record, kind))
        return;
    switch (kind)
    {
    case DTF_KIND_SINGLE:
        dtf_read_numeric_as(static_cast<float*>(destination), fh, record);
        break;
    case DTF_KIND_DOUBLE:
        dtf_read_numeric_as(static_cast<double*>(destination), fh, record);
        break;
    case DTF_KIND_INT:
        dtf_read_numeric_as(static_cast<int32_t*>(destination), fh, record);
        break;
    default:
        dtf_read_strings_checked(fh, record, static_cast<char(*)[80]>(destination));
    }
}

void dtf_read_array_element(void* destination, int fh, int record, int position, int kind)
{
    if (!readsRecord(record, kind))
        return;
    switch (kind)
    {
    case DTF_KIND_SINGLE:
        *static_cast<float*>(destination) = dtf_read_numeric_element_as<float>(fh, record, position);
        break;
    case DTF_KIND_DOUBLE:
        *static_cast<double*>(destination) = dtf_read_numeric_element_as<double>(fh, record, position);
        break;
    case DTF_KIND_INT:
        *static_cast<int32_t*>(destination) = dtf_read_numeric_element_as<int32_t>(fh, record, position);
        break;
    default:
        dtf_read_one_string(fh, record, position, static_cast<char*>(destination));
    }
}

bool dtf_array_fits(int fh, int record, int64_t needed)
{
    const int64_t length = dtf_array_length(fh, record);
    if (length < needed)
        return false;
    const int type = record == -1 ? DTF_INVALID : dtf_record_type(fh, record);
    return length == needed || (type != DTF_RLE_INT && type != DTF_RLE_SINGLE && type != DTF_RLE_DOUBLE);
}

int dtf_array_length(int fh, int record)
{
    if (record == -1)
        return 0;
    switch (dtf_record_type(fh, record))
    {
    case DTF_INT:
    case DTF_RLE_INT:
        return dtf_numeric_array<int32_t>::read(fh, record, nullptr);
    case DTF_SINGLE:
    case DTF_RLE_SINGLE:
        return dtf_numeric_array<float>::read(fh, record, nullptr);
    case DTF_DOUBLE:
    case DTF_RLE_DOUBLE:
        return dtf_numeric_array<double>::read(fh, record, nullptr);
    case DTF_STRING:
        return dtf_read_strings(fh, record, nullptr);
    default:
        DTF_RAISE(DTF_ERR_HANDLE);
    }
}

void dtf_array_range(void* destination, const void* data, int count, int kind)
{
    switch (kind)
    {
    case DTF_KIND_SINGLE:
        rangeOf(static_cast<float*>(destination), static_cast<const float*>(data), count);
        break;
    case DTF_KIND_DOUBLE:
        rangeOf(static_cast<double*>(destination), static_cast<const double*>(data), count);
        break;
    case DTF_KIND_INT:
        rangeOf(static_cast<int32_t*>(destination), static_cast<const int32_t*>(data), count);
        break;
    case DTF_KIND_STRING:
    {
        auto* range = static_cast<char(*)[80]>(destination);
        const auto* strings = static_cast<const char(*)[80]>(data);
        std::memset(range, 0, 2 * 80);
        if (count <= 0)
            break;
        const char* low = strings[0];
        const char* high = strings[0];
        for (int i = 1; i < count; ++i)
        {
            if (std::memcmp(strings[i], low, 80) < 0)
                low = strings[i];
            if (std::memcmp(strings[i], high, 80) > 0)
                high = strings[i];
        }
        std::memcpy(range[0], low, 80);
        std::memcpy(range[1], high, 80);
        break;
    }
    default:
        DTF_RAISE(DTF_ERR_MODE);
    }
}

void dtf_sort_ints(int32_t* values, int count)
{
    if (count > 1)
        std::sort(values, values + count);
}

void dtf_fill_ints(int32_t* values, int n, int32_t value)
{
    if (n > 0)
        std::fill_n(values, n, value);
}

int dtf_nudge_up(double* value, int p)
{
    double step = std::pow(10.0, p) * 1.1754943508222875e-38;
    int exponent = p;
    double sum = *value + step;
    while (sum == *value && exponent < 32)
    {
        step *= 10;
        ++exponent;
        sum = *value + step;
    }
    *value = sum;
    DTF_ASSERT(exponent <= 32);
    return exponent;
}

void dtf_name_to_key(char* key, const char* name)
{
    const size_t length = strnlen(name, 80);
    for (size_t i = 0; i < length; ++i)
        key[i] = name[i] == ' ' ? '_' : name[i];
    if (length < 80)
        key[length] = '\0';
}

int dtf_find_name(const char* name, const char (*strings)[80], int count)
{
    for (int i = 0; i < count; ++i)
        if (dtf_compare_names(name, strings[i]) == 0)
            return i;
    return -1;
}
