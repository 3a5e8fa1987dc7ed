/*
 * Implements the public calls on an open file: they check the handle, simulation and zone, find
 * out the kind of zone and copy the answer into the caller's buffers. Structured zones, the
 * virtual zone 0 and the faces of unstructured zones are answered from connectivity tables, while
 * polyhedral lists and the cell nodes of unstructured zones come from stored records. Items are
 * numbered from 1, and in the list calls a number below 1 asks for the whole list. Buffers must be
 * large enough, for which the count and summary calls give the sizes. Errors are raised inside the
 * helpers and pass through DTF_ENTRY where a call uses it.
 */
#include "dtf/dtf.h"

#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/connectivity.h"
#include "dtf/data.h"
#include "dtf/file.h"
#include "dtf/legacy.h"
#include "dtf/ltable.h"
#include "dtf/poly.h"
#include "dtf/sc_s.h"
#include "dtf/sim.h"
#include "dtf/struct.h"
#include "dtf/utils.h"
#include "dtf/vzd.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Texts a caller passes in fixed buffers: at most their width, NUL or not.
std::string textOf(const char* text, size_t width = 80)
{
    return std::string(text, strnlen(text, width));
}

void putText(char* out, const std::string& text, size_t width)
{
    // The whole field is cleared first, so shorter text is padded with zeros. Text that fills the
    // width has no terminator, so readers must respect the width.
    std::memset(out, 0, width);
    std::memcpy(out, text.data(), std::min(text.size(), width));
}

int recordType(int fh, int sim, int zone)
{
    return dtf_record_type(fh, dtf_zone_record(fh, sim, zone));
}

dtf_struct_zone structZone(int fh, int sim, int zone)
{
    return checked_struct_zone(fh, sim, zone);
}

dtf_poly_zone completePoly(int fh, int sim, int zone)
{
    const int record = dtf_zone_record(fh, sim, zone);
    // Some lists of a polyhedral zone exist only after completion. The record is read again
    // afterwards because completing the zone changes it and an earlier copy would be out of date.
    if (read_poly_zone(fh, record).complete == 0)
        complete_poly_zone(fh, sim, zone);
    return read_poly_zone(fh, record);
}

// Zones answered from their connectivity table: structured, unstructured faces and
// the virtual zone.
bool fromTable(int kind)
{
    // Unstructured zones are left out because only their faces come from the table; the face calls
    // add that kind to the test themselves, and the cell calls read the record.
    return kind == DTF_ZONE_STRUCT || kind == DTF_ZONE_VIRTUAL;
}

int64_t detailTotal(const int32_t details[21])
{
    // Summed in 64 bits, since 21 counts of 32 bits can exceed an int.
    int64_t total = 0;
    for (int b = 0; b < 21; ++b)
        total += details[b];
    return total;
}

// The 1-based start of element n in a flat list of fixed-kind blocks followed by
// variable ones whose starts are listed.
int nodeOffset(const int32_t* counts, const int* nodesPer, int fixedKinds, int64_t total, int n, dtf_error_code error,
               const std::vector<int32_t>& starts, int variableCount, int listLength)
{
    if (n < 1 || n > total)
        DTF_RAISE(error);
    // d counts the items and s the nodes of the blocks passed so far. With 2 triangles and 3
    // quadrilaterals, item 4 skips the triangles (d = 2, s = 6) and starts at 6 + 4 * (4 - 2 - 1)
    // + 1 = 11.
    int64_t d = 0, s = 0;
    for (int b = 0; b < fixedKinds; ++b)
    {
        if (d + counts[b] > n - 1)
            return static_cast<int>(s + int64_t(nodesPer[b]) * (n - d - 1) + 1);
        d += counts[b];
        s += int64_t(counts[b]) * nodesPer[b];
    }
    // Past the fixed blocks, i is the 0-based position among the variable items. Their listed
    // starts already count from 1 and include the fixed blocks, so nothing is added.
    const int64_t i = n - d - 1;
    DTF_ASSERT(i < variableCount && i < static_cast<int64_t>(starts.size()) &&
               starts[static_cast<size_t>(i)] <= listLength);
    return starts[static_cast<size_t>(i)];
}

int faceOffset(int fh, int sim, int zone, int n)
{
    const dtf_cte& cte = get_cte(fh, sim, zone);
    // The face details hold three classes per kind, so bucket b belongs to kind b / 3. The first
    // 18 buckets cover the six kinds with a fixed node count; the last three are polygonal faces,
    // located through poly_face_starts.
    int nodesPer[18];
    for (int b = 0; b < 18; ++b)
        nodesPer[b] = DTF_FACETYPE_TO_NNODES[b / 3];
    return nodeOffset(cte.face_details, nodesPer, 18, detailTotal(cte.face_details), n, DTF_ERR_FACE,
                      cte.poly_face_starts, cte.face_kinds[DTF_POLY_FACE], cte.f2n_length);
}

void cellSummary(int fh, int sim, int zone, int32_t kinds[11])
{
    // Uses the zone's own record where that is enough, because asking for the table may build it.
    // The eleven counts are cleared first, so kinds the zone lacks read as 0.
    std::fill(kinds, kinds + 11, 0);
    switch (zone_kind(fh, sim, zone))
    {
    case DTF_ZONE_VIRTUAL:
    {
        const dtf_cte& cte = get_cte(fh, sim, 0);
        std::copy(cte.cell_kinds, cte.cell_kinds + 11, kinds);
        break;
    }
    case DTF_ZONE_STRUCT:
    {
        // With this slot at 1 the cells are taken from the table; otherwise a structured zone has
        // a single kind of cell and its dimensions give the number.
        if (get_destruct_slot(fh, sim, zone) == 1)
        {
            const dtf_cte& cte = get_cte(fh, sim, zone);
            std::copy(cte.cell_kinds, cte.cell_kinds + 11, kinds);
            break;
        }
        const dtf_struct_zone s = structZone(fh, sim, zone);
        const int64_t cells = struct_cell_count(&s.v[DTF_SZ_NI]);
        // The product of the dimensions is formed in 64 bits and has to fit the 32-bit count
        // handed out.
        if (cells > INT32_MAX)
            DTF_RAISE(DTF_ERR_DIMENSIONS);
        kinds[struct_is_2d(&s.v[DTF_SZ_NI]) ? DTF_QUADRILATERAL_CELL : DTF_HEXAHEDRON] = static_cast<int32_t>(cells);
        break;
    }
    case DTF_ZONE_UNSTRUCT:
    {
        const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
        int64_t c2nLength = 0;
        for (int k = 0; k < 6; ++k)
        {
            // A negative count would also shorten the list length computed below and so weaken the
            // check against the stored list.
            if (u.v[DTF_UZ_CELLS + k] < 0)
                DTF_RAISE(DTF_ERR_CONNECTIVITY);
            kinds[k] = u.v[DTF_UZ_CELLS + k];
            c2nLength += int64_t(kinds[k]) * DTF_CELLTYPE_TO_NNODES[k];
        }
        // The counts are held to the cell-to-node list they describe.
        if (!dtf_array_fits(fh, c2nLength > 0 ? u.v[DTF_UZ_CELL_NODES] : -1, c2nLength))
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        break;
    }
    case DTF_ZONE_POLY:
    {
        const dtf_cte& cte = get_cte(fh, sim, zone);
        std::copy(cte.cell_kinds, cte.cell_kinds + 11, kinds);
        break;
    }
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int sumKinds(const int32_t kinds[11])
{
    // The kinds fit 32 bits one by one, but their sum may not; a total that would wrap is refused.
    int64_t total = 0;
    for (int k = 0; k < 11; ++k)
        total += kinds[k];
    if (total > INT32_MAX)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    return static_cast<int>(total);
}

int cellOffset(int fh, int sim, int zone, int n)
{
    int32_t kinds[11];
    // Called before the table is used, so an unsupported kind of zone raises its error here.
    cellSummary(fh, sim, zone, kinds);
    const int kind = zone_kind(fh, sim, zone);
    // A named empty list lets the conditional below yield a reference. With a temporary in its
    // place, the table's own list would be copied on each call.
    static const std::vector<int32_t> none;
    // Unstructured zones have fixed-size cells only, so their offsets follow from the counts and
    // no table is needed.
    const dtf_cte* cte = kind == DTF_ZONE_UNSTRUCT ? nullptr : &get_cte(fh, sim, zone);
    return nodeOffset(kinds, DTF_CELLTYPE_TO_NNODES, 10, sumKinds(kinds), n, DTF_ERR_CELL,
                      cte ? cte->poly_cell_starts : none, kinds[DTF_POLY_CELL], cte ? cte->c2n_length : 0);
}

// Copies one element (n >= 1) or the whole list out of an in-memory list.
void copyList(const std::vector<int32_t>& list, int n, int per, int64_t count, dtf_error_code error, int32_t* out)
{
    if (n >= 1)
    {
        // Tested against the logical count and against the real length of the list, as the two
        // come from different fields. With per = 2, item 3 needs six values and copies positions 4
        // and 5.
        if (n > count || int64_t(n) * per > static_cast<int64_t>(list.size()))
            DTF_RAISE(error);
        std::copy_n(list.begin() + int64_t(n - 1) * per, per, out);
        return;
    }
    // The whole list is copied whatever its length, so the buffer must match the count the summary
    // calls report.
    std::copy(list.begin(), list.end(), out);
}

// Reads c elements of a stored int array from position `from`, element by element.
void readStored(int fh, int record, int64_t from, int c, int32_t* out)
{
    // Positions are 0-based here; callers holding a 1-based offset subtract 1 first.
    for (int i = 0; i < c; ++i)
        out[i] = dtf_read_numeric_element_as<int32_t>(fh, record, static_cast<int>(from + i));
}

// A whole stored list of the length the count queries report.
void copyStored(int fh, int record, int64_t length, int32_t* out)
{
    if (length < 0 || !dtf_array_fits(fh, record, length))
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    const std::vector<int32_t> values = dtf_load_numeric_as<int32_t>(fh, record);
    // Copies exactly the promised length even if the stored array is longer, so the caller's
    // buffer is not overrun.
    std::copy_n(values.begin(), length, out);
}

// Node counts of a fixed-kind list: one element's count or all of them.
int fixedCounts(const int32_t* counts, const int* per, int kinds, int n, dtf_error_code error, int32_t* out)
{
    // With 2 triangles and 1 quadrilateral, n = 3 writes and returns 4, while n = 0 writes 3, 3, 4
    // and returns 10, the length of the node list.
    int64_t total = 0, length = 0;
    for (int k = 0; k < kinds; ++k)
    {
        // total is the number of items in the kinds already passed, so the first kind that reaches
        // n holds the item; an empty kind cannot match.
        if (n >= 1 && total + counts[k] >= n)
        {
            out[0] = per[k];
            return per[k];
        }
        total += counts[k];
        length += int64_t(counts[k]) * per[k];
    }
    // Reached with n >= 1 only when the number lies past the last kind.
    if (n >= 1)
        DTF_RAISE(error);
    int32_t* p = out;
    for (int k = 0; k < kinds; ++k)
        p = std::fill_n(p, counts[k], per[k]);
    return static_cast<int>(length);
}

// Node counts of one face or cell (n >= 1) or of all; faces or cells by `faces`.
int nodeCounts(int fh, int sim, int zone, int n, int32_t* out, bool faces)
{
    // The result is the node count of the item asked for or, for the whole list, the total length
    // of the node list, which is the size a caller needs before fetching the nodes.
    dtf_check_zone(fh, sim, zone, true);
    const dtf_error_code error = faces ? DTF_ERR_FACE : DTF_ERR_CELL;
    switch (zone_kind(fh, sim, zone))
    {
    case DTF_ZONE_STRUCT:
    case DTF_ZONE_VIRTUAL:
    {
        const dtf_cte& cte = get_cte(fh, sim, zone);
        copyList(faces ? cte.nodes_per_face : cte.nodes_per_cell, n, 1, faces ? cte.faces : cte.cells, error, out);
        return n >= 1 ? out[0] : (faces ? cte.f2n_length : cte.c2n_length);
    }
    case DTF_ZONE_UNSTRUCT:
    {
        const dtf_cte& cte = get_cte(fh, sim, zone);
        // The counts of an unstructured zone are worked out from its totals per kind: three linear
        // face kinds, or the ten cell kinds of fixed size.
        return faces ? fixedCounts(cte.face_kinds, DTF_FACETYPE_TO_NNODES, 3, n, error, out)
                     : fixedCounts(cte.cell_kinds, DTF_CELLTYPE_TO_NNODES, 10, n, error, out);
    }
    case DTF_ZONE_POLY:
    {
        // Completion has to come first, as the record numbers and lengths used below are taken
        // from the completed record.
        const dtf_poly_zone p = completePoly(fh, sim, zone);
        const int record = p.v[faces ? DTF_PZ_NODES_PER_FACE : DTF_PZ_NODES_PER_CELL];
        if (n >= 1)
        {
            readStored(fh, record, n - 1, 1, out);
            return out[0];
        }
        copyStored(fh, record, p.v[faces ? DTF_PZ_FACES : DTF_PZ_CELLS], out);
        return p.v[faces ? DTF_PZ_F2N_LENGTH : DTF_PZ_C2N_LENGTH];
    }
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int faceSummary(int fh, int sim, int zone, int32_t kinds[7], int cls)
{
    dtf_check_zone(fh, sim, zone, true);
    std::fill(kinds, kinds + 7, 0);
    const int kind = zone_kind(fh, sim, zone);
    if (kind != DTF_ZONE_STRUCT && kind != DTF_ZONE_VIRTUAL && kind != DTF_ZONE_UNSTRUCT && kind != DTF_ZONE_POLY)
        DTF_RAISE(DTF_ERR_ZONETYPE);
    // Unstructured zones too answer from their table: a boundary face listed twice
    // there becomes an interface face, so the record's counts would be too small
    // for the lists handed out.
    const dtf_cte& cte = get_cte(fh, sim, zone);
    // Each kind has three neighbouring details, boundary, interface and interior, so cls 0 or 1
    // picks the column: interface quadrilaterals are at 3 * 2 + 1 = 7.
    for (int k = 0; k < 7; ++k)
        kinds[k] = cte.face_details[3 * k + cls];
    return cls == 0 ? cte.bfaces : cte.ifaces;
}

int surfaceFaces(int fh, int sim, int zone, int n, int32_t* faces, int32_t* records, bool boundary)
{
    // Fills two parallel lists, face numbers and their records. n is a position in that list and
    // not a face number, and the return value is 0 rather than a count; the summary calls give the
    // counts.
    dtf_check_zone(fh, sim, zone, true);
    const int kind = zone_kind(fh, sim, zone);
    if (kind == DTF_ZONE_POLY)
    {
        const dtf_poly_zone p = completePoly(fh, sim, zone);
        const int count = p.v[boundary ? DTF_PZ_BFACES : DTF_PZ_IFACES];
        const int numbers = p.v[boundary ? DTF_PZ_BFACE_NUMBERS : DTF_PZ_IFACE_NUMBERS];
        const int recs = p.v[boundary ? DTF_PZ_BFACE_RECORDS : DTF_PZ_IFACE_RECORDS];
        // With no such faces both buffers stay untouched, whatever n is.
        if (count == 0)
            return 0;
        if (n >= 1)
        {
            faces[0] = dtf_read_numeric_element_as<int32_t>(fh, numbers, n - 1);
            records[0] = dtf_read_numeric_element_as<int32_t>(fh, recs, n - 1);
            return 0;
        }
        copyStored(fh, numbers, count, faces);
        copyStored(fh, recs, count, records);
        return 0;
    }
    if (kind != DTF_ZONE_STRUCT && kind != DTF_ZONE_VIRTUAL && kind != DTF_ZONE_UNSTRUCT)
        DTF_RAISE(DTF_ERR_ZONETYPE);
    const dtf_cte& cte = get_cte(fh, sim, zone);
    // Both lists have to be picked by the same flag, because entry i of one describes entry i of
    // the other.
    const std::vector<int32_t>& f = boundary ? cte.bface_numbers : cte.iface_numbers;
    const std::vector<int32_t>& r = boundary ? cte.bface_records : cte.iface_records;
    if (f.empty())
        return 0;
    copyList(f, n, 1, static_cast<int64_t>(f.size()), DTF_ERR_FACE, faces);
    copyList(r, n, 1, static_cast<int64_t>(r.size()), DTF_ERR_FACE, records);
    return 0;
}

int patchList(int fh, int sim, int zone)
{
    // Calls that also answer for the virtual zone pass true here; patches belong to real zones, so
    // this one passes false.
    dtf_check_zone(fh, sim, zone, false);
    return zone_list_record(fh, sim, zone, DTF_SLOT_PATCH, true);
}

const dtf_patch& patchAt(int fh, int sim, int zone, int patch)
{
    const int list = patchList(fh, sim, zone);
    // A zone without a patch list counts as having 0 patches, so asking for any number raises the
    // patch error.
    const int count = list == -1 ? 0 : static_cast<int>(dtf_read_patches(fh, list).size());
    if (patch < 1 || patch > count)
        DTF_RAISE(DTF_ERR_PATCH);
    return dtf_read_patches(fh, list)[static_cast<size_t>(patch - 1)];
}

int zoneDataList(int fh, int sim, int zone)
{
    dtf_check_zone(fh, sim, zone, false);
    return zone_list_record(fh, sim, zone, DTF_SLOT_DATA, true);
}

int listCount(int fh, int list)
{
    // Lets callers treat a missing list, -1, as an empty one without touching the file.
    return list == -1 ? 0 : dtf_data_count(fh, list);
}

void describe(const dtf_data_info_result& info, char* name, int32_t* count, int32_t* dataType, char* units,
              int32_t* topoType)
{
    // Lookups by name pass null here, as the caller already has the name. The other outputs are
    // written without such a test.
    if (name)
        putText(name, info.name, 80);
    *count = info.count;
    *dataType = info.data_type;
    putText(units, info.units, 32);
    *topoType = info.topo_type;
}

int dataInfo(int fh, int list, int n, char* name, int32_t* count, int32_t* dataType, char* units, int32_t* topoType)
{
    // The number is checked here, so a bad one becomes an error for the caller instead of an
    // assertion in the list code.
    if (n < 1 || n > listCount(fh, list))
        DTF_RAISE(DTF_ERR_DATA);
    describe(dtf_data_info(fh, list, n), name, count, dataType, units, topoType);
    return 0;
}

int readData(int fh, int list, int n, int element, void* buffer, int dataType)
{
    if (n < 1 || n > listCount(fh, list))
        DTF_RAISE(DTF_ERR_DATA);
    // Checked before the read because the type determines how the elements are laid out in the
    // caller's buffer.
    if (dataType < DTF_INT_DATA || dataType > DTF_STRING_DATA)
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    // Elements count from 1 for callers and from 0 in the array code. A number below 1 reads the
    // whole array.
    if (element >= 1)
        dtf_read_data_element(fh, list, n, element - 1, buffer, dataType);
    else
        dtf_read_data(fh, list, n, buffer, dataType);
    return 0;
}

int updateZoneData(int fh, int sim, int zone, int n, const char* name, int count, const void* values, int dataType,
                   const char* units, int topoType)
{
    // A zone without a data list gives -1 and hence a count of 0, so there is nothing to update
    // and the data error is raised.
    const int list = zoneDataList(fh, sim, zone);
    if (n < 1 || n > listCount(fh, list))
        DTF_RAISE(DTF_ERR_DATA);
    dtf_update_data(fh, list, n, textOf(name).c_str(), count, values, dataType, textOf(units, 32).c_str(), topoType);
    return 0;
}

int writeZoneData(int fh, int sim, int zone, const char* name, int count, const void* values, int dataType,
                  const char* units, int topoType)
{
    // The virtual zone has no data list of its own, so the write goes to vzd_write. It returns 0,
    // whereas the paths for real zones return the number of the array.
    if (zone == 0)
    {
        dtf_check_sim(fh, sim);
        vzd_write(fh, sim, textOf(name).c_str(), count, values, dataType, textOf(units, 32).c_str(), topoType);
        return 0;
    }
    dtf_check_zone(fh, sim, zone, false);
    const std::string key = textOf(name);
    const int found = dtf_find_zone_data(fh, sim, zone, key.c_str());
    // A name that already exists is overwritten in place and keeps its number, so writing the same
    // name twice leaves one array.
    if (found != -1)
    {
        updateZoneData(fh, sim, zone, found, name, count, values, dataType, units, topoType);
        return found;
    }
    // Here false is passed, so unlike in the reading calls the result is used without a test for
    // -1. The new array is appended, which makes the count its number.
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_DATA, false);
    dtf_add_data(fh, list, key.c_str(), count, values, dataType, textOf(units, 32).c_str(), topoType);
    return dtf_data_count(fh, list);
}

const dtf_bc_record& bcRecordEntry(int fh, int sim, int zone, int n)
{
    if (zone == 0)
    {
        // The virtual zone's records are held in its connectivity table; those of real zones are
        // in a list record. In both cases the result refers to held data, so copy it before a call
        // that may change or reload that data.
        const dtf_cte& cte = get_cte(fh, sim, 0);
        if (n < 1 || n > static_cast<int>(cte.bcs.size()))
            DTF_RAISE(DTF_ERR_BC);
        return cte.bcs[static_cast<size_t>(n - 1)];
    }
    dtf_check_zone(fh, sim, zone, false);
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    const int count = list == -1 ? 0 : static_cast<int>(dtf_read_bc_records(fh, list).size());
    if (n < 1 || n > count)
        DTF_RAISE(DTF_ERR_BC);
    return dtf_read_bc_records(fh, list)[static_cast<size_t>(n - 1)];
}

int bcCount(int fh, int sim, int zone)
{
    dtf_check_zone(fh, sim, zone, true);
    // Uses the same source as bcRecordEntry, so numbers from 1 to this count are valid there.
    if (zone == 0)
        return static_cast<int>(get_cte(fh, sim, 0).bcs.size());
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    return list == -1 ? 0 : static_cast<int>(dtf_read_bc_records(fh, list).size());
}

const dtf_bc_value& findBcValue(const dtf_bc_record& record, const char* name)
{
    // Names are compared with dtf_compare_names and the first match is returned as a reference
    // into the record, which therefore has to stay alive while the value is used.
    for (const dtf_bc_value& value : record.values)
        if (dtf_compare_names(value.name.c_str(), textOf(name).c_str()) == 0)
            return value;
    DTF_RAISE(DTF_ERR_BC_NAME);
}

template <class T>
void putCoordinate(void* out, size_t i, double value)
{
    // The caller's buffer is untyped; T has to match the element type it was allocated for, and
    // the value is narrowed when T is float.
    static_cast<T*>(out)[i] = static_cast<T>(value);
}

int blankingRecord(int fh, int sim, int zone)
{
    // The result can be -1, which readBlanking takes to mean that the zone has no blanking.
    const int record = dtf_zone_record(fh, sim, zone);
    switch (dtf_record_type(fh, record))
    {
    case DTF_STRUCT:
        return read_struct_zone(fh, record).v[DTF_SZ_BLANKING];
    case DTF_UNSTRUCT:
        return read_unstruct_zone(fh, record).v[DTF_UZ_BLANKING];
    case DTF_POLY:
        return read_poly_zone(fh, record).v[DTF_PZ_BLANKING];
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int nodeCount(int fh, int sim, int zone)
{
    dtf_check_zone(fh, sim, zone, true);
    if (zone == 0)
        return get_cte(fh, sim, 0).nodes;
    // An existing table of a structured zone takes precedence, since its node count can differ
    // from that of the dimensions. It is not built just for counting, which is why cte_exists is
    // asked first.
    if (recordType(fh, sim, zone) == DTF_STRUCT && cte_exists(fh, sim, zone))
        return get_cte(fh, sim, zone).nodes;
    return zone_node_count(fh, sim, zone);
}

void readBlanking(int fh, int sim, int zone, int n, int32_t* out)
{
    dtf_check_zone(fh, sim, zone, true);
    if (!out)
        DTF_RAISE(DTF_ERR_BLANKING_NULL);
    if (zone == 0)
    {
        vz_read_blanking(fh, sim, n, out);
        return;
    }
    const int record = blankingRecord(fh, sim, zone);
    // Without stored blanking the output is left as it was, so a caller who wants a default has to
    // fill it in beforehand.
    if (record == -1)
        return;
    // In this state nodes are numbered as in the table, while the blanking is still stored by the
    // zone's own nodes, so the values have to be mapped.
    if (recordType(fh, sim, zone) == DTF_STRUCT && get_destruct_slot(fh, sim, zone) == 1)
    {
        const dtf_cte& cte = get_cte(fh, sim, zone);
        if (n > cte.nodes)
            DTF_RAISE(DTF_ERR_INDEX);
        const std::vector<int32_t> values = dtf_load_numeric_as<int32_t>(fh, record);
        // A table node can stand for several zone nodes; the first one supplies the value. For
        // zone nodes 5 and 21 that is the fifth stored value, values[4].
        auto valueOf = [&](const dtf_mb_node& node) {
            DTF_ASSERT(!node.zone_nodes.empty() && node.zone_nodes[0] >= 1 &&
                       node.zone_nodes[0] <= static_cast<int>(values.size()));
            return values[static_cast<size_t>(node.zone_nodes[0] - 1)];
        };
        if (n >= 1)
            out[0] = valueOf(cte.node_table[static_cast<size_t>(n - 1)]);
        else
            for (size_t i = 0; i < cte.node_table.size(); ++i)
                out[i] = valueOf(cte.node_table[i]);
        return;
    }
    // Checked against the same count that sizes the whole-list copy below.
    if (n > nodeCount(fh, sim, zone))
        DTF_RAISE(DTF_ERR_INDEX);
    if (n >= 1)
        out[0] = dtf_read_numeric_element_as<int32_t>(fh, record, n - 1);
    else
        copyStored(fh, record, nodeCount(fh, sim, zone), out);
}

const dtf_surface_condition& surfaceCondition(int fh, int sim, int zone, int c)
{
    dtf_check_zone(fh, sim, zone, true);
    const std::vector<dtf_surface_condition>& conditions = dtf_surface_conditions(fh, sim, zone);
    // Conditions are numbered from 1 by their position in the list. The result refers to an
    // element of that list, and callers read from it at once.
    if (c < 1 || c > static_cast<int>(conditions.size()))
        DTF_RAISE(DTF_ERR_SC);
    return conditions[static_cast<size_t>(c - 1)];
}
}

int dtf_open_file(const char* path, const int*)
{
    return DTF_ENTRY({ return dtf_open_dtf_file(path); });
}

int dtf_open_file_for_reading(const char* path)
{
    return DTF_ENTRY({ return dtf_open_dtf_file(path, true); });
}

int dtf_close_file(const int* fh)
{
    // The handle is checked before anything is flushed, so an invalid one raises its error without
    // touching cached data.
    return DTF_ENTRY({
        dtf_check_file_handle(*fh);
        dtf_flush_and_close(*fh);
        return 0;
    });
}

int dtf_sim_count(const int* fh)
{
    // A file without a simulation table is reported as a bad handle, not as a file with 0
    // simulations.
    return DTF_ENTRY({
        dtf_check_file_handle(*fh);
        const int record = dtf_find_simtable_record(*fh);
        if (record == -1)
            DTF_RAISE(DTF_ERR_HANDLE);
        return static_cast<int>(dtf_read_simtable(*fh, record).size());
    });
}

int dtf_zone_count(const int* fh, const int* sim)
{
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        return dtf_sim_zone_count(*fh, *sim);
    });
}

int dtf_zone_kind(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return zone_kind(*fh, *sim, *zone);
    });
}

int dtf_zone_is_structured(const int* fh, const int* sim, const int* zone)
{
    // Tests for the structured record type alone. A Cartesian zone gives 0 here, although
    // dtf_structured_dims does return its dimensions.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        return recordType(*fh, *sim, *zone) == DTF_STRUCT ? 1 : 0;
    });
}

int dtf_zone_is_poly(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        return recordType(*fh, *sim, *zone) == DTF_POLY ? 1 : 0;
    });
}

int dtf_zone_is_2d(const int* fh, const int* sim, const int* zone)
{
    // The virtual zone takes its answer from its table. A Cartesian zone counts as two-dimensional
    // when its third dimension is 1, and other zones are left to zone_is_2d.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        if (*zone == 0)
            return get_cte(*fh, *sim, 0).two_d;
        if (recordType(*fh, *sim, *zone) == DTF_CARTESIAN)
            return read_cartesian_zone(*fh, dtf_zone_record(*fh, *sim, *zone)).dims[2] == 1 ? 1 : 0;
        return zone_is_2d(*fh, *sim, *zone);
    });
}

int dtf_structured_dims(const int* fh, const int* sim, const int* zone, int32_t dims[3])
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        const int record = dtf_zone_record(*fh, *sim, *zone);
        switch (dtf_record_type(*fh, record))
        {
        case DTF_STRUCT:
            // Relies on the three dimensions lying next to each other in the record.
            std::copy_n(read_struct_zone(*fh, record).v + DTF_SZ_NI, 3, dims);
            return 0;
        case DTF_CARTESIAN:
            std::copy_n(read_cartesian_zone(*fh, record).dims, 3, dims);
            return 0;
        default:
            DTF_RAISE(DTF_ERR_ZONETYPE);
        }
    });
}

int dtf_node_count(const int* fh, const int* sim, const int* zone)
{
    // For a structured zone with a table this is the table's node count, so it can differ from
    // dtf_structured_node_count, which does not consult the table.
    return DTF_ENTRY({ return nodeCount(*fh, *sim, *zone); });
}

int dtf_structured_node_count(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        if (recordType(*fh, *sim, *zone) != DTF_STRUCT)
            DTF_RAISE(DTF_ERR_ZONETYPE);
        return zone_node_count(*fh, *sim, *zone);
    });
}

int dtf_complete_poly_zone(const int* fh, const int* sim, const int* zone)
{
    // Runs the completion without looking at the complete flag, whereas the reading calls complete
    // a zone only while that flag is 0.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        if (recordType(*fh, *sim, *zone) != DTF_POLY)
            DTF_RAISE(DTF_ERR_ZONETYPE);
        complete_poly_zone(*fh, *sim, *zone);
        return 0;
    });
}

int dtf_decode_rle_array(int fh, int record)
{
    // Returns 1 if the record was run-length encoded and has been rewritten, otherwise 0, so
    // callers can add the results up. It does not use DTF_ENTRY, so a raised error reaches the
    // caller as such.
    if (record == -1)
        return 0;
    switch (dtf_record_type(fh, record))
    {
    case DTF_RLE_INT:
    {
        // The values are loaded in full before the record is rewritten. The record number is
        // passed on unchanged, so the zone records that refer to it need no update.
        const std::vector<int32_t> v = dtf_numeric_array<int32_t>::load(fh, record);
        dtf_numeric_array<int32_t>::rewrite(fh, record, static_cast<int>(v.size()), v.data(), false);
        return 1;
    }
    case DTF_RLE_DOUBLE:
    {
        const std::vector<double> v = dtf_numeric_array<double>::load(fh, record);
        dtf_numeric_array<double>::rewrite(fh, record, static_cast<int>(v.size()), v.data(), false);
        return 1;
    }
    case DTF_RLE_SINGLE:
    {
        const std::vector<float> v = dtf_numeric_array<float>::load(fh, record);
        dtf_numeric_array<float>::rewrite(fh, record, static_cast<int>(v.size()), v.data(), false);
        return 1;
    }
    default:
        return 0;
    }
}

int dtf_decode_zone_grid(int fh, int sim, int zone)
{
    dtf_check_zone(fh, sim, zone, false);
    const int record = dtf_zone_record(fh, sim, zone);
    // Slots that stay -1 count as 0 in dtf_decode_rle_array, so zones with fewer arrays need no
    // special case.
    int grids[4] = {-1, -1, -1, -1};
    switch (dtf_record_type(fh, record))
    {
    case DTF_STRUCT:
    {
        const dtf_struct_zone s = read_struct_zone(fh, record);
        grids[0] = s.v[DTF_SZ_X];
        grids[1] = s.v[DTF_SZ_Y];
        grids[2] = s.v[DTF_SZ_Z];
        // Only the structured case adds the blanking array to the three coordinate arrays.
        grids[3] = s.v[DTF_SZ_BLANKING];
        break;
    }
    case DTF_UNSTRUCT:
    {
        const dtf_unstruct_zone u = read_unstruct_zone(fh, record);
        // Works because the record numbers of x, y and z are adjacent in the zone record, which is
        // also true of the polyhedral one below.
        std::copy_n(&u.v[DTF_UZ_X], 3, grids);
        break;
    }
    case DTF_POLY:
    {
        const dtf_poly_zone p = read_poly_zone(fh, record);
        std::copy_n(&p.v[DTF_PZ_X], 3, grids);
        break;
    }
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
    int decoded = 0;
    for (int grid : grids)
        decoded += dtf_decode_rle_array(fh, grid);
    return decoded;
}

int dtf_decode_sim_grids(int fh, int sim)
{
    dtf_check_sim(fh, sim);
    int decoded = 0;
    // The sum counts arrays, not zones. A zone that is neither structured, unstructured nor
    // polyhedral raises an error and ends the run before the steps below.
    for (int zone = 1; zone <= dtf_sim_zone_count(fh, sim); ++zone)
        decoded += dtf_decode_zone_grid(fh, sim, zone);
    if (decoded > 0)
    {
        // Cached lists are flushed before the file is compacted, so that compaction works on their
        // current state; the header is updated last. Nothing is rewritten when no array was
        // encoded.
        dtf_flush_caches(fh);
        if (dtf_is_modified(fh))
        {
            dtf_compact_file(fh);
            dtf_update_header(fh);
        }
    }
    return decoded;
}

int dtf_face_count(const int* fh, const int* sim, const int* zone)
{
    // May build the connectivity table, which dtf_structured_face_count avoids by working from the
    // dimensions.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return get_cte(*fh, *sim, *zone).faces;
    });
}

int dtf_structured_face_count(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        if (recordType(*fh, *sim, *zone) != DTF_STRUCT)
            DTF_RAISE(DTF_ERR_ZONETYPE);
        const dtf_struct_zone s = structZone(*fh, *sim, *zone);
        const int64_t faces = struct_face_count(&s.v[DTF_SZ_NI]);
        if (faces > INT32_MAX)
            DTF_RAISE(DTF_ERR_DIMENSIONS);
        return static_cast<int>(faces);
    });
}

int dtf_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7], int32_t details[21])
{
    // Both arrays come from the same table: kinds has the totals per face kind, details splits
    // them into boundary, interface and interior, three values per kind.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const dtf_cte& cte = get_cte(*fh, *sim, *zone);
        std::copy(cte.face_kinds, cte.face_kinds + 7, kinds);
        std::copy(cte.face_details, cte.face_details + 21, details);
        return cte.faces;
    });
}

// The kind of the 1-based item index when items are numbered kind by kind in the counts' order;
// raises the given error when the index lies past every kind.
template <typename Count>
static int kindHolding(const Count* counts, int kinds, int index, dtf_error_code error)
{
    // With counts 4, 0, 6, index 4 gives kind 0, since 4 > 3, and index 5 gives kind 2: the sum
    // stays at 4 through the empty kind and then reaches 10.
    int64_t sum = 0;
    for (int k = 0; k < kinds; ++k)
    {
        sum += counts[k];
        if (sum > index - 1)
            return k;
    }
    DTF_RAISE(error);
}

int dtf_face_kind(const int* fh, const int* sim, const int* zone, const int* face)
{
    // The result is the position among the 21 details and not a plain face kind: 7 stands for kind
    // 7 / 3 = 2, a quadrilateral, and class 7 % 3 = 1, an interface face.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const dtf_cte& cte = get_cte(*fh, *sim, *zone);
        return kindHolding(cte.face_details, 21, *face, DTF_ERR_FACE);
    });
}

int dtf_face_node_offset(const int* fh, const int* sim, const int* zone, const int* face)
{
    // The offset counts from 1 within the flat node list that dtf_face_nodes returns for a number
    // below 1.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return faceOffset(*fh, *sim, *zone, *face);
    });
}

int dtf_cell_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[11])
{
    // Returns the sum of the counts it writes, so the two cannot disagree.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        cellSummary(*fh, *sim, *zone, kinds);
        return sumKinds(kinds);
    });
}

int dtf_cell_count(const int* fh, const int* sim, const int* zone)
{
    // The zone is checked on its own first; a result other than 0 is the error to hand back. After
    // that the count is the return value of the summary, whose array is thrown away.
    const int checked = DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return 0;
    });
    if (checked != 0)
        return checked;
    int32_t kinds[11];
    return dtf_cell_summary(fh, sim, zone, kinds);
}

int dtf_cell_kind(const int* fh, const int* sim, const int* zone, const int* cell)
{
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        int32_t kinds[11];
        cellSummary(*fh, *sim, *zone, kinds);
        return kindHolding(kinds, 11, *cell, DTF_ERR_CELL);
    });
}

int dtf_cell_node_offset(const int* fh, const int* sim, const int* zone, const int* cell)
{
    // Counts from 1 within the list that dtf_cell_nodes returns for the whole zone.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return cellOffset(*fh, *sim, *zone, *cell);
    });
}

int dtf_face_node_counts(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out)
{
    // For the whole list the return value is the length of the face node list, the size needed for
    // dtf_face_nodes.
    return DTF_ENTRY({ return nodeCounts(*fh, *sim, *zone, *face, out, true); });
}

int dtf_face_nodes(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out)
{
    // A single face needs its start and its node count. Both come from the table for most kinds of
    // zone, while a polyhedral zone takes the count and the nodes from its stored lists.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const int n = *face;
        const int kind = zone_kind(*fh, *sim, *zone);
        if (kind == DTF_ZONE_POLY)
        {
            const dtf_poly_zone p = completePoly(*fh, *sim, *zone);
            if (n >= 1)
            {
                // The offset comes from the table and counts from 1, so 1 is subtracted when it is
                // used as a position in the stored list.
                const int offset = faceOffset(*fh, *sim, *zone, n);
                const int c = dtf_read_numeric_element_as<int32_t>(*fh, p.v[DTF_PZ_NODES_PER_FACE], n - 1);
                readStored(*fh, p.v[DTF_PZ_F2N], offset - 1, c, out);
            }
            else
                copyStored(*fh, p.v[DTF_PZ_F2N], p.v[DTF_PZ_F2N_LENGTH], out);
            return 0;
        }
        if (!fromTable(kind) && kind != DTF_ZONE_UNSTRUCT)
            DTF_RAISE(DTF_ERR_ZONETYPE);
        const dtf_cte& cte = get_cte(*fh, *sim, *zone);
        if (n < 1)
        {
            // The whole list is copied face after face without separators; dtf_face_node_counts
            // tells where each one ends.
            std::copy(cte.f2n.begin(), cte.f2n.end(), out);
            return 0;
        }
        if (n > cte.faces)
            DTF_RAISE(DTF_ERR_FACE);
        const int offset = faceOffset(*fh, *sim, *zone, n);
        int32_t c = 0;
        if (kind == DTF_ZONE_UNSTRUCT)
            fixedCounts(cte.face_kinds, DTF_FACETYPE_TO_NNODES, 3, n, DTF_ERR_FACE, &c);
        else
            c = cte.nodes_per_face[static_cast<size_t>(n - 1)];
        if (offset - 1 + int64_t(c) > static_cast<int64_t>(cte.f2n.size()))
            DTF_RAISE(DTF_ERR_FACE);
        std::copy_n(cte.f2n.begin() + (offset - 1), c, out);
        return 0;
    });
}

int dtf_face_cells(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out)
{
    // Two cell numbers per face, with -1 for a side that has no cell. Face n occupies positions 2
    // * (n - 1) and the next, so face 3 is read from positions 4 and 5.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const int n = *face;
        const int kind = zone_kind(*fh, *sim, *zone);
        if (kind == DTF_ZONE_POLY)
        {
            const dtf_poly_zone p = completePoly(*fh, *sim, *zone);
            if (n >= 1)
                readStored(*fh, p.v[DTF_PZ_F2C], 2 * int64_t(n - 1), 2, out);
            else
                copyStored(*fh, p.v[DTF_PZ_F2C], 2 * int64_t(p.v[DTF_PZ_FACES]), out);
            return 0;
        }
        if (!fromTable(kind) && kind != DTF_ZONE_UNSTRUCT)
            DTF_RAISE(DTF_ERR_ZONETYPE);
        const dtf_cte& cte = get_cte(*fh, *sim, *zone);
        copyList(cte.f2c, n, 2, cte.faces, DTF_ERR_FACE, out);
        return 0;
    });
}

int dtf_cell_node_counts(const int* fh, const int* sim, const int* zone, const int* cell, int32_t* out)
{
    // For the whole list the return value is the length needed for the buffer of dtf_cell_nodes.
    return DTF_ENTRY({ return nodeCounts(*fh, *sim, *zone, *cell, out, false); });
}

int dtf_cell_nodes(const int* fh, const int* sim, const int* zone, const int* cell, int32_t* out)
{
    // Structured zones and the virtual zone are answered from lists in memory. The others settle
    // on a stored list and its length first and then share the code that reads it.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const int n = *cell;
        const int kind = zone_kind(*fh, *sim, *zone);
        if (fromTable(kind))
        {
            const dtf_cte& cte = get_cte(*fh, *sim, *zone);
            if (n < 1)
            {
                std::copy(cte.c2n.begin(), cte.c2n.end(), out);
                return 0;
            }
            if (n > cte.cells)
                DTF_RAISE(DTF_ERR_CELL);
            const int offset = cellOffset(*fh, *sim, *zone, n);
            const int32_t c = cte.nodes_per_cell[static_cast<size_t>(n - 1)];
            // The start and the count come from different lists of the table, so their end is
            // checked against the node list before copying.
            if (offset - 1 + int64_t(c) > static_cast<int64_t>(cte.c2n.size()))
                DTF_RAISE(DTF_ERR_CELL);
            std::copy_n(cte.c2n.begin() + (offset - 1), c, out);
            return 0;
        }
        int record = -1;
        int64_t length = 0;
        if (kind == DTF_ZONE_UNSTRUCT)
        {
            // The cell nodes of an unstructured zone are stored in the file as they are needed
            // here, so no table has to be built for them.
            record = read_unstruct_zone(*fh, dtf_zone_record(*fh, *sim, *zone)).v[DTF_UZ_CELL_NODES];
            int32_t kinds[11];
            cellSummary(*fh, *sim, *zone, kinds);
            for (int k = 0; k < 6; ++k)
                length += int64_t(kinds[k]) * DTF_CELLTYPE_TO_NNODES[k];
        }
        else if (kind == DTF_ZONE_POLY)
        {
            const dtf_poly_zone p = completePoly(*fh, *sim, *zone);
            record = p.v[DTF_PZ_C2N];
            length = p.v[DTF_PZ_C2N_LENGTH];
        }
        else
            DTF_RAISE(DTF_ERR_ZONETYPE);
        if (n < 1)
        {
            // The length computed above is checked against the stored array, and exactly that many
            // values are copied.
            copyStored(*fh, record, length, out);
            return 0;
        }
        const int offset = cellOffset(*fh, *sim, *zone, n);
        int32_t c = 0;
        if (kind == DTF_ZONE_UNSTRUCT)
        {
            // The node count of one cell follows from its kind, so nothing has to be read from the
            // file for it.
            int32_t kinds[11];
            cellSummary(*fh, *sim, *zone, kinds);
            fixedCounts(kinds, DTF_CELLTYPE_TO_NNODES, 10, n, DTF_ERR_CELL, &c);
        }
        else
            c = dtf_read_numeric_element_as<int32_t>(*fh, read_poly_zone(*fh, dtf_zone_record(*fh, *sim, *zone))
                                                              .v[DTF_PZ_NODES_PER_CELL],
                                                     n - 1);
        readStored(*fh, record, offset - 1, c, out);
        return 0;
    });
}

int dtf_zone_to_vz_node_map(const int* fh, const int* sim, const int* zone, int32_t* out)
{
    // Inverts the node table of the virtual zone: out has one place per zone node and receives the
    // virtual node's number, or -1 where none refers to it. If virtual node 7 holds node 3 of zone
    // 2, the map of zone 2 gets out[2] = 7.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        const dtf_cte& vz = get_cte(*fh, *sim, 0);
        const int n = zone_node_count(*fh, *sim, *zone);
        std::fill_n(out, n, -1);
        for (size_t v = 0; v < vz.node_table.size(); ++v)
        {
            const dtf_mb_node& node = vz.node_table[v];
            // zones and zone_nodes are parallel. A node can occur more than once for the same
            // zone, so the search goes on after a match.
            for (size_t i = 0; i < node.zones.size(); ++i)
                if (node.zones[i] == *zone && node.zone_nodes[i] >= 1 && node.zone_nodes[i] <= n)
                    out[node.zone_nodes[i] - 1] = static_cast<int32_t>(v + 1);
        }
        return 0;
    });
}

int dtf_zone_cell_count(int fh, int sim, int zone)
{
    return DTF_ENTRY({
        dtf_check_zone(fh, sim, zone, false);
        const int record = dtf_zone_record(fh, sim, zone);
        switch (dtf_record_type(fh, record))
        {
        case DTF_STRUCT:
        {
            // Works from the dimensions in any case, whereas dtf_cell_count uses the table when
            // the destruct slot is 1.
            const dtf_struct_zone s = checked_struct_zone(fh, sim, zone);
            const int64_t cells = struct_cell_count(&s.v[DTF_SZ_NI]);
            if (cells > INT32_MAX)
                DTF_RAISE(DTF_ERR_DIMENSIONS);
            return static_cast<int>(cells);
        }
        case DTF_UNSTRUCT:
        {
            // The summary checks the counts against the stored cell nodes before they are added
            // up.
            int32_t kinds[11];
            cellSummary(fh, sim, zone, kinds);
            return sumKinds(kinds);
        }
        case DTF_POLY:
            return read_poly_zone(fh, record).v[DTF_PZ_CELLS];
        default:
            DTF_RAISE(DTF_ERR_ZONETYPE);
        }
    });
}

int dtf_boundary_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7])
{
    // Column 0 of the face details is the boundary class; dtf_interface_face_summary does the same
    // with column 1.
    return DTF_ENTRY({ return faceSummary(*fh, *sim, *zone, kinds, 0); });
}

int dtf_boundary_faces(const int* fh, const int* sim, const int* zone, const int* face, int32_t* faces,
                       int32_t* records)
{
    // The number is a position in the list of boundary faces. The face numbers written can be
    // passed on to dtf_face_nodes.
    return DTF_ENTRY({ return surfaceFaces(*fh, *sim, *zone, *face, faces, records, true); });
}

int dtf_interface_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7])
{
    return DTF_ENTRY({ return faceSummary(*fh, *sim, *zone, kinds, 1); });
}

int dtf_interface_faces(const int* fh, const int* sim, const int* zone, const int* face, int32_t* faces,
                        int32_t* records)
{
    // Same layout as for boundary faces; the flag merely switches to the interface lists.
    return DTF_ENTRY({ return surfaceFaces(*fh, *sim, *zone, *face, faces, records, false); });
}

int dtf_patch_count(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({
        const int list = patchList(*fh, *sim, *zone);
        return list == -1 ? 0 : static_cast<int>(dtf_read_patches(*fh, list).size());
    });
}

int dtf_read_patch(const int* fh, const int* sim, const int* zone, const int* patch, int32_t* i1, int32_t* i2,
                   int32_t* j1, int32_t* j2, int32_t* k1, int32_t* k2)
{
    // Writes the six bounds in the order i, j, k with start before end, and returns the number of
    // faces they span as computed by dtf_patch_face_count. The patch is copied, so it does not
    // depend on the list afterwards.
    return DTF_ENTRY({
        const dtf_patch p = patchAt(*fh, *sim, *zone, *patch);
        int32_t* outs[6] = {i1, i2, j1, j2, k1, k2};
        for (int i = 0; i < 6; ++i)
            *outs[i] = p.extent[i];
        return dtf_patch_face_count(i1, i2, j1, j2, k1, k2);
    });
}

int dtf_read_patch_data(int fh, int sim, int zone, int patch, void* buffer, int elementType)
{
    // A patch without data leaves the buffer untouched and still returns 0, so the return value
    // does not tell whether anything was read.
    return DTF_ENTRY({
        const dtf_patch p = patchAt(fh, sim, zone, patch);
        if (p.data != -1)
            dtf_read_array(buffer, fh, p.data, elementType);
        return 0;
    });
}

int dtf_read_patch_data_int(const int* fh, const int* sim, const int* zone, const int* patch, int32_t* out)
{
    return dtf_read_patch_data(*fh, *sim, *zone, *patch, out, DTF_KIND_INT);
}

int dtf_patch_face_count(const int* i1, const int* i2, const int* j1, const int* j2, const int* k1, const int* k2)
{
    // Counts intervals, not nodes, along the directions that have an extent. With i from 1 to 5, j
    // from 1 to 4 and k fixed, the differences are 4, 3 and 0, which gives 12 faces; with j fixed
    // as well it is 4 edges. A reversed bound makes a difference negative, which is why the lower
    // limit is tested too.
    return DTF_ENTRY({
        const int64_t di = int64_t(*i2) - *i1, dj = int64_t(*j2) - *j1, dk = int64_t(*k2) - *k1;
        const int degenerate = (di == 0) + (dj == 0) + (dk == 0);
        int64_t count = 0;
        if (degenerate >= 2)
            count = di == 0 ? dj : (dj == 0 ? di : 0);
        else if (degenerate == 1)
            count = dk == 0 ? dj * di : (dj == 0 ? di * dk : dj * dk);
        if (count > INT32_MAX || count < INT32_MIN)
            DTF_RAISE(DTF_ERR_PATCH_SPEC);
        return static_cast<int>(count);
    });
}

int dtf_vz_data_count(int fh, int sim)
{
    return DTF_ENTRY({ return static_cast<int>(get_cte(fh, sim, 0).vzd.size()); });
}

int dtf_vz_data_count_of_type(int fh, int sim, int topoType)
{
    // Only node data (1) and cell data (4) are accepted for the virtual zone; another type raises
    // an error instead of giving 0.
    return DTF_ENTRY({
        if (topoType != 1 && topoType != 4)
            DTF_RAISE(DTF_ERR_TOPOTYPE);
        const dtf_cte& cte = get_cte(fh, sim, 0);
        return static_cast<int>(std::count_if(cte.vzd.begin(), cte.vzd.end(),
                                              [&](const dtf_vzd& d) { return d.topo_type == topoType; }));
    });
}

int dtf_vz_data_of_type(int fh, int sim, int topoType, int32_t* out)
{
    // Writes 1-based numbers that dtf_vz_data_info accepts and returns how many there are.
    // dtf_vz_data_count_of_type gives the size needed beforehand.
    return DTF_ENTRY({
        if (topoType != 1 && topoType != 4)
            DTF_RAISE(DTF_ERR_TOPOTYPE);
        const dtf_cte& cte = get_cte(fh, sim, 0);
        int count = 0;
        for (size_t i = 0; i < cte.vzd.size(); ++i)
            if (cte.vzd[i].topo_type == topoType)
                out[count++] = static_cast<int32_t>(i + 1);
        return count;
    });
}

int dtf_vz_data_info(int fh, int sim, int n, char* name, int32_t* count, int32_t* dataType, char* units,
                     int32_t* topoType)
{
    // A number outside the list returns 10 directly instead of raising an error.
    return DTF_ENTRY({
        const dtf_cte& cte = get_cte(fh, sim, 0);
        if (n < 1 || n > static_cast<int>(cte.vzd.size()))
            return 10;
        const dtf_vzd& d = cte.vzd[static_cast<size_t>(n - 1)];
        describe({d.name, d.units, d.count, d.data_type, d.topo_type}, name, count, dataType, units, topoType);
        return 0;
    });
}

int dtf_vz_data_info_by_name(int fh, int sim, const char* name, int32_t* count, int32_t* dataType, char* units,
                             int32_t* topoType)
{
    // The name, cut to 80 characters, has to match exactly. No match returns -1, and the outputs
    // are then unchanged.
    return DTF_ENTRY({
        const dtf_cte& cte = get_cte(fh, sim, 0);
        const std::string wanted = textOf(name);
        for (const dtf_vzd& d : cte.vzd)
            if (d.name == wanted)
            {
                describe({d.name, d.units, d.count, d.data_type, d.topo_type}, nullptr, count, dataType, units,
                         topoType);
                return 0;
            }
        return -1;
    });
}

int dtf_zone_data_count(const int* fh, const int* sim, const int* zone)
{
    // Data of the virtual zone is described in its table and that of real zones in a list record,
    // so zone 0 is split off first. The other zone data calls follow the same pattern.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            return dtf_vz_data_count(*fh, *sim);
        }
        return listCount(*fh, zoneDataList(*fh, *sim, *zone));
    });
}

int dtf_zone_data_info(const int* fh, const int* sim, const int* zone, const int* n, char* name, int32_t* count,
                       int32_t* dataType, char* units, int32_t* topoType)
{
    // The number refers to the list of the given zone. The same array can have another number in
    // the virtual zone, so numbers should not be carried over.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            return dtf_vz_data_info(*fh, *sim, *n, name, count, dataType, units, topoType);
        }
        return dataInfo(*fh, zoneDataList(*fh, *sim, *zone), *n, name, count, dataType, units, topoType);
    });
}

int dtf_zone_data_info_by_name(const int* fh, const int* sim, const int* zone, const char* name, int32_t* count,
                               int32_t* dataType, char* units, int32_t* topoType)
{
    // An unknown name returns -1 and is not an error, so this call also serves to test whether an
    // array exists.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            return dtf_vz_data_info_by_name(*fh, *sim, name, count, dataType, units, topoType);
        }
        const int list = zoneDataList(*fh, *sim, *zone);
        const int found = dtf_find_zone_data(*fh, *sim, *zone, textOf(name).c_str());
        if (found == -1)
            return -1;
        return dataInfo(*fh, list, found, nullptr, count, dataType, units, topoType);
    });
}

int dtf_read_zone_data(const int* fh, const int* sim, const int* zone, const int* n, const int* element,
                       void* buffer, const int* dataType)
{
    // dataType describes the caller's buffer; the stored type can be asked for with the info
    // calls. An element below 1 reads the whole array.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            vzd_read(*fh, *sim, *n, *element, buffer, *dataType);
            return 0;
        }
        return readData(*fh, zoneDataList(*fh, *sim, *zone), *n, *element, buffer, *dataType);
    });
}

int dtf_zone_data_count_of_type(const int* fh, const int* sim, const int* zone, const int* topoType)
{
    // Real zones accept any type and give 0 if none matches, while the virtual zone refuses types
    // other than 1 and 4.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            return dtf_vz_data_count_of_type(*fh, *sim, *topoType);
        }
        const int list = zoneDataList(*fh, *sim, *zone);
        int count = 0;
        for (int i = 1; i <= listCount(*fh, list); ++i)
            count += dtf_data_info(*fh, list, i).topo_type == *topoType;
        return count;
    });
}

int dtf_zone_data_of_type(const int* fh, const int* sim, const int* zone, const int* topoType, int32_t* out)
{
    // For zone 0 the result is the number of entries written; for a real zone it is 0, and the
    // size comes from dtf_zone_data_count_of_type.
    return DTF_ENTRY({
        if (*zone == 0)
        {
            dtf_check_sim(*fh, *sim);
            return dtf_vz_data_of_type(*fh, *sim, *topoType, out);
        }
        const int list = zoneDataList(*fh, *sim, *zone);
        int count = 0;
        for (int i = 1; i <= listCount(*fh, list); ++i)
            if (dtf_data_info(*fh, list, i).topo_type == *topoType)
                out[count++] = i;
        return 0;
    });
}

int dtf_update_zone_data(const int* fh, const int* sim, const int* zone, const int* n, const char* name,
                         const int* count, const void* values, const int* dataType, const char* units,
                         const int* topoType)
{
    // Replaces name, units, types and values of an existing array together; the number stays the
    // same.
    return DTF_ENTRY(
        { return updateZoneData(*fh, *sim, *zone, *n, name, *count, values, *dataType, units, *topoType); });
}

int dtf_write_zone_data(const int* fh, const int* sim, const int* zone, const char* name, const int* count,
                        const void* values, const int* dataType, const char* units, const int* topoType)
{
    // For a real zone the result is the number of the array, whether it was replaced or added; for
    // zone 0 it is 0.
    return DTF_ENTRY(
        { return writeZoneData(*fh, *sim, *zone, name, *count, values, *dataType, units, *topoType); });
}

int dtf_write_zone_data_by_name(const int* fh, const int* sim, const int* zone, const char* name,
                                const char* newName, const int* count, const void* values, const int* dataType,
                                const char* units, const int* topoType)
{
    // The new name is used only when the old one is found, which renames and rewrites that array.
    // Otherwise the values are stored under the old name.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        const int found = dtf_find_zone_data(*fh, *sim, *zone, textOf(name).c_str());
        if (found == -1)
            return writeZoneData(*fh, *sim, *zone, name, *count, values, *dataType, units, *topoType);
        updateZoneData(*fh, *sim, *zone, found, newName, *count, values, *dataType, units, *topoType);
        return found;
    });
}

int dtf_sim_data_count(const int* fh, const int* sim)
{
    // A simulation without a data list counts 0 arrays; true keeps the lookup from having to
    // supply a list.
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        return listCount(*fh, dtf_sim_data_record(*fh, *sim, true));
    });
}

int dtf_sim_data_info(const int* fh, const int* sim, const int* n, char* name, int32_t* count, int32_t* dataType,
                      char* units, int32_t* topoType)
{
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        return dataInfo(*fh, dtf_sim_data_record(*fh, *sim, true), *n, name, count, dataType, units, topoType);
    });
}

int dtf_sim_data_info_by_name(const int* fh, const int* sim, const char* name, int32_t* count, int32_t* dataType,
                              char* units, int32_t* topoType)
{
    // Returns -1 for an unknown name before the list is used, so dataInfo receives valid numbers
    // only.
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        const int found = dtf_find_sim_data(*fh, *sim, textOf(name).c_str());
        if (found == -1)
            return -1;
        return dataInfo(*fh, dtf_sim_data_record(*fh, *sim, true), found, nullptr, count, dataType, units, topoType);
    });
}

int dtf_read_sim_data(const int* fh, const int* sim, const int* n, const int* element, void* buffer,
                      const int* dataType)
{
    // Shares readData with the zones, so numbering, the meaning of element and the type check are
    // the same.
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        return readData(*fh, dtf_sim_data_record(*fh, *sim, true), *n, *element, buffer, *dataType);
    });
}

int dtf_read_sim_data_by_name(const int* fh, const int* sim, const char* name, const int* element, void* buffer,
                              const int* dataType)
{
    // The name is turned into a number first. Here too -1 means not found, and the buffer is then
    // unchanged.
    return DTF_ENTRY({
        dtf_check_sim(*fh, *sim);
        const int found = dtf_find_sim_data(*fh, *sim, textOf(name).c_str());
        if (found == -1)
            return -1;
        return readData(*fh, dtf_sim_data_record(*fh, *sim, true), found, *element, buffer, *dataType);
    });
}

int dtf_bc_record_count(const int* fh, const int* sim, const int* zone)
{
    return DTF_ENTRY({ return bcCount(*fh, *sim, *zone); });
}

int dtf_read_bc_record(const int* fh, const int* sim, const int* zone, const int* n, int32_t* key, char* type,
                       char* name, int32_t* categories, int32_t* values)
{
    // Besides the texts it gives the number of categories and of values; the first is the upper
    // limit for m in dtf_read_bc_category.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const dtf_bc_record& r = bcRecordEntry(*fh, *sim, *zone, *n);
        *key = r.key;
        putText(type, r.type, 80);
        putText(name, r.name, 80);
        *categories = static_cast<int32_t>(r.categories.size());
        *values = static_cast<int32_t>(r.values.size());
        return 0;
    });
}

int dtf_read_bc_category(const int* fh, const int* sim, const int* zone, const int* n, const int* m, char* name,
                         char* value)
{
    // Both the record and the category are numbered from 1. Name and value are each written as a
    // full field of 80 bytes.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const dtf_bc_record& r = bcRecordEntry(*fh, *sim, *zone, *n);
        if (*m < 1 || *m > static_cast<int>(r.categories.size()))
            DTF_RAISE(DTF_ERR_BC_CATEGORY);
        putText(name, r.categories[static_cast<size_t>(*m - 1)].first, 80);
        putText(value, r.categories[static_cast<size_t>(*m - 1)].second, 80);
        return 0;
    });
}

int dtf_read_bc_value_int(const int* fh, const int* sim, const int* zone, const int* n, const char* valueName,
                          const char* elementName, int32_t* out)
{
    // Searches twice: for the value by its name, then for the integer by its element name. Names
    // and integers are parallel lists, and the loop stops at the end of the shorter one.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        const dtf_bc_value& value = findBcValue(bcRecordEntry(*fh, *sim, *zone, *n), valueName);
        const std::string element = textOf(elementName);
        for (size_t i = 0; i < value.int_names.size() && i < value.ints.size(); ++i)
            if (dtf_compare_names(value.int_names[i].c_str(), element.c_str()) == 0)
            {
                *out = value.ints[i];
                return 0;
            }
        DTF_RAISE(DTF_ERR_BC_INT_NAME);
    });
}

int dtf_write_bc_record(const int* fh, const int* sim, const int* zone, const int* n, const int* key,
                        const char* type, const char* name)
{
    // Existing records are changed and any other number appends a new one, so passing 0 always
    // adds. The conversion to string references runs first, before the list is read, so the
    // records are handled in their converted form.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, false);
        dtf_convert_to_string_refs(*fh);
        const int count = bcCount(*fh, *sim, *zone);
        if (*n >= 1 && *n <= count)
        {
            const int list = zone_list_record(*fh, *sim, *zone, DTF_SLOT_BC, true);
            std::vector<dtf_bc_record> records = dtf_read_bc_records(*fh, list);
            // Only key, type and name are replaced; categories and values of the record are kept.
            dtf_bc_record& r = records[static_cast<size_t>(*n - 1)];
            r.key = *key;
            r.type = textOf(type);
            r.name = textOf(name);
            // The edited copy has to be put back and marked as changed, as nothing done to the
            // copy reaches the held list by itself.
            dtf_put_bc_records(*fh, list, records);
            dtf_mark_bc_records_changed();
            return *n;
        }
        dtf_bc_record r;
        r.key = *key;
        r.type = textOf(type);
        r.name = textOf(name);
        return dtf_add_bc_record(*fh, *sim, *zone, r);
    });
}

int dtf_read_node_coords_double(const int* fh, const int* sim, const int* zone, const int* node, double* x,
                                double* y, double* z, int32_t* blanking)
{
    return dtf_read_node_coords(*fh, *sim, *zone, *node, x, y, z, blanking, DTF_KIND_DOUBLE);
}

int dtf_read_node_coords(int fh, int sim, int zone, int node, void* x, void* y, void* z, int32_t* blanking,
                         int elementType)
{
    // Coordinates come either from a node table or from three stored arrays. The table is used for
    // the virtual zone and for structured zones whose destruct slot is 1, since their nodes are
    // numbered as in the table.
    return DTF_ENTRY({
        dtf_check_zone(fh, sim, zone, true);
        const dtf_cte* table = nullptr;
        int records[3] = {-1, -1, -1};
        if (zone == 0)
            table = &get_cte(fh, sim, 0);
        else
        {
            const int record = dtf_zone_record(fh, sim, zone);
            switch (dtf_record_type(fh, record))
            {
            case DTF_STRUCT:
                std::copy_n(read_struct_zone(fh, record).v + DTF_SZ_X, 3, records);
                if (get_destruct_slot(fh, sim, zone) == 1)
                    table = &get_cte(fh, sim, zone);
                break;
            case DTF_UNSTRUCT:
                std::copy_n(read_unstruct_zone(fh, record).v + DTF_UZ_X, 3, records);
                break;
            case DTF_POLY:
                std::copy_n(read_poly_zone(fh, record).v + DTF_PZ_X, 3, records);
                break;
            default:
                DTF_RAISE(DTF_ERR_ZONETYPE);
            }
        }
        void* outs[3] = {x, y, z};
        if (table)
        {
            const int u = static_cast<int>(table->node_table.size());
            if (node > u)
                DTF_RAISE(DTF_ERR_INDEX);
            // Table coordinates are doubles converted here one by one, which is written for float
            // and double buffers only.
            if (elementType != DTF_KIND_SINGLE && elementType != DTF_KIND_DOUBLE)
                DTF_RAISE(DTF_ERR_MODE);
            // A single node becomes a range of length one. Outputs are indexed from the start of
            // the range, so node 8 is written to position 0.
            const int from = node >= 1 ? node - 1 : 0;
            const int to = node >= 1 ? node : u;
            for (int i = from; i < to; ++i)
            {
                const dtf_mb_node& p = table->node_table[static_cast<size_t>(i)];
                const double xyz[3] = {p.x, p.y, p.z};
                for (int c = 0; c < 3; ++c)
                    if (elementType == DTF_KIND_SINGLE)
                        putCoordinate<float>(outs[c], static_cast<size_t>(i - from), xyz[c]);
                    else
                        putCoordinate<double>(outs[c], static_cast<size_t>(i - from), xyz[c]);
            }
        }
        else
        {
            // The caller's arrays hold the zone's node count; an array of another length
            // would overrun them.
            const int n = node >= 1 ? 0 : zone_node_count(fh, sim, zone);
            for (int c = 0; c < 3; ++c)
            {
                // The stored arrays are read one coordinate at a time, so an error at z can leave
                // x and y already filled.
                if (node >= 1)
                    dtf_read_array_element(outs[c], fh, records[c], node - 1, elementType);
                else if (dtf_array_length(fh, records[c]) != n)
                    DTF_RAISE(DTF_ERR_ELEMENT_COUNT);
                else
                    dtf_read_array(outs[c], fh, records[c], elementType);
            }
        }
        if (blanking)
            readBlanking(fh, sim, zone, node, blanking);
        return 0;
    });
}

int dtf_read_blanking(const int* fh, const int* sim, const int* zone, const int* node, int32_t* out)
{
    // A zone without blanking leaves out unchanged and returns 0, the same result as a successful
    // read.
    return DTF_ENTRY({
        readBlanking(*fh, *sim, *zone, *node, out);
        return 0;
    });
}

int dtf_surface_condition_count(const int* fh, const int* sim, const int* zone)
{
    // The count is the upper limit for the condition number in the calls below.
    return DTF_ENTRY({
        dtf_check_zone(*fh, *sim, *zone, true);
        return static_cast<int>(dtf_surface_conditions(*fh, *sim, *zone).size());
    });
}

int dtf_read_surface_condition(const int* fh, const int* sim, const int* zone, const int* condition,
                               int32_t* number, int32_t* record)
{
    // The number handed back is the condition's own position; record is the boundary condition
    // record it refers to, numbered as in dtf_read_bc_record.
    return DTF_ENTRY({
        const dtf_surface_condition& c = surfaceCondition(*fh, *sim, *zone, *condition);
        *number = *condition;
        *record = c.record;
        return 0;
    });
}

int dtf_read_surface_condition_faces(const int* fh, const int* sim, const int* zone, const int* condition,
                                     int32_t* faces)
{
    // Copies the whole face list. Its length is the return value of dtf_surface_condition_bc_key,
    // so that call should come first.
    return DTF_ENTRY({
        const dtf_surface_condition& c = surfaceCondition(*fh, *sim, *zone, *condition);
        std::copy(c.faces.begin(), c.faces.end(), faces);
        return 0;
    });
}

int dtf_surface_condition_bc_key(const int* fh, const int* sim, const int* zone, const int* condition, int32_t* key)
{
    // Follows the condition's record number to the record and returns its key. The return value is
    // the number of faces, not a status of 0.
    return DTF_ENTRY({
        const dtf_surface_condition& c = surfaceCondition(*fh, *sim, *zone, *condition);
        *key = bcRecordEntry(*fh, *sim, *zone, c.record).key;
        return static_cast<int>(c.faces.size());
    });
}
