#pragma once
// Zone records, their single-entry caches and the list slots through which a zone
// owns its data arrays and condition records.

#include <cstdint>
#include <vector>

enum dtf_zone_kind
{
    DTF_ZONE_STRUCT = 1,
    DTF_ZONE_CARTESIAN = 2,
    DTF_ZONE_UNSTRUCT = 3,
    DTF_ZONE_POINT = 4,
    DTF_ZONE_POLY = 5,
    DTF_ZONE_VIRTUAL = 6
};

// Fields after the six extents, in file order.
enum dtf_struct_field
{
    DTF_SZ_NI,
    DTF_SZ_NJ,
    DTF_SZ_NK,
    DTF_SZ_X,
    DTF_SZ_Y,
    DTF_SZ_Z,
    DTF_SZ_BLANKING,
    DTF_SZ_DATA,
    DTF_SZ_BC,
    DTF_SZ_PATCH,
    DTF_SZ_VC,
    DTF_SZ_BLOCK,
    DTF_SZ_VC_TABLE,
    DTF_SZ_FIELDS
};

enum dtf_unstruct_field
{
    DTF_UZ_NODES,
    DTF_UZ_X,
    DTF_UZ_Y,
    DTF_UZ_Z,
    // Cell counts: triangles, quadrilaterals, tetrahedra, pyramids, prisms, hexahedra.
    DTF_UZ_CELLS,
    DTF_UZ_CELL_NODES = DTF_UZ_CELLS + 6,
    // Interface face counts: edges, triangles, quadrilaterals.
    DTF_UZ_IFACES,
    DTF_UZ_IFACE_NODES = DTF_UZ_IFACES + 3,
    DTF_UZ_IFACE_RECORDS,
    DTF_UZ_BFACES,
    DTF_UZ_BFACE_NODES = DTF_UZ_BFACES + 3,
    DTF_UZ_BFACE_RECORDS,
    DTF_UZ_DATA,
    DTF_UZ_BC,
    DTF_UZ_VC,
    DTF_UZ_CELL_GROUP,
    DTF_UZ_VC_TABLE,
    DTF_UZ_BLANKING,
    DTF_UZ_EXTRA,
    DTF_UZ_FIELDS = DTF_UZ_EXTRA + 4
};

// Fields after the extents of a poly zone; the data list, the complete flag and the
// 2-D flag come before the extents.
enum dtf_poly_field
{
    DTF_PZ_NODES,
    DTF_PZ_X,
    DTF_PZ_Y,
    DTF_PZ_Z,
    DTF_PZ_FACES,
    DTF_PZ_BFACES,
    DTF_PZ_IFACES,
    DTF_PZ_CELLS,
    DTF_PZ_NODES_PER_FACE,
    DTF_PZ_F2N_LENGTH,
    DTF_PZ_F2C_LENGTH,
    DTF_PZ_F2N,
    DTF_PZ_F2C,
    DTF_PZ_C2N_LENGTH,
    DTF_PZ_C2F_LENGTH,
    DTF_PZ_C2N,
    DTF_PZ_C2F,
    DTF_PZ_FACES_PER_CELL,
    DTF_PZ_NODES_PER_CELL,
    DTF_PZ_FACE_KINDS,
    DTF_PZ_FACE_DETAILS,
    DTF_PZ_CELL_KINDS,
    DTF_PZ_BC,
    DTF_PZ_BFACE_NUMBERS,
    DTF_PZ_BFACE_RECORDS,
    DTF_PZ_IFACE_NUMBERS,
    DTF_PZ_IFACE_RECORDS,
    DTF_PZ_VC,
    DTF_PZ_CELL_GROUP,
    DTF_PZ_VC_TABLE,
    DTF_PZ_BLANKING,
    DTF_PZ_EXTRA,
    DTF_PZ_FIELDS = DTF_PZ_EXTRA + 4
};

struct dtf_struct_zone
{
    double extents[6] = {};
    int32_t v[DTF_SZ_FIELDS] = {};
};

struct dtf_cartesian_zone
{
    double extents[6] = {};
    int32_t dims[3] = {};
    int32_t records[10] = {};
    std::vector<int32_t> further;
};

struct dtf_unstruct_zone
{
    double extents[6] = {};
    int32_t v[DTF_UZ_FIELDS] = {};
};

struct dtf_poly_zone
{
    int32_t data = -1;
    int32_t complete = 0;
    int32_t two_d = -1;
    double extents[6] = {};
    int32_t v[DTF_PZ_FIELDS] = {};
};

enum dtf_zone_slot
{
    DTF_SLOT_DATA,
    DTF_SLOT_BC,
    DTF_SLOT_VC,
    DTF_SLOT_BLOCK,
    DTF_SLOT_PATCH,
    DTF_SLOT_CELL_GROUP,
    DTF_SLOT_VC_TABLE
};

dtf_struct_zone read_struct_zone(int fh, int record);
dtf_unstruct_zone read_unstruct_zone(int fh, int record);
dtf_poly_zone read_poly_zone(int fh, int record);
dtf_cartesian_zone read_cartesian_zone(int fh, int record);
void write_struct_zone(int fh, int record, const dtf_struct_zone& zone);
void write_unstruct_zone(int fh, int record, const dtf_unstruct_zone& zone);
void write_poly_zone(int fh, int record, const dtf_poly_zone& zone);
void flush_struct_zone(int fh);
void flush_unstruct_zone(int fh);
void flush_poly_zone(int fh);
void discard_zone_caches(int fh);
void delete_struct_zone(int fh, int record);
void delete_cartesian_zone(int fh, int record);
void delete_unstruct_zone(int fh, int record);
void delete_poly_zone(int fh, int record);

// The zone kind a record type stands for; any other type raises DTF_ERR_ZONETYPE.
int zone_kind_of_type(int type);
int zone_kind(int fh, int sim, int zone);
// The extents of a structured, unstructured or poly zone record; others raise DTF_ERR_ZONETYPE.
void zone_record_extents(int fh, int record, double extents[6]);
int zone_list_record(int fh, int sim, int zone, int slot, bool noCreate);
int zone_is_2d(int fh, int sim, int zone);
// The node count of a zone, refused (DTF_ERR_DIMENSIONS structured, DTF_ERR_CONNECTIVITY
// otherwise) when its coordinate arrays cannot hold it.
int zone_node_count(int fh, int sim, int zone);
// The record of a structured zone whose dimensions passed the node count's check and
// are each at least 1 (19 otherwise).
dtf_struct_zone checked_struct_zone(int fh, int sim, int zone);
