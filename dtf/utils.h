#pragma once
// The frame under every module of the DTF library: the error frame that carries an
// error from any depth back to the outermost public entry point, the table of error
// codes, assertions, warnings, trace output, timing journals and name comparison.

#include <cstdint>
#include <cstdio>
#include <new>

// The error codes; each is also its row in the table of texts.
enum dtf_error_code : int32_t
{
    DTF_OK = 0,
    DTF_ERR_SECTION_ID = 1,
    DTF_ERR_ZONETYPE = 2,
    DTF_ERR_FILE_HANDLE = 3,
    DTF_ERR_SIM = 4,
    DTF_ERR_ZONE = 5,
    DTF_ERR_BYTESWAP_SIZE = 6,
    DTF_ERR_MODE = 7,
    DTF_ERR_HANDLE = 8,
    DTF_ERR_NOT_DTF = 9,
    DTF_ERR_DATA = 10,
    DTF_ERR_OPEN = 11,
    DTF_ERR_CREATE = 12,
    DTF_ERR_FACE = 13,
    DTF_ERR_CELL = 14,
    DTF_ERR_DATA_TYPE = 15,
    DTF_ERR_TOPOTYPE = 16,
    DTF_ERR_BC = 17,
    DTF_ERR_TYPE_SIZES = 18,
    DTF_ERR_DIMENSIONS = 19,
    DTF_ERR_CELL_GROUP = 20,
    DTF_ERR_VC_BLOCK = 21,
    DTF_ERR_UNDER_CONSTRUCTION = 22,
    DTF_ERR_NO_FACE_DATA = 23,
    DTF_ERR_NOT_BOUNDARY_FACE = 24,
    DTF_ERR_NOT_INTERFACE_FACE = 25,
    DTF_ERR_POLY_2D = 26,
    DTF_ERR_MEMORY = 27,
    DTF_ERR_BC_CATEGORY = 28,
    DTF_ERR_BC_VALUE = 29,
    DTF_ERR_BC_NAME = 30,
    DTF_ERR_BC_INT_NAME = 31,
    DTF_ERR_BC_REAL_NAME = 32,
    DTF_ERR_BC_STRING_NAME = 33,
    DTF_ERR_INDEX = 34,
    DTF_ERR_VC = 35,
    DTF_ERR_VC_VALUE = 36,
    DTF_ERR_VC_NAME = 37,
    DTF_ERR_VC_INT_NAME = 38,
    DTF_ERR_VC_REAL_NAME = 39,
    DTF_ERR_VC_STRING_NAME = 40,
    DTF_ERR_VC_NOT_VALID = 41,
    DTF_ERR_STRING_ARRAY = 42,
    DTF_ERR_PATCH = 43,
    DTF_ERR_VC_CORRUPT = 44,
    DTF_ERR_LTABLE_OFFSET = 45,
    DTF_ERR_POLY_NODE = 46,
    DTF_ERR_POLY_CELL = 47,
    DTF_ERR_OFFSET = 48,
    DTF_ERR_CONNECTIVITY = 49,
    DTF_ERR_LOCKED = 50,
    DTF_ERR_FORTRAN_TO_C = 51,
    DTF_ERR_C_TO_FORTRAN = 52,
    DTF_ERR_VZONE_ELEMENTAL = 53,
    DTF_ERR_NEWER_VERSION = 54,
    DTF_ERR_LEFT_HANDED = 55,
    DTF_ERR_PATCH_SPEC = 56,
    DTF_ERR_INTERFACE_MATE = 57,
    DTF_ERR_HASHING = 58,
    DTF_ERR_CELL_TYPE_MAP = 59,
    DTF_ERR_VZONE_BC = 60,
    DTF_ERR_FACE_GROUP = 61,
    DTF_ERR_FACE_GROUP_DERIVED = 62,
    DTF_ERR_SC = 63,
    DTF_ERR_SC_DERIVED = 64,
    DTF_ERR_ONE_CELL_INTERIOR = 65,
    DTF_ERR_BOUNDARY_NO_RECORD = 66,
    DTF_ERR_INTERFACE_NO_RECORD = 67,
    DTF_ERR_ZONAL_INTERFACE = 68,
    DTF_ERR_MALLOC_NEGATIVE = 69,
    DTF_ERR_MALLOC_ZERO_SIZE = 70,
    DTF_ERR_PERTURBATION_DATA = 71,
    DTF_ERR_THIN_WALL_MODE = 72,
    DTF_ERR_ASSERTION = 73,
    DTF_ERR_NO_ARB_PAIR = 74,
    DTF_ERR_IJK = 75,
    DTF_ERR_DESTRUCT_MODE = 76,
    DTF_ERR_NO_BLANKING = 77,
    DTF_ERR_BLANKING_UPDATE = 78,
    DTF_ERR_BLANKING_NULL = 79,
    DTF_ERR_ELEMENT_COUNT = 80,
    DTF_ERR_DEGENERATE_ARB = 81,
    DTF_ERR_WRITE = 82,
    DTF_ERR_READ = 83,
    DTF_ERR_FACE_MAP = 84,
    DTF_ERR_HEADER = 85,
    DTF_ERR_NOT_URBAN = 86,
    DTF_ERR_FD_NOT_WRITABLE = 87,
    DTF_ERR_FD_UNSUITABLE = 88,
    DTF_ERR_LOCK = 89,
    DTF_ERR_UNICODE_MODE = 90,
    DTF_ERR_NO_FILE_HANDLE = 91,
};

struct dtf_error_row
{
    int32_t code;
    char text[80];
};

// One row per code 0..91, in ascending order, so a code is also its row index.
extern const dtf_error_row dtf_error_table[92];
// The text of an error code, or an empty text for a code outside the table.
const char* dtf_error_text(int code);

extern int32_t dtf_last_error;
extern int32_t dtf_verbose;
// Number of public entry points currently active.
extern int32_t dtf_error_depth;

// Thrown by a raised error and caught only by the outermost active entry point.
struct dtf_unwind
{
};

[[noreturn]] void dtf_raise_error(int code, const char* file, int line);
[[noreturn]] void dtf_assertion(const char* file, int line);
void dtf_warning(FILE* stream, const char* text, const char* file, int line);
void dtf_log(const char* format, ...);
void dtf_log_to(FILE* stream, const char* format, ...);
void noOp(const char* file, int line, int code);

#define DTF_RAISE(code) dtf_raise_error((code), __FILE__, __LINE__)
#define DTF_ASSERT(condition)                         \
    do                                                \
    {                                                 \
        if (!(condition))                             \
            dtf_assertion(__FILE__, __LINE__);        \
    } while (0)

// Returns false (the call fails with DTF_ERR_ASSERTION) when the depth is negative at entry.
bool dtf_frame_open();
// Ends a frame opened at depth d; a depth that does not match raises the assertion.
void dtf_frame_close(int d, const char* file, int line);

// Runs the body of a public entry point inside the error frame: an error raised at
// any depth ends the outermost entry point with -1, its code kept in dtf_last_error.
template <class Body>
int dtf_entry(const char* file, int line, Body&& body)
{
    const int d = dtf_error_depth;
    if (!dtf_frame_open())
        return -1;
    if (d != 0)
    {
        const int result = body();
        dtf_frame_close(d, file, line);
        return result;
    }
    try
    {
        const int result = body();
        dtf_frame_close(d, file, line);
        return result;
    }
    catch (const dtf_unwind&)
    {
        const int e = dtf_error_depth;
        dtf_error_depth = e - 1;
        if (e != 1)
        {
            dtf_error_depth = 0;
            dtf_last_error = DTF_ERR_ASSERTION;
        }
        return -1;
    }
    catch (const std::bad_alloc&)
    {
        dtf_error_depth = 0;
        dtf_last_error = DTF_ERR_MEMORY;
        return -1;
    }
}

#define DTF_ENTRY(...) dtf_entry(__FILE__, __LINE__, [&]() -> int __VA_ARGS__)

int dtf_round_up(int n, int m);
int dtf_compare_names(const char* a, const char* b);

// Appends one step to a timing journal: its three arrays grow together.
void dtf_timing_add(int32_t** flags, char (**labels)[80], int32_t** clocks, int* count,
                    const char* label);

// Checks of the calling convention: file handle (DTF_ERR_FILE_HANDLE), sim (DTF_ERR_SIM),
// zone (DTF_ERR_ZONE).
void dtf_check_file_handle(int fh);
void dtf_check_sim(int fh, int sim);
void dtf_check_zone(int fh, int sim, int zone, bool virtualZoneAllowed);

int dtf_set_destruct_mode(const int* fh, const int* sim, const int* zone, const int* mode);
int dtf_get_destruct_mode(const int* fh, const int* sim, const int* zone);
int dtf_get_unicode_mode(const int* ignored);
int dtf_free_zone_connectivity(const int* fh, const int* sim, const int* zone);
