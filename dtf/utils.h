#pragma once
// The frame under every module of the DTF library: the error frame that carries an
// error from any depth back to the outermost public entry point, the table of error
// codes, assertions, warnings, trace output, timing journals and name comparison.

#include <cstdint>
#include <cstdio>
#include <new>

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

// Returns false (the call fails with 73) when the depth is negative at entry.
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
            dtf_last_error = 73;
        }
        return -1;
    }
    catch (const std::bad_alloc&)
    {
        dtf_error_depth = 0;
        dtf_last_error = 27;
        return -1;
    }
}

#define DTF_ENTRY(...) dtf_entry(__FILE__, __LINE__, [&]() -> int __VA_ARGS__)

int dtf_round_up(int n, int m);
int dtf_compare_names(const char* a, const char* b);

// Appends one step to a timing journal: its three arrays grow together.
void dtf_timing_add(int32_t** flags, char (**labels)[80], int32_t** clocks, int* count,
                    const char* label);

// Checks of the calling convention: file handle (3), sim (4), zone (5).
void dtf_check_file_handle(int fh);
void dtf_check_sim(int fh, int sim);
void dtf_check_zone(int fh, int sim, int zone, bool virtualZoneAllowed);

int dtf_set_destruct_mode(const int* fh, const int* sim, const int* zone, const int* mode);
int dtf_get_destruct_mode(const int* fh, const int* sim, const int* zone);
int dtf_get_unicode_mode(const int* ignored);
int dtf_free_zone_connectivity(const int* fh, const int* sim, const int* zone);
