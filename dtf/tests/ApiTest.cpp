/*
 * Exercises the public API end to end on small files built in memory, written to a test folder and
 * opened by path. Most tests share one fixture file with a tetrahedral and a structured zone, and
 * check returned counts, filled buffers and error codes against numbers that follow from it.
 * Others build a polygon zone or zones with impossible sizes. Calls take their arguments by
 * pointer, and a failing call returns -1 and leaves its reason in dtf_last_error.
 */
#include "DtfTestSupport.h"
#include "dtf/dtf.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Two tetrahedra sharing a face, six boundary triangles on records 1 and 3 of three
// BC records, a second structured zone of 3 x 2 x 1 nodes with a patch, and sim data.
DtfTestFile tetsAndStructured()
{
    DtfTestFile file;
    DtfTestUnstructZone u;
    // The cells 1 2 3 4 and 2 3 4 5 share the triangle 2 3 4. Two cells have 8 sides, so the zone
    // has 7 distinct faces: 6 on the boundary and 1 inside.
    u.nodes = 5;
    u.cells[2] = 2;
    u.cellNodes = file.addInts({1, 2, 3, 4, 2, 3, 4, 5});
    u.xyz[0] = file.addDoubles({0, 1, 0, 0, 1});
    u.xyz[1] = file.addDoubles({0, 0, 1, 0, 1});
    u.xyz[2] = file.addDoubles({0, 0, 0, 1, 1});
    u.bfaces[1] = 6;
    // Three nodes per triangle, 18 numbers for the six faces; the record list below has one entry
    // per triangle in the same order.
    u.bfaceNodes = file.addInts({1, 2, 4, 3, 1, 4, 1, 3, 2, 2, 3, 5, 3, 4, 5, 4, 2, 5});
    u.bfaceRecords = file.addInts({1, 1, 3, 3, 1, 3});
    DtfTestValue density{"Density", "Constant", {{"Order", 2}}, {}, {}};
    // Keys 7, 8 and 9 differ from the record numbers 1, 2 and 3, so a test that confuses the two
    // fails. No face names record 2.
    u.bc = file.addBcList({{7, "Wall", "lower", {{"Interface_Type", "None"}}, {density}},
                           {8, "Inlet", "unused", {}, {}},
                           {9, "Outlet", "upper", {}, {}}},
                          false);
    u.data = file.addDataList({{"Pressure", "Pa", 2, 4, file.addDoubles({1.5, 2.5}), -1}});
    DtfTestStructZone s;
    s.dims[0] = 3;
    s.dims[1] = 2;
    s.dims[2] = 1;
    // Coordinates are listed with i running fastest: three nodes at y = 0, then three at y = 1.
    s.records[0] = file.addDoubles({0, 1, 2, 0, 1, 2});
    s.records[1] = file.addDoubles({0, 0, 0, 1, 1, 1});
    s.records[2] = file.addDoubles({0, 0, 0, 0, 0, 0});
    // The single 0 makes the third node differ from the rest, which shows whether blanking values
    // come back in order.
    s.records[3] = file.addInts({1, 1, 0, 1, 1, 1});
    // The patch runs over i = 1 to 3 at j = 1 and k = 1. That is two edges, and the data array has
    // one value for each.
    s.records[6] = file.addPatches({{1, 3, 1, 1, 1, 1, file.addInts({4, 5})}});
    const int simData = file.addDataList({{"Arb_Ints_Present", "None", 1, 0, file.addInts({0}), -1}});
    file.addSimTable({file.addSim("flow", {file.addUnstructZone(u), file.addStructZone(s)}, simData)});
    return file;
}
}

class DtfApi : public DtfFolderTest
{
protected:
    // The tests expect their first open to return handle 0, so fh can stay at its initial value
    // where only the result is asserted. Sim and zone numbers start at 1.
    int fh = 0, sim = 1, zone = 1;
};

TEST_F(DtfApi, FilesSimsAndZones)
{
    const std::string p = path();
    tetsAndStructured().write(p);
    fh = dtf_open_file(p.c_str(), nullptr);
    ASSERT_EQ(0, fh);
    EXPECT_EQ(1, dtf_sim_count(&fh));
    EXPECT_EQ(2, dtf_zone_count(&fh, &sim));
    // Zone 0 is accepted by dtf_zone_kind and gives 6 for this sim with both sorts of zone.
    // dtf_zone_is_structured rejects it, as the error table below shows.
    int z0 = 0, z2 = 2;
    EXPECT_EQ(3, dtf_zone_kind(&fh, &sim, &zone));
    EXPECT_EQ(1, dtf_zone_kind(&fh, &sim, &z2));
    EXPECT_EQ(6, dtf_zone_kind(&fh, &sim, &z0));
    EXPECT_EQ(0, dtf_zone_is_structured(&fh, &sim, &zone));
    EXPECT_EQ(1, dtf_zone_is_structured(&fh, &sim, &z2));
    EXPECT_EQ(0, dtf_zone_is_2d(&fh, &sim, &zone));
    EXPECT_EQ(1, dtf_zone_is_2d(&fh, &sim, &z2));
    // Values no real zone has, so a buffer that was never filled is noticed.
    int32_t dims[3] = {-7, -7, -7};
    EXPECT_EQ(0, dtf_structured_dims(&fh, &sim, &z2, dims));
    EXPECT_EQ(3, dims[0]);
    EXPECT_EQ(-1, dtf_structured_dims(&fh, &sim, &zone, dims));
    EXPECT_EQ(DTF_ERR_ZONETYPE, dtf_last_error);
    // The failed call on the unstructured zone must leave the buffer alone: 3 is still the value
    // from zone 2.
    EXPECT_EQ(3, dims[0]);
    EXPECT_EQ(5, dtf_node_count(&fh, &sim, &zone));
    EXPECT_EQ(6, dtf_node_count(&fh, &sim, &z2));
    // Nodes 3 x 2 in one plane give 2 * 2 edges along i and 3 * 1 along j, 7 in all.
    EXPECT_EQ(7, dtf_structured_face_count(&fh, &sim, &z2));
    EXPECT_EQ(0, dtf_close_file(&fh));
    // Nothing was changed, so nothing was written.
    EXPECT_EQ(tetsAndStructured().bytes(), readFileBytes(p));
}

TEST_F(DtfApi, BadHandlesSimsZonesAndIndicesGiveTheirCodes)
{
    const std::string p = path();
    tetsAndStructured().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int bad = 5, none = 0, three = 3, minus = -1, one = 1, big = 99, z2 = 2, ten = 10;
    int32_t buffer[64] = {}, key = 0, categories = 0, values = 0;
    char name[80], type[80], units[32];
    struct Case
    {
        const char* what;
        std::function<int()> call;
        dtf_error_code error;
    };
    // Each row pairs one call with the code it must leave. The calls capture by reference and run
    // only in the loop below, after the file has been opened.
    const Case cases[] = {
        {"closed handle", [&] { return dtf_sim_count(&bad); }, DTF_ERR_FILE_HANDLE},
        {"handle 10", [&] { return dtf_zone_count(&ten, &one); }, DTF_ERR_FILE_HANDLE},
        {"sim 0", [&] { return dtf_zone_count(&fh, &none); }, DTF_ERR_SIM},
        {"sim 2", [&] { return dtf_zone_kind(&fh, &z2, &one); }, DTF_ERR_SIM},
        {"zone 3", [&] { return dtf_zone_kind(&fh, &sim, &three); }, DTF_ERR_ZONE},
        {"zone -1", [&] { return dtf_face_count(&fh, &sim, &minus); }, DTF_ERR_ZONE},
        {"structured test of zone 0", [&] { return dtf_zone_is_structured(&fh, &sim, &none); }, DTF_ERR_ZONE},
        {"face beyond the faces", [&] { return dtf_face_node_offset(&fh, &sim, &zone, &big); }, DTF_ERR_FACE},
        {"face 0 offset", [&] { return dtf_face_node_offset(&fh, &sim, &zone, &none); }, DTF_ERR_FACE},
        {"face beyond, nodes", [&] { return dtf_face_nodes(&fh, &sim, &zone, &big, buffer); }, DTF_ERR_FACE},
        {"face beyond, cells", [&] { return dtf_face_cells(&fh, &sim, &zone, &big, buffer); }, DTF_ERR_FACE},
        {"cell beyond the cells", [&] { return dtf_cell_node_offset(&fh, &sim, &zone, &three); }, DTF_ERR_CELL},
        {"cell kind beyond", [&] { return dtf_cell_kind(&fh, &sim, &zone, &three); }, DTF_ERR_CELL},
        {"boundary face beyond the list", [&] { return dtf_boundary_faces(&fh, &sim, &zone, &big, buffer, buffer + 1); }, DTF_ERR_FACE},
        {"BC record 0", [&] { return dtf_read_bc_record(&fh, &sim, &zone, &none, &key, type, name, &categories, &values); }, DTF_ERR_BC},
        {"BC record 4", [&] { return dtf_read_bc_record(&fh, &sim, &zone, &big, &key, type, name, &categories, &values); }, DTF_ERR_BC},
        {"BC category 2", [&] { return dtf_read_bc_category(&fh, &sim, &zone, &one, &z2, name, type); }, DTF_ERR_BC_CATEGORY},
        {"BC value name", [&] { return dtf_read_bc_value_int(&fh, &sim, &zone, &one, "Viscosity", "Order", buffer); }, DTF_ERR_BC_NAME},
        {"BC element name", [&] { return dtf_read_bc_value_int(&fh, &sim, &zone, &one, "Density", "Rank", buffer); }, DTF_ERR_BC_INT_NAME},
        {"data array 2", [&] { return dtf_zone_data_info(&fh, &sim, &zone, &z2, name, buffer, buffer, units, buffer); }, DTF_ERR_DATA},
        {"data type 9", [&] { return dtf_read_zone_data(&fh, &sim, &zone, &one, &none, buffer, &big); }, DTF_ERR_DATA_TYPE},
        {"patch of an unstructured zone", [&] { return dtf_patch_count(&fh, &sim, &zone); }, DTF_ERR_ZONETYPE},
        {"patch 0", [&] { return dtf_read_patch(&fh, &sim, &z2, &none, buffer, buffer, buffer, buffer, buffer, buffer); }, DTF_ERR_PATCH},
        {"surface condition 3", [&] { return dtf_read_surface_condition(&fh, &sim, &zone, &three, buffer, buffer + 1); }, DTF_ERR_SC},
        {"blanking into null", [&] { return dtf_read_blanking(&fh, &sim, &z2, &one, nullptr); }, DTF_ERR_BLANKING_NULL},
        {"node beyond the nodes", [&] { return dtf_read_blanking(&fh, &sim, &z2, &big, buffer); }, DTF_ERR_INDEX},
        {"structured node count of an unstructured zone", [&] { return dtf_structured_node_count(&fh, &sim, &zone); }, DTF_ERR_ZONETYPE},
        {"complete a zone that is not polyhedral", [&] { return dtf_complete_poly_zone(&fh, &sim, &zone); }, DTF_ERR_ZONETYPE},
    };
    for (const Case& c : cases)
    {
        // Reset before each row, or a code left by the row before could let a call pass that set
        // none.
        dtf_last_error = DTF_OK;
        EXPECT_EQ(-1, c.call()) << c.what;
        EXPECT_EQ(c.error, dtf_last_error) << c.what;
        // A failure must also unwind the error frame; a depth left above 0 would carry over into
        // the next call.
        EXPECT_EQ(0, dtf_error_depth) << c.what;
    }
    // A good call afterwards leaves the code as it was and the frame at rest.
    EXPECT_EQ(1, dtf_sim_count(&fh));
    // This is the code of the last row, since a successful call does not clear it. A new row at
    // the end with another code changes the value expected here.
    EXPECT_EQ(DTF_ERR_ZONETYPE, dtf_last_error);
    EXPECT_EQ(0, dtf_error_depth);
}

TEST_F(DtfApi, FacesCellsAndCoordinatesOfAnUnstructuredZone)
{
    const std::string p = path();
    tetsAndStructured().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int32_t kinds[7], details[21], cellKinds[11];
    EXPECT_EQ(7, dtf_face_summary(&fh, &sim, &zone, kinds, details));
    // The six boundary triangles and the one shared triangle are counted in separate entries,
    // adding up to the 7 returned.
    EXPECT_EQ(6, details[3]);
    EXPECT_EQ(1, details[5]);
    // Face 7 follows the six boundary faces, so it is the shared one. The 0 in all selects every
    // face instead of one.
    int face = 7, all = 0, cell = 2;
    EXPECT_EQ(5, dtf_face_kind(&fh, &sim, &zone, &face));
    // Offsets start at 1. Six triangles before this face take 18 entries, so its nodes begin at
    // 19.
    EXPECT_EQ(19, dtf_face_node_offset(&fh, &sim, &zone, &face));
    int32_t nodes[21] = {}, cells[14] = {};
    EXPECT_EQ(0, dtf_face_nodes(&fh, &sim, &zone, &face, nodes));
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), std::vector<int32_t>(nodes, nodes + 3));
    // For all faces the result is the sum of their node counts, 7 * 3 = 21.
    EXPECT_EQ(21, dtf_face_node_counts(&fh, &sim, &zone, &all, nodes));
    EXPECT_EQ(0, dtf_face_cells(&fh, &sim, &zone, &face, cells));
    // The shared face has a cell on each side, which a boundary face would not have.
    EXPECT_EQ(1, cells[0]);
    EXPECT_EQ(2, cells[1]);
    EXPECT_EQ(2, dtf_cell_summary(&fh, &sim, &zone, cellKinds));
    EXPECT_EQ(2, cellKinds[2]);
    EXPECT_EQ(2, dtf_cell_count(&fh, &sim, &zone));
    // The four nodes of the first tetrahedron take entries 1 to 4, so the second begins at 5.
    EXPECT_EQ(5, dtf_cell_node_offset(&fh, &sim, &zone, &cell));
    EXPECT_EQ(0, dtf_cell_nodes(&fh, &sim, &zone, &cell, nodes));
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5}), std::vector<int32_t>(nodes, nodes + 4));
    EXPECT_EQ(6, dtf_boundary_face_summary(&fh, &sim, &zone, kinds));
    EXPECT_EQ(6, kinds[1]);
    int32_t bfaces[6], brecords[6];
    EXPECT_EQ(0, dtf_boundary_faces(&fh, &sim, &zone, &all, bfaces, brecords));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 3, 3, 1, 3}), std::vector<int32_t>(brecords, brecords + 6));
    EXPECT_EQ(0, dtf_interface_face_summary(&fh, &sim, &zone, kinds));

    // Surface conditions: record 2 has no faces, so record 3's condition is number 2.
    EXPECT_EQ(2, dtf_surface_condition_count(&fh, &sim, &zone));
    int condition = 2;
    int32_t number = 0, record = 0, key = 0;
    EXPECT_EQ(0, dtf_read_surface_condition(&fh, &sim, &zone, &condition, &number, &record));
    EXPECT_EQ(2, number);
    EXPECT_EQ(3, record);
    // The return value is the BC record number, and the key of that record, 9, comes back through
    // the pointer.
    EXPECT_EQ(3, dtf_surface_condition_bc_key(&fh, &sim, &zone, &condition, &key));
    EXPECT_EQ(9, key);
    EXPECT_EQ(0, dtf_read_surface_condition_faces(&fh, &sim, &zone, &condition, bfaces));
    // The faces are the places where the fixture's record list 1, 1, 3, 3, 1, 3 holds a 3.
    EXPECT_EQ((std::vector<int32_t>{3, 4, 6}), std::vector<int32_t>(bfaces, bfaces + 3));

    double x[5], y[5], z[5];
    int node = 5;
    EXPECT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &zone, &node, x, y, z, nullptr));
    // A single node is written to the front of the arrays, not to the position of its number. The
    // null pointer leaves blanking out.
    EXPECT_EQ((std::vector<double>{1, 1, 1}), (std::vector<double>{x[0], y[0], z[0]}));
    int32_t blanking[6] = {7, 7, 7, 7, 7, 7};
    // From here on node is -1, which asks for all nodes at once.
    node = -1;
    // The unstructured zone has no blanking: the buffer stays as it was.
    EXPECT_EQ(0, dtf_read_node_coords_double(&fh, &sim, &zone, &node, x, y, z, blanking));
    EXPECT_EQ(7, blanking[0]);
    int z2 = 2;
    EXPECT_EQ(0, dtf_read_blanking(&fh, &sim, &z2, &node, blanking));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 0, 1, 1, 1}), std::vector<int32_t>(blanking, blanking + 6));
    EXPECT_EQ(1, dtf_patch_count(&fh, &sim, &z2));
    int32_t b[6], patchData[2] = {};
    int patch = 1;
    // The return value is the face count of the patch, which tells how many values
    // dtf_read_patch_data_int fills.
    EXPECT_EQ(2, dtf_read_patch(&fh, &sim, &z2, &patch, b, b + 1, b + 2, b + 3, b + 4, b + 5));
    EXPECT_EQ(0, dtf_read_patch_data_int(&fh, &sim, &z2, &patch, patchData));
    EXPECT_EQ(5, patchData[1]);
}

TEST_F(DtfApi, PatchFaceCounts)
{
    struct Case
    {
        int32_t bounds[6];
        // One fixed direction leaves an area: j from 1 to 5 and k from 1 to 3 give 4 * 2 = 8. With
        // j and k both fixed at 1, the four edges along i are counted as in a 2-D zone. A line
        // along k gives 0, and so does a block with no fixed direction.
        int faces;
    } cases[] = {{{1, 1, 1, 5, 1, 3}, 8}, {{1, 5, 1, 1, 1, 1}, 4}, {{1, 1, 1, 1, 1, 3}, 0}, {{1, 3, 1, 3, 1, 3}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.faces, dtf_patch_face_count(&c.bounds[0], &c.bounds[1], &c.bounds[2], &c.bounds[3],
                                                &c.bounds[4], &c.bounds[5]));
}

TEST_F(DtfApi, BoundaryConditionRecordsAndDataArrays)
{
    const std::string p = path();
    tetsAndStructured().write(p);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int32_t key = 0, categories = 0, values = 0, order = 0;
    char type[80], name[80], units[32];
    int one = 1, two = 2, none = 0;
    EXPECT_EQ(3, dtf_bc_record_count(&fh, &sim, &zone));
    EXPECT_EQ(0, dtf_read_bc_record(&fh, &sim, &zone, &one, &key, type, name, &categories, &values));
    EXPECT_EQ(7, key);
    EXPECT_STREQ("Wall", type);
    EXPECT_EQ(1, categories);
    EXPECT_EQ(0, dtf_read_bc_category(&fh, &sim, &zone, &one, &one, name, type));
    EXPECT_STREQ("Interface_Type", name);
    // BC value and element names are found whatever their case. Data array names are not:
    // "PRESSURE" fails further down where "Pressure" succeeds.
    EXPECT_EQ(0, dtf_read_bc_value_int(&fh, &sim, &zone, &one, "DENSITY", "order", &order));
    EXPECT_EQ(2, order);
    int newKey = 11;
    // Record 0 appends and returns the new number, 4. An existing number replaces that record and
    // is returned unchanged.
    EXPECT_EQ(4, dtf_write_bc_record(&fh, &sim, &zone, &none, &newKey, "Symmetry", "added"));
    EXPECT_EQ(2, dtf_write_bc_record(&fh, &sim, &zone, &two, &newKey, "Inlet", "renamed"));

    int32_t count = 0, dataType = 0, topo = 0;
    EXPECT_EQ(0, dtf_zone_data_info_by_name(&fh, &sim, &zone, "Pressure", &count, &dataType, units, &topo));
    EXPECT_EQ(2, count);
    EXPECT_STREQ("Pa", units);
    EXPECT_EQ(-1, dtf_zone_data_info_by_name(&fh, &sim, &zone, "PRESSURE", &count, &dataType, units, &topo));
    double pressure = 0;
    int element = 2, doubles = 2, ints = 1, cellsTopo = 4, nodeTopo = 1;
    // Elements count from 1, so element 2 is the second stored value, 2.5.
    EXPECT_EQ(0, dtf_read_zone_data(&fh, &sim, &zone, &one, &element, &pressure, &doubles));
    EXPECT_EQ(2.5, pressure);
    const int32_t flags[2] = {3, 4};
    EXPECT_EQ(2, dtf_write_zone_data(&fh, &sim, &zone, "Flag value", &two, flags, &ints, "None", &cellsTopo));
    // A blank and an underscore name the same array. This write replaces array 2 instead of adding
    // a third, and the count below stays at 2.
    EXPECT_EQ(2, dtf_write_zone_data(&fh, &sim, &zone, "Flag_value", &two, flags, &ints, "None", &cellsTopo));
    EXPECT_EQ(2, dtf_zone_data_count(&fh, &sim, &zone));
    // Pressure was stored with topology 4 in the fixture and the flags were written with it as
    // well, so both count and the node type finds none.
    EXPECT_EQ(2, dtf_zone_data_count_of_type(&fh, &sim, &zone, &cellsTopo));
    EXPECT_EQ(0, dtf_zone_data_count_of_type(&fh, &sim, &zone, &nodeTopo));
    int32_t numbers[2] = {};
    EXPECT_EQ(0, dtf_zone_data_of_type(&fh, &sim, &zone, &cellsTopo, numbers));
    EXPECT_EQ(2, numbers[1]);
    int32_t present = -1;
    // Element 0 asks for the whole array, here a single value.
    EXPECT_EQ(0, dtf_read_sim_data_by_name(&fh, &sim, "Arb_Ints_Present", &none, &present, &ints));
    EXPECT_EQ(0, present);
    EXPECT_EQ(0, dtf_close_file(&fh));

    // Opened again so that the values come from the file and not from caches: the added record,
    // the replaced record and the new array must all have been written by the close.
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int four = 4;
    EXPECT_EQ(4, dtf_bc_record_count(&fh, &sim, &zone));
    EXPECT_EQ(0, dtf_read_bc_record(&fh, &sim, &zone, &four, &key, type, name, &categories, &values));
    EXPECT_STREQ("added", name);
    EXPECT_EQ(0, dtf_read_bc_record(&fh, &sim, &zone, &two, &key, type, name, &categories, &values));
    EXPECT_STREQ("renamed", name);
    EXPECT_EQ(11, key);
    int32_t flag = 0;
    EXPECT_EQ(0, dtf_read_zone_data(&fh, &sim, &zone, &two, &two, &flag, &ints));
    EXPECT_EQ(4, flag);
}

TEST_F(DtfApi, ReadOnlyFileIsNeverWritten)
{
    DtfTestFile file;
    DtfTestPolyZone poly;
    poly.twoD = 1;
    poly.nodes = 3;
    poly.faces = 3;
    // A triangle given by its three edges: two nodes per edge in the second list, and in the third
    // the cells on either side, cell 1 and none. The cell's own node list is absent and has to be
    // completed from these.
    poly.lists[0] = file.addInts({2, 2, 2});
    poly.lists[3] = file.addInts({1, 2, 2, 3, 3, 1});
    poly.lists[4] = file.addInts({1, -1, 1, -1, 1, -1});
    file.addSimTable({file.addSim("flow", {file.addPolyZone(poly)})});
    const std::string p = path();
    file.write(p);
    chmod(p.c_str(), 0444);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    int32_t kinds[11];
    // Completion would write the zone back: on a read-only file it is an error.
    EXPECT_EQ(-1, dtf_cell_summary(&fh, &sim, &zone, kinds));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    // The close fails as well, yet the next open must get handle 0 again, so the slot is freed all
    // the same.
    EXPECT_EQ(-1, dtf_close_file(&fh));
    EXPECT_EQ(file.bytes(), readFileBytes(p));
    chmod(p.c_str(), 0644);
    ASSERT_EQ(0, dtf_open_file(p.c_str(), nullptr));
    // With write permission back, the same query completes the zone and finds its one cell.
    EXPECT_EQ(1, dtf_cell_summary(&fh, &sim, &zone, kinds));
    EXPECT_EQ(1, kinds[0]);
    int cell = 1;
    int32_t nodes[3];
    EXPECT_EQ(0, dtf_cell_nodes(&fh, &sim, &zone, &cell, nodes));
    // The edges 1-2, 2-3 and 3-1 are joined into one loop around the cell.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), std::vector<int32_t>(nodes, nodes + 3));
}

TEST_F(DtfApi, CountsAreHeldToTheArraysThatStoreThem)
{
    DtfTestFile file;
    const int eight = file.addDoubles({0, 1, 0, 1, 0, 1, 0, 1});
    // Compressed the way a writer compresses: runs of equal values, eight in all.
    const int planes = file.addRleDoubles({4, 0, 4, 1});
    // A few bytes that claim two billion values, so the claim has to be checked before memory is
    // sized by it.
    const int endless = file.addRleDoubles({2000000000, 0.5});
    // In nodes and cells a -1 means that the call must fail. The second zone's 1.7 billion nodes
    // still fit an int32, so it is the comparison with the eight stored values that must reject
    // it. A dimension of 0 gives a valid node count of 0 but no valid cell count.
    const struct
    {
        const char* name;
        int32_t dims[3];
        int32_t xyz[3];
        int nodes;
        int cells;
    } cases[] = {{"stored", {2, 2, 2}, {eight, planes, planes}, 8, 1},
                 {"dimensions beyond the arrays", {2000, 1000, 850}, {eight, eight, eight}, -1, -1},
                 {"an array missing", {2, 2, 2}, {eight, eight, -1}, -1, -1},
                 {"a run list claiming more than the zone", {2, 2, 2}, {eight, endless, eight}, -1, -1},
                 {"a dimension of 0", {0, 2, 2}, {eight, eight, eight}, 0, -1}};
    std::vector<int32_t> zones;
    for (const auto& c : cases)
    {
        DtfTestStructZone s;
        std::copy_n(c.dims, 3, s.dims);
        std::copy_n(c.xyz, 3, s.records);
        zones.push_back(file.addStructZone(s));
    }
    DtfTestUnstructZone u;
    // Both counts fit an int32, but the coordinate arrays hold 8 values and the cell list 8 node
    // numbers, far too few for either.
    u.nodes = 1000000000;
    u.cells[5] = 200000000;
    std::fill_n(u.xyz, 3, eight);
    u.cellNodes = file.addInts({1, 2, 3, 4, 5, 6, 7, 8});
    zones.push_back(file.addUnstructZone(u));
    file.addSimTable({file.addSim("flow", zones)});
    const std::string p = path();
    file.write(p);
    fh = dtf_open_file(p.c_str(), nullptr);
    ASSERT_EQ(0, fh);

    for (int z = 1; z <= static_cast<int>(std::size(cases)); ++z)
    {
        const auto& c = cases[z - 1];
        auto check = [&](const char* what, int expected, int result) {
            EXPECT_EQ(expected, result) << c.name << ": " << what;
            if (expected == -1) {
                EXPECT_EQ(DTF_ERR_DIMENSIONS, dtf_last_error) << c.name << ": " << what;
            }
        };
        check("nodes", c.nodes, dtf_structured_node_count(&fh, &sim, &z));
        check("node count", c.nodes, dtf_node_count(&fh, &sim, &z));
        int32_t kinds[11];
        check("cell summary", c.cells, dtf_cell_summary(&fh, &sim, &z, kinds));
        check("cells", c.cells, dtf_cell_count(&fh, &sim, &z));
        // The zone with one cell has 6 faces. The others fail, including the one with a dimension
        // of 0 whose node count is accepted.
        check("faces", c.cells == 1 ? 6 : -1, dtf_structured_face_count(&fh, &sim, &z));
    }
    // The unstructured zone was added after the five structured ones, so it is zone 6. Its
    // failures carry the connectivity code instead of the dimensions code.
    int unstructured = static_cast<int>(std::size(cases)) + 1;
    EXPECT_EQ(-1, dtf_node_count(&fh, &sim, &unstructured));
    EXPECT_EQ(DTF_ERR_CONNECTIVITY, dtf_last_error);
    int32_t kinds[11];
    EXPECT_EQ(-1, dtf_cell_summary(&fh, &sim, &unstructured, kinds));
    EXPECT_EQ(DTF_ERR_CONNECTIVITY, dtf_last_error);
    // The rejected queries must not stop the file from closing normally.
    EXPECT_EQ(0, dtf_close_file(&fh));
}
