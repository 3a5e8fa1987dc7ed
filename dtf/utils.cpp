#include "dtf/utils.h"

#include "dtf/connect_table.h"
#include "dtf/dtf_memory.h"
#include "dtf/file.h"
#include "dtf/poly.h"
#include "dtf/sim.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

int32_t dtf_last_error = 0;
int32_t dtf_verbose = 0;
int32_t dtf_error_depth = 0;

namespace
{
// Read only through dtf_get_unicode_mode; nothing switches it on.
int32_t unicodeMode = -1;
}

const dtf_error_row dtf_error_table[92] = {
    {0, "No errors"},
    {1, "Unsupported section ID"},
    {2, "Bad zonetype"},
    {3, "Bad file handle"},
    {4, "Bad simulation number"},
    {5, "Bad zone number"},
    {6, "Bad byteswapping size"},
    {7, "Bad read/write mode"},
    {8, "Bad handle"},
    {9, "The file is not a valid DTF file"},
    {10, "Bad data number"},
    {11, "Cannot open a file"},
    {12, "Cannot create a file"},
    {13, "Bad face number"},
    {14, "Bad cell number"},
    {15, "Bad data type"},
    {16, "Bad topological type"},
    {17, "Bad boundary condition number"},
    {18, "Bad DTF datatype sizes"},
    {19, "Structured Mesh dimensions are wrong"},
    {20, "Cell group number is invalid"},
    {21, "Volume Condition Block number is invalid"},
    {22, "This area of DTF is under construction - please contact developers"},
    {23, "No user face data provided"},
    {24, "User passed in a face that is not a boundary face"},
    {25, "User passed in a face that is not a interface face"},
    {26, "Poly-mode Zone is not defined as 2D=TRUE or FALSE"},
    {27, "Out of memory"},
    {28, "Boundary condition category number is out of range"},
    {29, "Boundary condition value number is not valid"},
    {30, "Boundary condition value name is not found"},
    {31, "Boundary condition value integer name is not found"},
    {32, "Boundary condition value real name is not found"},
    {33, "Boundary condition value string name is not found"},
    {34, "Index of an array element is out of range"},
    {35, "Volume condition number is invalid"},
    {36, "Volume condition value number is not valid"},
    {37, "Volume condition value name is not found"},
    {38, "Volume condition value integer name is not found"},
    {39, "Volume condition value real name is not found"},
    {40, "Volume condition value string name is not found"},
    {41, "Volume condition number is not valid"},
    {42, "Use specialized functions for dealing with string arrays"},
    {43, "Patch number is invalid"},
    {44, "VC Data is corrupted, cannot perform conversion to the new format"},
    {45, "Requested offset is not found in ltable"},
    {46, "Polyzone Base face->node data has an invalid node number"},
    {47, "Polyzone Base face->cell data has an invalid cell number"},
    {48, "Invalid offset specified"},
    {49, "Connectivity table is corrupted"},
    {50, "File is already locked"},
    {51, "Can't convert Fortran character array to C string"},
    {52, "Can't convert C string to Fortran character array"},
    {53, "Elemental Reading of data not supported for the Virtual Zone"},
    {54, "DTF file was written with a newer version than contained in this application"},
    {55, "Structured Grid is Left-Handed"},
    {56, "Incorrectly Specified Patch"},
    {57, "During zonal interface hashing, can't find mate for interface face "},
    {58, "Connectivity Hashing had a problem; try 'DTF -tc file.DTF sim' for more info"},
    {59, "Can't figure out #nodes -> Cell type map"},
    {60, "Needed BC data in the virtual zone: not present!!"},
    {61, "Bad Face Group Number"},
    {62, "Face Groups may not be updated/deleted: They are derived from zone"},
    {63, "Bad Surface Condition Number"},
    {64, "Surface Conditions may not be updated/deleted: They are derived from zone"},
    {65, "Interior face has only 1-cell! Bad seed connectivity to the virtual zone."},
    {66, "Boundary Face has no Record associated with it.\nTry running DTF -tag_bad_bc"},
    {67, "Interface face has no Record associated with it.\nTry running DTF -tag_bad_bc"},
    {68, "Zonal interface number does not exist"},
    {69, "Bad dtf_malloc: n<0"},
    {70, "Bad dtf_malloc: sizeof==0"},
    {71, "Bad Sim Data definining VZone Arbitrary Interface Node Perturbation Method"},
    {72, "Bad Node Perturbation Mode for Thin Wall: Use SETS_INTERIORS_ONLY"},
    {73, "Assertion Thrown: "},
    {74, "Incorrect Selection of Arbitrary Interface Pairs: no pair found"},
    {75, "(i,j,k) index has been specified outside of this zone's dimensions"},
    {76, "Destruct mode should only be DTF_TRUE or DTF_FALSE."},
    {77, "Blanking Data not in file, but has been requested to be read."},
    {78, "Bad update of the blanking data."},
    {79, "Blanking array is NULL."},
    {80, "Number of elements/Topotype mismatch"},
    {81, "Struct zone with degenerate nodes/faces or blockages not allowed with arb-ints"},
    {82, "Error writing to DTF file"},
    {83, "Error reading from DTF file"},
    {84, "Error creating virtual zone <=> local zone face map"},
    {85, "Invalid DTF header"},
    {86, "Not a CFD-Urban file"},
    {87, "Not a valid file descriptor, or not open for writing"},
    {88, "File descriptor unsuitable for writing"},
    {89, "Cannot lock file"},
    {90, "Unicode mode should only be DTF_TRUE or DTF_FALSE."},
    {91, "No more free file handles"},
};

const char* dtf_error_text(int code)
{
    if (code < 0 || code >= 92)
        return "";
    return dtf_error_table[code].text;
}

void noOp(const char*, int, int)
{
}

void dtf_raise_error(int code, const char* file, int line)
{
    dtf_error_depth = 1;
    dtf_last_error = code;
    noOp(file, line, code);
    throw dtf_unwind();
}

void dtf_assertion(const char* file, int line)
{
    char text[400];
    std::snprintf(text, sizeof text, "%s File %s Line %d", dtf_error_table[73].text, file, line);
    dtf_log_to(stderr, "%s\n", text);
    dtf_error_depth = 1;
    dtf_last_error = 73;
    throw dtf_unwind();
}

static void logTo(FILE* stream, const char* format, va_list arguments)
{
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
    dtf_log_to(stream, "WARNING issued from DTF Library: File %s line %d\n%s\n", file, line, text);
}

bool dtf_frame_open()
{
    const int d = dtf_error_depth;
    if (d < 0)
    {
        dtf_log("Invalid setjmp/return match\n");
        dtf_error_depth = 0;
        dtf_last_error = 73;
        return false;
    }
    dtf_error_depth = d + 1;
    return true;
}

void dtf_frame_close(int d, const char* file, int line)
{
    const int e = dtf_error_depth;
    dtf_error_depth = e - 1;
    if (e != d + 1)
        dtf_assertion(file, line);
}

int dtf_round_up(int n, int m)
{
    return m * ((n - 1) / m + 1);
}

int dtf_compare_names(const char* a, const char* b)
{
    auto fold = [](char c) -> int {
        const int u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : static_cast<signed char>(c);
    };
    int i = 0;
    for (;; ++i)
    {
        const int x = fold(a[i]);
        const int y = fold(b[i]);
        if (x == 0 || x != y || i == 79)
            return x - y;
    }
}

void dtf_timing_add(int32_t** flags, char (**labels)[80], int32_t** clocks, int* count,
                    const char* label)
{
    const int n = *count + 1;
    dtf_malloc(flags, sizeof(int32_t), n);
    dtf_malloc(labels, sizeof(char[80]), n);
    dtf_malloc(clocks, sizeof(int32_t), n);
    std::strncpy((*labels)[n - 1], label, 79);
    (*labels)[n - 1][79] = '\0';
    (*clocks)[n - 1] = static_cast<int32_t>(std::clock());
    (*flags)[n - 1] = 0;
    *count = n;
}

void dtf_check_file_handle(int fh)
{
    if (!dtf_file_is_open(fh))
        DTF_RAISE(3);
}

void dtf_check_sim(int fh, int sim)
{
    dtf_check_file_handle(fh);
    if (sim < 1 || sim > dtf_simtable_count(fh))
        DTF_RAISE(4);
}

void dtf_check_zone(int fh, int sim, int zone, bool virtualZoneAllowed)
{
    dtf_check_sim(fh, sim);
    if (zone < (virtualZoneAllowed ? 0 : 1) || zone > dtf_sim_zone_count(fh, sim))
        DTF_RAISE(5);
}

int dtf_set_destruct_mode(const int* fh, const int* sim, const int* zone, const int* mode)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        if (*mode != 0 && *mode != 1)
            DTF_RAISE(76);
        set_destruct_slot(*fh, *sim, *zone, *mode);
        return 0;
    });
}

int dtf_get_destruct_mode(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return get_destruct_slot(*fh, *sim, *zone);
    });
}

int dtf_get_unicode_mode(const int*)
{
    return DTF_ENTRY({
        if (unicodeMode == 1)
            return 1;
        unicodeMode = 0;
        return 0;
    });
}

int dtf_free_zone_connectivity(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        drop_cte(*fh, *sim, *zone);
        return 0;
    });
}
