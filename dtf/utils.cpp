/*
 * Carries an error from any depth back to the public entry point that began the work, and adds the
 * argument checks and small helpers that rely on it. A public function runs its body through
 * dtf_entry, between dtf_frame_open and dtf_frame_close. A failed check throws dtf_unwind past the
 * inner frames to the outermost one, which returns -1. The error code and the nesting depth travel
 * in process-wide globals, not in the exception, so whatever raises must run inside a DTF_ENTRY
 * body. Log, warning and assertion text pass through one verbosity gate.
 */
#include "dtf/utils.h"

#include "dtf/connect_table.h"
#include "dtf/dtf_memory.h"
#include "dtf/file.h"
#include "dtf/poly.h"
#include "dtf/sim.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

// A successful entry point leaves this as it was, so test the return value first and read the code
// only after a failure.
int32_t dtf_last_error = DTF_OK;
// Zero silences everything that goes through logTo, warnings and assertion messages included.
int32_t dtf_verbose = 0;
// At zero, dtf_entry installs the try block that catches dtf_unwind; at a positive depth it runs
// the body bare. A count left above zero would therefore leave the next error without a handler.
int32_t dtf_error_depth = 0;

namespace
{
// Read only through dtf_get_unicode_mode; nothing switches it on.
int32_t unicodeMode = -1;
}

// A new code needs its row at the matching position, and the size 92 must change together here, in
// the header's declaration and in the bound inside dtf_error_text. Each text has room for 79
// characters and a terminator.
const dtf_error_row dtf_error_table[92] = {
    {DTF_OK, "No errors"},
    {DTF_ERR_SECTION_ID, "Unsupported section ID"},
    {DTF_ERR_ZONETYPE, "Bad zonetype"},
    {DTF_ERR_FILE_HANDLE, "Bad file handle"},
    {DTF_ERR_SIM, "Bad simulation number"},
    {DTF_ERR_ZONE, "Bad zone number"},
    {DTF_ERR_BYTESWAP_SIZE, "Bad byteswapping size"},
    {DTF_ERR_MODE, "Bad read/write mode"},
    {DTF_ERR_HANDLE, "Bad handle"},
    {DTF_ERR_NOT_DTF, "The file is not a valid DTF file"},
    {DTF_ERR_DATA, "Bad data number"},
    {DTF_ERR_OPEN, "Cannot open a file"},
    {DTF_ERR_CREATE, "Cannot create a file"},
    {DTF_ERR_FACE, "Bad face number"},
    {DTF_ERR_CELL, "Bad cell number"},
    {DTF_ERR_DATA_TYPE, "Bad data type"},
    {DTF_ERR_TOPOTYPE, "Bad topological type"},
    {DTF_ERR_BC, "Bad boundary condition number"},
    {DTF_ERR_TYPE_SIZES, "Bad DTF datatype sizes"},
    {DTF_ERR_DIMENSIONS, "Structured Mesh dimensions are wrong"},
    {DTF_ERR_CELL_GROUP, "Cell group number is invalid"},
    {DTF_ERR_VC_BLOCK, "Volume Condition Block number is invalid"},
    {DTF_ERR_UNDER_CONSTRUCTION, "This area of DTF is under construction - please contact developers"},
    {DTF_ERR_NO_FACE_DATA, "No user face data provided"},
    {DTF_ERR_NOT_BOUNDARY_FACE, "User passed in a face that is not a boundary face"},
    {DTF_ERR_NOT_INTERFACE_FACE, "User passed in a face that is not a interface face"},
    {DTF_ERR_POLY_2D, "Poly-mode Zone is not defined as 2D=TRUE or FALSE"},
    {DTF_ERR_MEMORY, "Out of memory"},
    {DTF_ERR_BC_CATEGORY, "Boundary condition category number is out of range"},
    {DTF_ERR_BC_VALUE, "Boundary condition value number is not valid"},
    {DTF_ERR_BC_NAME, "Boundary condition value name is not found"},
    {DTF_ERR_BC_INT_NAME, "Boundary condition value integer name is not found"},
    {DTF_ERR_BC_REAL_NAME, "Boundary condition value real name is not found"},
    {DTF_ERR_BC_STRING_NAME, "Boundary condition value string name is not found"},
    {DTF_ERR_INDEX, "Index of an array element is out of range"},
    {DTF_ERR_VC, "Volume condition number is invalid"},
    {DTF_ERR_VC_VALUE, "Volume condition value number is not valid"},
    {DTF_ERR_VC_NAME, "Volume condition value name is not found"},
    {DTF_ERR_VC_INT_NAME, "Volume condition value integer name is not found"},
    {DTF_ERR_VC_REAL_NAME, "Volume condition value real name is not found"},
    {DTF_ERR_VC_STRING_NAME, "Volume condition value string name is not found"},
    {DTF_ERR_VC_NOT_VALID, "Volume condition number is not valid"},
    {DTF_ERR_STRING_ARRAY, "Use specialized functions for dealing with string arrays"},
    {DTF_ERR_PATCH, "Patch number is invalid"},
    {DTF_ERR_VC_CORRUPT, "VC Data is corrupted, cannot perform conversion to the new format"},
    {DTF_ERR_LTABLE_OFFSET, "Requested offset is not found in ltable"},
    {DTF_ERR_POLY_NODE, "Polyzone Base face->node data has an invalid node number"},
    {DTF_ERR_POLY_CELL, "Polyzone Base face->cell data has an invalid cell number"},
    {DTF_ERR_OFFSET, "Invalid offset specified"},
    {DTF_ERR_CONNECTIVITY, "Connectivity table is corrupted"},
    {DTF_ERR_LOCKED, "File is already locked"},
    {DTF_ERR_FORTRAN_TO_C, "Can't convert Fortran character array to C string"},
    {DTF_ERR_C_TO_FORTRAN, "Can't convert C string to Fortran character array"},
    {DTF_ERR_VZONE_ELEMENTAL, "Elemental Reading of data not supported for the Virtual Zone"},
    {DTF_ERR_NEWER_VERSION, "DTF file was written with a newer version than contained in this application"},
    {DTF_ERR_LEFT_HANDED, "Structured Grid is Left-Handed"},
    {DTF_ERR_PATCH_SPEC, "Incorrectly Specified Patch"},
    {DTF_ERR_INTERFACE_MATE, "During zonal interface hashing, can't find mate for interface face "},
    {DTF_ERR_HASHING, "Connectivity Hashing had a problem; try 'DTF -tc file.DTF sim' for more info"},
    {DTF_ERR_CELL_TYPE_MAP, "Can't figure out #nodes -> Cell type map"},
    {DTF_ERR_VZONE_BC, "Needed BC data in the virtual zone: not present!!"},
    {DTF_ERR_FACE_GROUP, "Bad Face Group Number"},
    {DTF_ERR_FACE_GROUP_DERIVED, "Face Groups may not be updated/deleted: They are derived from zone"},
    {DTF_ERR_SC, "Bad Surface Condition Number"},
    {DTF_ERR_SC_DERIVED, "Surface Conditions may not be updated/deleted: They are derived from zone"},
    {DTF_ERR_ONE_CELL_INTERIOR, "Interior face has only 1-cell! Bad seed connectivity to the virtual zone."},
    {DTF_ERR_BOUNDARY_NO_RECORD, "Boundary Face has no Record associated with it.\nTry running DTF -tag_bad_bc"},
    {DTF_ERR_INTERFACE_NO_RECORD, "Interface face has no Record associated with it.\nTry running DTF -tag_bad_bc"},
    {DTF_ERR_ZONAL_INTERFACE, "Zonal interface number does not exist"},
    {DTF_ERR_MALLOC_NEGATIVE, "Bad dtf_malloc: n<0"},
    {DTF_ERR_MALLOC_ZERO_SIZE, "Bad dtf_malloc: sizeof==0"},
    {DTF_ERR_PERTURBATION_DATA, "Bad Sim Data definining VZone Arbitrary Interface Node Perturbation Method"},
    {DTF_ERR_THIN_WALL_MODE, "Bad Node Perturbation Mode for Thin Wall: Use SETS_INTERIORS_ONLY"},
    {DTF_ERR_ASSERTION, "Assertion Thrown: "},
    {DTF_ERR_NO_ARB_PAIR, "Incorrect Selection of Arbitrary Interface Pairs: no pair found"},
    {DTF_ERR_IJK, "(i,j,k) index has been specified outside of this zone's dimensions"},
    {DTF_ERR_DESTRUCT_MODE, "Destruct mode should only be DTF_TRUE or DTF_FALSE."},
    {DTF_ERR_NO_BLANKING, "Blanking Data not in file, but has been requested to be read."},
    {DTF_ERR_BLANKING_UPDATE, "Bad update of the blanking data."},
    {DTF_ERR_BLANKING_NULL, "Blanking array is NULL."},
    {DTF_ERR_ELEMENT_COUNT, "Number of elements/Topotype mismatch"},
    {DTF_ERR_DEGENERATE_ARB, "Struct zone with degenerate nodes/faces or blockages not allowed with arb-ints"},
    {DTF_ERR_WRITE, "Error writing to DTF file"},
    {DTF_ERR_READ, "Error reading from DTF file"},
    {DTF_ERR_FACE_MAP, "Error creating virtual zone <=> local zone face map"},
    {DTF_ERR_HEADER, "Invalid DTF header"},
    {DTF_ERR_NOT_URBAN, "Not a CFD-Urban file"},
    {DTF_ERR_FD_NOT_WRITABLE, "Not a valid file descriptor, or not open for writing"},
    {DTF_ERR_FD_UNSUITABLE, "File descriptor unsuitable for writing"},
    {DTF_ERR_LOCK, "Cannot lock file"},
    {DTF_ERR_UNICODE_MODE, "Unicode mode should only be DTF_TRUE or DTF_FALSE."},
    {DTF_ERR_NO_FILE_HANDLE, "No more free file handles"},
};

const char* dtf_error_text(int code)
{
    // Codes 0 to 91 reach the table, while -1 and 92 both stop here. The result is never null, so
    // it can be printed without a test.
    if (code < 0 || code >= 92)
        return "";
    return dtf_error_table[code].text;
}

// Ignores what it is given, so for a raised error only the code survives, not the file and line.
void noOp(const char*, int, int)
{
}

void dtf_raise_error(int code, const char* file, int line)
{
    // Inner frames have no try block and never get to close, so the depth they added is cancelled
    // here. An error raised at depth 3 sets the depth to 1, and the outermost frame then takes it
    // to 0. Any other value there would be reported as an assertion instead of this code.
    dtf_error_depth = 1;
    dtf_last_error = code;
    noOp(file, line, code);
    throw dtf_unwind();
}

void dtf_assertion(const char* file, int line)
{
    char text[400];
    // A long path is cut to fit the buffer, terminator included.
    std::snprintf(text, sizeof text, "%s File %s Line %d", dtf_error_table[DTF_ERR_ASSERTION].text, file, line);
    dtf_log_to(stderr, "%s\n", text);
    // Same preparation as in dtf_raise_error: the outermost frame expects to find a depth of
    // exactly 1.
    dtf_error_depth = 1;
    dtf_last_error = DTF_ERR_ASSERTION;
    throw dtf_unwind();
}

static void logTo(FILE* stream, const char* format, va_list arguments)
{
    // The argument list is used up by this one print. The public wrappers own its va_start and
    // va_end, so a second pass over it here would need a va_copy.
    if (dtf_verbose != 0)
        std::vfprintf(stream, format, arguments);
}

void dtf_log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logTo(stdout, format, arguments);
    va_end(arguments);
}

void dtf_log_to(FILE* stream, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logTo(stream, format, arguments);
    va_end(arguments);
}

void dtf_warning(FILE* stream, const char* text, const char* file, int line)
{
    // Unlike an assertion, a warning returns to its caller and leaves the last error and the depth
    // alone.
    dtf_log_to(stream, "WARNING issued from DTF Library: File %s line %d\n%s\n", file, line, text);
}

bool dtf_frame_open()
{
    const int d = dtf_error_depth;
    // A negative depth means that more frames were closed than opened. Resetting it to zero lets
    // the next call start clean, while this one fails without running its body.
    if (d < 0)
    {
        dtf_log("Invalid setjmp/return match\n");
        dtf_error_depth = 0;
        dtf_last_error = DTF_ERR_ASSERTION;
        return false;
    }
    dtf_error_depth = d + 1;
    return true;
}

void dtf_frame_close(int d, const char* file, int line)
{
    const int e = dtf_error_depth;
    // Lowered before the test, because a mismatch does not return: dtf_assertion sets the depth
    // itself and throws. A frame opened at depth 1 must find 2 here and leaves 1; finding 3 means
    // that an inner frame was left open.
    dtf_error_depth = e - 1;
    if (e != d + 1)
        dtf_assertion(file, line);
}

int dtf_round_up(int n, int m)
{
    // Gives the next multiple of m for a positive n: with m = 4, n = 8 gives 1 + 1 = 2 blocks, so
    // 8, and n = 9 gives 2 + 1 = 3 blocks, so 12. Division truncates toward zero, so n = 0 with m
    // = 4 yields 4, not 0. m must not be zero.
    return m * ((n - 1) / m + 1);
}

int dtf_compare_names(const char* a, const char* b)
{
    auto fold = [](char c) -> int {
        const int u = static_cast<unsigned char>(c);
        // Only ASCII capitals are folded, independent of the locale. Bytes above 127 count as
        // negative and so sort before every ASCII character.
        return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : static_cast<signed char>(c);
    };
    int i = 0;
    for (;; ++i)
    {
        const int x = fold(a[i]);
        const int y = fold(b[i]);
        // Stops at the first difference, at a shared terminator or after 80 characters, so a full
        // 80-byte field without a terminator is not overrun. "Wall" and "wALL" give 0; "ab"
        // against "abc" gives 0 - 99 = -99. Later characters are ignored.
        if (x == 0 || x != y || i == 79)
            return x - y;
    }
}

void dtf_timing_add(int32_t** flags, char (**labels)[80], int32_t** clocks, int* count,
                    const char* label)
{
    // The count is stored last, after all three arrays have been resized and the slot filled, so
    // an error thrown by an allocation leaves the journal at its former length.
    const int n = *count + 1;
    dtf_malloc(flags, sizeof(int32_t), n);
    dtf_malloc(labels, sizeof(char[80]), n);
    dtf_malloc(clocks, sizeof(int32_t), n);
    // Labels longer than 79 characters are cut, and strncpy adds no terminator in that case, so
    // one is written separately. The clock value stored afterwards is processor time in clock
    // ticks, not wall time.
    std::strncpy((*labels)[n - 1], label, 79);
    (*labels)[n - 1][79] = '\0';
    (*clocks)[n - 1] = static_cast<int32_t>(std::clock());
    (*flags)[n - 1] = 0;
    *count = n;
}

void dtf_check_file_handle(int fh)
{
    if (!dtf_file_is_open(fh))
        DTF_RAISE(DTF_ERR_FILE_HANDLE);
}

void dtf_check_sim(int fh, int sim)
{
    // The handle has to be checked first, since the simulation count is looked up through it.
    dtf_check_file_handle(fh);
    if (sim < 1 || sim > dtf_simtable_count(fh))
        DTF_RAISE(DTF_ERR_SIM);
}

void dtf_check_zone(int fh, int sim, int zone, bool virtualZoneAllowed)
{
    dtf_check_sim(fh, sim);
    // Zones count from 1, and 0 is the virtual zone. With three zones, 1 to 3 pass, and 0 passes
    // only if the caller allows it.
    if (zone < (virtualZoneAllowed ? 0 : 1) || zone > dtf_sim_zone_count(fh, sim))
        DTF_RAISE(DTF_ERR_ZONE);
}

int dtf_set_destruct_mode(const int* fh, const int* sim, const int* zone, const int* mode)
{
    // Both the zone and the mode are checked before the slot is touched, so a rejected call
    // changes nothing. Zone 0 is accepted. The result is 0, or -1 with the reason in
    // dtf_last_error.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        if (*mode != 0 && *mode != 1)
            DTF_RAISE(DTF_ERR_DESTRUCT_MODE);
        set_destruct_slot(*fh, *sim, *zone, *mode);
        return 0;
    });
}

int dtf_get_destruct_mode(const int* fh, const int* sim, const int* zone)
{
    // The stored mode is itself the return value, so it shares the channel with the -1 that
    // signals an error.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return get_destruct_slot(*fh, *sim, *zone);
    });
}

int dtf_get_unicode_mode(const int*)
{
    // The first query turns the initial -1 into 0, so that -1, which callers read as failure, is
    // not reported as a mode. The argument is not read.
    return DTF_ENTRY({
        if (unicodeMode == 1)
            return 1;
        unicodeMode = 0;
        return 0;
    });
}

int dtf_free_zone_connectivity(const int* fh, const int* sim, const int* zone)
{
    // The virtual zone is accepted here too. The check must come first, because it is what turns a
    // bad handle, simulation or zone into an error code.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        drop_cte(*fh, *sim, *zone);
        return 0;
    });
}
