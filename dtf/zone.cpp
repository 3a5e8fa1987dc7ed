/*
 * Reads, writes and deletes the records that describe zones, and answers questions about a zone's
 * kind, size and attached lists. Struct, unstruct and poly records pass through one cache per
 * kind: the read functions return copies, the write functions put a changed copy back in the
 * cache, and the flush functions lay it out for the file. Cartesian records are read directly each
 * time and have no write function here. The functions that take a sim and zone first find the
 * zone's record and then choose the code by its type.
 */
#include "dtf/zone.h"

#include "dtf/bc_record.h"
#include "dtf/data.h"
#include "dtf/array.h"
#include "dtf/file.h"
#include "dtf/record_io.h"
#include "dtf/sim.h"
#include "dtf/vc_record.h"

#include <algorithm>
#include <climits>

namespace
{
dtf_record_cache<dtf_struct_zone> structCache;
dtf_record_cache<dtf_unstruct_zone> unstructCache;
dtf_record_cache<dtf_poly_zone> polyCache;

// Bytes of a full record as this library writes it.
constexpr int64_t STRUCT_BYTES = 100;
// The full size is the fixed part plus the optional fields: 148 + 4 + 5 * 4 = 172 here, and 176 +
// 4 + 5 * 4 = 200 for a poly zone. The loaders use the same fixed sizes, so a new field means
// changing both.
constexpr int64_t UNSTRUCT_BYTES = 172;
constexpr int64_t POLY_BYTES = 200;

// Which version-dependent fields a record holds follows from the record as it is on
// disk: a record rewritten in this session has the full size, an older one the
// layout of the version the file had at open.
struct Layout
{
    bool vcTable;
    bool extension;
};

Layout layoutOf(int fh, int record, int64_t fixedBytes, int64_t fullBytes)
{
    const int64_t size = dtf_record_size(fh, record);
    if (size < fixedBytes)
        DTF_RAISE(DTF_ERR_READ);
    // Record sizes are compared in steps of 8 bytes, so a full unstruct record counts as 176
    // bytes, not 172.
    if (size >= dtf_round_up(static_cast<int>(fullBytes), 8))
        return {true, true};
    // Size alone cannot settle this: 148 bytes rounded up to a multiple of 8 is 152, the same as
    // 148 plus the 4-byte field. The version the file had at open decides whether those last bytes
    // are a field or padding.
    return {size >= fixedBytes + 4 && dtf_open_version_at_least(fh, "2.7.26"), false};
}

// Reads count fields, or sets them to -1 when the record does not hold them.
void fieldsOrNone(dtf_record_reader& in, bool present, int32_t* fields, int count)
{
    if (present)
        in.ints(fields, count);
    else
        std::fill(fields, fields + count, -1);
}

dtf_struct_zone loadStruct(int fh, int record)
{
    dtf_record_reader in(fh, record);
    // The 96 bytes are six doubles and twelve 32-bit fields, the part that every struct record
    // must have.
    if (in.end - in.position < 96)
        DTF_RAISE(DTF_ERR_READ);
    dtf_struct_zone zone;
    in.doubles(zone.extents, 6);
    // The field's index doubles as the number of fields before it, so the order of the DTF_SZ
    // constants is the order on disk. The unstruct and poly loaders rely on the same rule.
    in.ints(zone.v, DTF_SZ_VC_TABLE);
    // No version test is needed here: 96 is already a multiple of 8, so padding cannot make a
    // short record reach 100 bytes.
    fieldsOrNone(in, dtf_record_size(fh, record) >= STRUCT_BYTES, &zone.v[DTF_SZ_VC_TABLE], 1);
    return zone;
}

dtf_unstruct_zone loadUnstruct(int fh, int record)
{
    const Layout layout = layoutOf(fh, record, 148, UNSTRUCT_BYTES);
    dtf_record_reader in(fh, record);
    dtf_unstruct_zone zone;
    in.doubles(zone.extents, 6);
    in.ints(zone.v, DTF_UZ_VC_TABLE);
    fieldsOrNone(in, layout.vcTable, &zone.v[DTF_UZ_VC_TABLE], 1);
    fieldsOrNone(in, layout.extension, &zone.v[DTF_UZ_BLANKING], 5);
    return zone;
}

dtf_poly_zone loadPoly(int fh, int record)
{
    const Layout layout = layoutOf(fh, record, 176, POLY_BYTES);
    dtf_record_reader in(fh, record);
    dtf_poly_zone zone;
    // A poly record starts with three integers ahead of its extents, unlike the other kinds. The
    // data list is one of them, which is why polySlot and delete_poly_zone treat it apart from the
    // fields in v.
    int32_t head[3];
    in.ints(head, 3);
    zone.data = head[0];
    zone.complete = head[1];
    zone.two_d = head[2];
    in.doubles(zone.extents, 6);
    in.ints(zone.v, DTF_PZ_VC_TABLE);
    fieldsOrNone(in, layout.vcTable, &zone.v[DTF_PZ_VC_TABLE], 1);
    fieldsOrNone(in, layout.extension, &zone.v[DTF_PZ_BLANKING], 5);
    return zone;
}

void deleteAll(int fh, const int32_t* records, int count)
{
    // Entries are passed on without a test, including the -1 that fieldsOrNone stores for a field
    // the record does not hold.
    for (int i = 0; i < count; ++i)
        dtf_delete_record(fh, records[i]);
}

void checkZone(int fh, int sim, int zone)
{
    dtf_check_zone(fh, sim, zone, false);
}

// A node count must be one the coordinate arrays can be true of, so that no caller
// sizes its buffers from a number the file does not hold.
int checkedNodeCount(int fh, int64_t nodes, const int32_t coordinates[3], dtf_error_code error)
{
    // The count arrives as 64 bits so that a product too large for int is caught before it is
    // narrowed. The caller chooses the error, since a bad count means wrong dimensions in one zone
    // kind and wrong connectivity in another.
    if (nodes < 0 || nodes > INT32_MAX)
        DTF_RAISE(error);
    for (int c = 0; c < 3; ++c)
        if (!dtf_array_fits(fh, coordinates[c], nodes))
            DTF_RAISE(error);
    return static_cast<int>(nodes);
}
}

dtf_struct_zone read_struct_zone(int fh, int record)
{
    // The caller gets a copy, so a change to it takes effect only through write_struct_zone. The
    // same holds for the unstruct and poly versions.
    return structCache.read(fh, record, loadStruct, flush_struct_zone);
}

dtf_unstruct_zone read_unstruct_zone(int fh, int record)
{
    return unstructCache.read(fh, record, loadUnstruct, flush_unstruct_zone);
}

dtf_poly_zone read_poly_zone(int fh, int record)
{
    return polyCache.read(fh, record, loadPoly, flush_poly_zone);
}

dtf_cartesian_zone read_cartesian_zone(int fh, int record)
{
    dtf_record_reader in(fh, record);
    dtf_cartesian_zone zone;
    in.doubles(zone.extents, 6);
    in.ints(zone.dims, 3);
    in.ints(zone.records, 10);
    // The record ends with a list of varying length, stored as a count followed by that many
    // integers, so the count must be read first.
    zone.further = in.intVector(in.count(4));
    return zone;
}

void write_struct_zone(int fh, int record, const dtf_struct_zone& zone)
{
    structCache.put(fh, record, zone, flush_struct_zone);
}

void write_unstruct_zone(int fh, int record, const dtf_unstruct_zone& zone)
{
    unstructCache.put(fh, record, zone, flush_unstruct_zone);
}

void write_poly_zone(int fh, int record, const dtf_poly_zone& zone)
{
    polyCache.put(fh, record, zone, flush_poly_zone);
}

void flush_struct_zone(int fh)
{
    // Writes the full layout, in the order loadStruct reads it. An older, shorter record thereby
    // gains its missing field, written as the -1 it was loaded with unless it was set since.
    structCache.writeBack(fh, [](const auto&) { return STRUCT_BYTES; }, [](dtf_record_writer& out, const dtf_struct_zone& zone) {
        out.doubles(zone.extents, 6);
        out.ints(zone.v, DTF_SZ_FIELDS);
    });
}

void flush_unstruct_zone(int fh)
{
    unstructCache.writeBack(fh, [](const auto&) { return UNSTRUCT_BYTES; }, [](dtf_record_writer& out, const dtf_unstruct_zone& zone) {
        out.doubles(zone.extents, 6);
        out.ints(zone.v, DTF_UZ_FIELDS);
        dtf_set_writer_version(out.fh);
    });
}

void flush_poly_zone(int fh)
{
    polyCache.writeBack(fh, [](const auto&) { return POLY_BYTES; }, [](dtf_record_writer& out, const dtf_poly_zone& zone) {
        const int32_t head[3] = {zone.data, zone.complete, zone.two_d};
        out.ints(head, 3);
        out.doubles(zone.extents, 6);
        out.ints(zone.v, DTF_PZ_FIELDS);
    });
}

void discard_zone_caches(int fh)
{
    structCache.discard(fh);
    unstructCache.discard(fh);
    polyCache.discard(fh);
}

void delete_struct_zone(int fh, int record)
{
    const dtf_struct_zone zone = read_struct_zone(fh, record);
    // Everything from DTF_SZ_X to the end of the fields is taken as a record number, so a new
    // field holding a plain count or dimension must be placed before it.
    deleteAll(fh, &zone.v[DTF_SZ_X], DTF_SZ_FIELDS - DTF_SZ_X);
    // The cached copy is dropped last, after the fields have been used, so that a later flush does
    // not write a zone whose arrays are gone.
    structCache.drop(fh, record);
}

void delete_cartesian_zone(int fh, int record)
{
    const dtf_cartesian_zone zone = read_cartesian_zone(fh, record);
    // Deletes only what the zone refers to; the zone record itself is left to the caller. There is
    // no cached copy to drop.
    deleteAll(fh, zone.records, 10);
    deleteAll(fh, zone.further.data(), static_cast<int>(zone.further.size()));
}

void delete_unstruct_zone(int fh, int record)
{
    const dtf_unstruct_zone zone = read_unstruct_zone(fh, record);
    // The fields before DTF_UZ_DATA mix record numbers with counts such as DTF_UZ_NODES, so the
    // record numbers among them are named one by one. A new record field there must be added to
    // this list, while one placed after DTF_UZ_DATA falls under the range below.
    static const int fields[] = {DTF_UZ_X,           DTF_UZ_Y,           DTF_UZ_Z,           DTF_UZ_CELL_NODES,
                                 DTF_UZ_IFACE_NODES, DTF_UZ_IFACE_RECORDS, DTF_UZ_BFACE_NODES, DTF_UZ_BFACE_RECORDS};
    for (const int field : fields)
        dtf_delete_record(fh, zone.v[field]);
    deleteAll(fh, &zone.v[DTF_UZ_DATA], DTF_UZ_FIELDS - DTF_UZ_DATA);
    unstructCache.drop(fh, record);
}

void delete_poly_zone(int fh, int record)
{
    const dtf_poly_zone zone = read_poly_zone(fh, record);
    dtf_delete_record(fh, zone.data);
    static const int fields[] = {DTF_PZ_X,   DTF_PZ_Y,   DTF_PZ_Z,   DTF_PZ_NODES_PER_FACE, DTF_PZ_F2N,
                                 DTF_PZ_F2C, DTF_PZ_C2N, DTF_PZ_C2F, DTF_PZ_FACES_PER_CELL, DTF_PZ_NODES_PER_CELL};
    for (const int field : fields)
        dtf_delete_record(fh, zone.v[field]);
    deleteAll(fh, &zone.v[DTF_PZ_FACE_KINDS], DTF_PZ_FIELDS - DTF_PZ_FACE_KINDS);
    polyCache.drop(fh, record);
}

int zone_kind_of_type(int type)
{
    switch (type)
    {
    case DTF_STRUCT:
        return DTF_ZONE_STRUCT;
    case DTF_CARTESIAN:
        return DTF_ZONE_CARTESIAN;
    case DTF_UNSTRUCT:
        return DTF_ZONE_UNSTRUCT;
    case DTF_POINT:
        return DTF_ZONE_POINT;
    case DTF_POLY:
        return DTF_ZONE_POLY;
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int zone_kind(int fh, int sim, int zone)
{
    // Zone 0 is the virtual zone and has no record to look up, so it is answered before the record
    // is fetched.
    if (zone == 0)
        return DTF_ZONE_VIRTUAL;
    return zone_kind_of_type(dtf_record_type(fh, dtf_zone_record(fh, sim, zone)));
}

void zone_record_extents(int fh, int record, double extents[6])
{
    // Copies at once because the zones passed in are temporaries, whose extents end with the
    // statement.
    auto take = [&](const double* from) { std::copy(from, from + 6, extents); };
    switch (dtf_record_type(fh, record))
    {
    case DTF_STRUCT:
        take(read_struct_zone(fh, record).extents);
        break;
    case DTF_UNSTRUCT:
        take(read_unstruct_zone(fh, record).extents);
        break;
    case DTF_POLY:
        take(read_poly_zone(fh, record).extents);
        break;
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

namespace
{
// An empty list record of the slot's kind, made by the module that owns it.
int createEmptyList(int fh, int slot)
{
    switch (slot)
    {
    case DTF_SLOT_DATA:
        return dtf_create_data_list(fh, {});
    case DTF_SLOT_BC:
        return dtf_create_bc_list(fh, {});
    case DTF_SLOT_VC:
        return dtf_create_vc_list(fh, {});
    case DTF_SLOT_BLOCK:
        return dtf_create_block_list(fh, {});
    case DTF_SLOT_PATCH:
        return dtf_create_patch_list(fh, {});
    case DTF_SLOT_CELL_GROUP:
        return dtf_create_cell_group_list(fh, {});
    // Stands for DTF_SLOT_VC_TABLE. Other slot numbers do not get this far, because listRecord
    // first asks the zone kind's slot function, which raises on a slot it does not know.
    default:
        return dtf_create_vc_table(fh, {});
    }
}

// Maps a slot to the field holding its list's record number. The pointer leads into the zone
// passed in and lasts only as long as that object. Each kind has its own set: struct zones have
// blocks and patches but no cell groups, unstruct and poly zones the reverse, and a slot the kind
// lacks raises.
int32_t* structSlot(dtf_struct_zone& zone, int slot)
{
    switch (slot)
    {
    case DTF_SLOT_DATA:
        return &zone.v[DTF_SZ_DATA];
    case DTF_SLOT_BC:
        return &zone.v[DTF_SZ_BC];
    case DTF_SLOT_VC:
        return &zone.v[DTF_SZ_VC];
    case DTF_SLOT_BLOCK:
        return &zone.v[DTF_SZ_BLOCK];
    case DTF_SLOT_PATCH:
        return &zone.v[DTF_SZ_PATCH];
    case DTF_SLOT_VC_TABLE:
        return &zone.v[DTF_SZ_VC_TABLE];
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int32_t* unstructSlot(dtf_unstruct_zone& zone, int slot)
{
    switch (slot)
    {
    case DTF_SLOT_DATA:
        return &zone.v[DTF_UZ_DATA];
    case DTF_SLOT_BC:
        return &zone.v[DTF_UZ_BC];
    case DTF_SLOT_VC:
        return &zone.v[DTF_UZ_VC];
    case DTF_SLOT_CELL_GROUP:
        return &zone.v[DTF_UZ_CELL_GROUP];
    case DTF_SLOT_VC_TABLE:
        return &zone.v[DTF_UZ_VC_TABLE];
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int32_t* polySlot(dtf_poly_zone& zone, int slot)
{
    switch (slot)
    {
    case DTF_SLOT_DATA:
        return &zone.data;
    case DTF_SLOT_BC:
        return &zone.v[DTF_PZ_BC];
    case DTF_SLOT_VC:
        return &zone.v[DTF_PZ_VC];
    case DTF_SLOT_CELL_GROUP:
        return &zone.v[DTF_PZ_CELL_GROUP];
    case DTF_SLOT_VC_TABLE:
        return &zone.v[DTF_PZ_VC_TABLE];
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

template <class T, class Slot>
int listRecord(int fh, int record, int slotNumber, bool noCreate, T (*read)(int, int),
               void (*write)(int, int, const T&), Slot slotOf)
{
    T zone = read(fh, record);
    int32_t* slot = slotOf(zone, slotNumber);
    // With noCreate set, an absent list is reported as -1 and nothing changes. Otherwise an empty
    // list is created and its number stored in the local copy, which must then be written back, or
    // the zone would not refer to the new list.
    if (*slot == -1 && !noCreate)
    {
        *slot = createEmptyList(fh, slotNumber);
        write(fh, record, zone);
    }
    return *slot;
}
}

int zone_list_record(int fh, int sim, int zone, int slot, bool noCreate)
{
    const int record = dtf_zone_record(fh, sim, zone);
    switch (dtf_record_type(fh, record))
    {
    // Supplies the read, write and slot functions that belong together for the record's type.
    // Cartesian and point zones have no such lists here and raise.
    case DTF_STRUCT:
        return listRecord(fh, record, slot, noCreate, read_struct_zone, write_struct_zone, structSlot);
    case DTF_UNSTRUCT:
        return listRecord(fh, record, slot, noCreate, read_unstruct_zone, write_unstruct_zone, unstructSlot);
    case DTF_POLY:
        return listRecord(fh, record, slot, noCreate, read_poly_zone, write_poly_zone, polySlot);
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int zone_is_2d(int fh, int sim, int zone)
{
    checkZone(fh, sim, zone);
    const int record = dtf_zone_record(fh, sim, zone);
    switch (dtf_record_type(fh, record))
    {
    case DTF_STRUCT:
        // Each kind has its own test for two dimensions. A struct zone is 2D when its third
        // dimension is 1, such as 20 x 10 x 1; an unstruct zone when either of its first two cell
        // counts is not zero; a poly zone carries a stored flag.
        return read_struct_zone(fh, record).v[DTF_SZ_NK] == 1;
    case DTF_UNSTRUCT:
    {
        const dtf_unstruct_zone u = read_unstruct_zone(fh, record);
        return u.v[DTF_UZ_CELLS] != 0 || u.v[DTF_UZ_CELLS + 1] != 0;
    }
    case DTF_POLY:
        return read_poly_zone(fh, record).two_d;
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

int zone_node_count(int fh, int sim, int zone)
{
    checkZone(fh, sim, zone);
    const int record = dtf_zone_record(fh, sim, zone);
    switch (dtf_record_type(fh, record))
    {
    case DTF_STRUCT:
    {
        const dtf_struct_zone s = read_struct_zone(fh, record);
        if (s.v[DTF_SZ_NI] < 0 || s.v[DTF_SZ_NJ] < 0 || s.v[DTF_SZ_NK] < 0)
            DTF_RAISE(DTF_ERR_DIMENSIONS);
        // Taken in two steps so that the product cannot overflow.
        const int64_t plane = int64_t(s.v[DTF_SZ_NI]) * s.v[DTF_SZ_NJ];
        // For example 50000 x 50000 gives 2500000000, above INT32_MAX, and is refused here. A
        // plane that passes can be multiplied by any 32-bit third dimension within 64 bits, and
        // checkedNodeCount then tests the full product.
        if (plane > INT32_MAX)
            DTF_RAISE(DTF_ERR_DIMENSIONS);
        return checkedNodeCount(fh, plane * s.v[DTF_SZ_NK], &s.v[DTF_SZ_X], DTF_ERR_DIMENSIONS);
    }
    case DTF_UNSTRUCT:
    {
        const dtf_unstruct_zone u = read_unstruct_zone(fh, record);
        return checkedNodeCount(fh, u.v[DTF_UZ_NODES], &u.v[DTF_UZ_X], DTF_ERR_CONNECTIVITY);
    }
    case DTF_POLY:
    {
        const dtf_poly_zone p = read_poly_zone(fh, record);
        return checkedNodeCount(fh, p.v[DTF_PZ_NODES], &p.v[DTF_PZ_X], DTF_ERR_CONNECTIVITY);
    }
    default:
        DTF_RAISE(DTF_ERR_ZONETYPE);
    }
}

dtf_struct_zone checked_struct_zone(int fh, int sim, int zone)
{
    // Called for its checks alone: it raises on a bad zone number, on negative or too large
    // dimensions, and on coordinate arrays that do not fit them. It accepts a dimension of 0,
    // since 4 x 3 x 0 is simply 0 nodes, so the stricter test below is still needed.
    zone_node_count(fh, sim, zone);
    const dtf_struct_zone s = read_struct_zone(fh, dtf_zone_record(fh, sim, zone));
    // A dimension of 0 would give cells and faces a negative count.
    if (s.v[DTF_SZ_NI] < 1 || s.v[DTF_SZ_NJ] < 1 || s.v[DTF_SZ_NK] < 1)
        DTF_RAISE(DTF_ERR_DIMENSIONS);
    return s;
}
