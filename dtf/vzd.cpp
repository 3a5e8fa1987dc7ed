/*
 * Presents the data arrays of a sim's zones as arrays over its virtual zone, which has zone number
 * 0. The table from get_cte holds the maps from virtual nodes, faces and cells to a zone and a
 * zone-local number, and a list of entries giving each array's number in every zone. Reads go
 * through an entry and those maps, while writes run the maps the other way and store one array per
 * zone by name. The face map has to be built with build_facemap before it is used. When a write
 * adds the array to a zone, vzd_refresh makes the entry anew.
 */
#include "dtf/vzd.h"

#include "dtf/connect_table.h"
#include "dtf/data.h"
#include "dtf/dtf.h"
#include "dtf/mb.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/zone.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
int elementSize(int dataType)
{
    switch (dataType)
    {
    case DTF_INT_DATA:
    case DTF_SINGLE_DATA:
        return 4;
    case DTF_DOUBLE_DATA:
        return 8;
    case DTF_STRING_DATA:
        return 80;
    default:
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    }
}

int virtualCount(const dtf_cte& vz, int topoType)
{
    switch (topoType)
    {
    case 1:
        return vz.nodes;
    case 3:
        return vz.faces;
    case 4:
        return vz.cells;
    default:
        DTF_RAISE(DTF_ERR_TOPOTYPE);
    }
}

// Looks up a 1-based entry. The virtualCount call is made only for its check: it raises on a
// topology type other than 1, 3 or 4, which lets readAll and locate treat whatever is not a node
// or a face as a cell.
const dtf_vzd& entryOf(const dtf_cte& vz, int n)
{
    if (n < 1 || n > static_cast<int>(vz.vzd.size()))
        DTF_RAISE(DTF_ERR_DATA);
    const dtf_vzd& entry = vz.vzd[static_cast<size_t>(n - 1)];
    virtualCount(vz, entry.topo_type);
    return entry;
}

int dataList(int fh, int sim, int zone)
{
    // The last argument forbids creation, so asking for data never adds an empty list to a zone
    // that has none.
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_DATA, true);
    if (list == -1)
        DTF_RAISE(DTF_ERR_DATA);
    return list;
}

// One zone's whole array in the requested type, at least as long as the zone's count.
template <class T>
std::vector<T> zoneValues(int fh, int sim, int zone, int number, int topoType, int dataType)
{
    const int list = dataList(fh, sim, zone);
    const int count = vz_zone_element_count(fh, sim, zone, topoType);
    const dtf_data_info_result info = dtf_data_info(fh, list, number);
    // The larger of the two counts is used because dtf_read_data fills the array's own length,
    // while the maps may ask for elements up to the zone's count. Elements past the stored array
    // read as 0.
    std::vector<T> values(static_cast<size_t>(std::max(count, info.count)));
    dtf_read_data(fh, list, number, values.data(), dataType);
    return values;
}

// Sums over the instances (nodes) and sides (faces), copies (cells), then the node means.
template <class T>
void readAll(int fh, int sim, dtf_cte& vz, const dtf_vzd& entry, T* out, int dataType)
{
    // Works zone by zone, so that only one zone's array is in memory at a time; the price is a
    // pass over the whole virtual zone for each zone. The output has to start at zero because
    // nodes and faces are summed into it.
    const int t = entry.topo_type;
    const int count = virtualCount(vz, t);
    std::fill_n(out, count, T(0));
    if (t == 3)
    {
        build_facemap(fh, sim);
        DTF_ASSERT(static_cast<int>(vz.facemap_faces.size()) == 2 * vz.faces);
    }
    const int zones = dtf_sim_zone_count(fh, sim);
    for (int z = 1; z <= zones; ++z)
    {
        const std::vector<T> values =
            zoneValues<T>(fh, sim, z, entry.numbers[static_cast<size_t>(z - 1)], t, dataType);
        auto at = [&](int32_t local) {
            if (local < 1 || local > static_cast<int32_t>(values.size()))
                DTF_RAISE(DTF_ERR_INDEX);
            return values[static_cast<size_t>(local - 1)];
        };
        if (t == 1)
            for (int v = 0; v < count; ++v)
            {
                const dtf_mb_node& node = vz.node_table[static_cast<size_t>(v)];
                // A node may have several instances in the same zone, so the search does not stop
                // at the first match; the division at the end counts these instances too.
                for (size_t i = 0; i < node.zones.size(); ++i)
                    if (node.zones[i] == z)
                        out[v] += at(node.zone_nodes[i]);
            }
        else if (t == 3)
            for (int f = 0; f < count; ++f)
            {
                // Face f, counted from 0, owns entries 2f and 2f + 1 of the face map. A second
                // entry of -1 marks a face with one side, whose value is taken whole; otherwise
                // each side adds half, so sides of 10.0 and 20.0 give 15.0.
                const size_t pair = 2 * static_cast<size_t>(f);
                const T sides = T(vz.facemap_faces[pair + 1] == -1 ? 1 : 2);
                for (size_t p = pair; p < pair + 2; ++p)
                    if (vz.facemap_zones[p] == z)
                        out[f] += at(vz.facemap_faces[p]) / sides;
            }
        else
            for (int c = 0; c < count; ++c)
                if (vz.cell_to_zone[static_cast<size_t>(c)] == z)
                    out[c] = at(vz.cell_to_zone_cell[static_cast<size_t>(c)]);
    }
    // The mean can be taken only after the last zone, when all instances are in the sum: a node
    // with values 3.0 and 5.0 in two zones holds 8.0 here and becomes 4.0. A node without
    // instances stays 0.
    if (t == 1)
        for (int v = 0; v < count; ++v)
        {
            const size_t instances = vz.node_table[static_cast<size_t>(v)].zones.size();
            if (instances > 0)
                out[v] /= T(instances);
        }
}

// The zone and zone-local number of one element of the virtual zone.
void locate(int fh, int sim, dtf_cte& vz, int topoType, int element, int* zone, int* local)
{
    // Picks the first instance of a node or the first side of a face, so a single-element read
    // returns that one value where readAll returns a mean. The element must be at least 1;
    // vzd_read sends smaller ones to readAll.
    if (element > virtualCount(vz, topoType))
        DTF_RAISE(DTF_ERR_INDEX);
    const size_t e = static_cast<size_t>(element - 1);
    switch (topoType)
    {
    case 1:
    {
        const dtf_mb_node& node = vz.node_table[e];
        *zone = node.zones.empty() ? -1 : node.zones[0];
        *local = node.zones.empty() ? -1 : node.zone_nodes[0];
        break;
    }
    case 3:
        build_facemap(fh, sim);
        DTF_ASSERT(vz.facemap_faces.size() > 2 * e);
        *zone = vz.facemap_zones[2 * e];
        *local = vz.facemap_faces[2 * e];
        break;
    default:
        *zone = vz.cell_to_zone[e];
        *local = vz.cell_to_zone_cell[e];
        break;
    }
    if (*zone < 1)
        DTF_RAISE(DTF_ERR_ZONE);
    if (*local < 1)
        DTF_RAISE(DTF_ERR_INDEX);
}

// The text in an 80- or 32-character field, as the zone-data entry points take it.
template <size_t N>
void field(char (&out)[N], const std::string& text)
{
    // Shorter text is padded with zeros. Text of N characters or more is cut to N and then has no
    // terminating zero, so the field must be read by its length.
    std::memset(out, 0, N);
    std::memcpy(out, text.data(), std::min(N, text.size()));
}

// Writes every zone's share of one virtual-zone array: scatter gives, for a zone, the
// virtual element of each of its elements' values (the zone array starts zeroed).
template <class Scatter>
void split(int fh, int sim, const dtf_cte& vz, const char* name, int count, const void* values, int dataType,
           const char* units, int topoType, Scatter&& scatter)
{
    const int size = elementSize(dataType);
    if (count != virtualCount(vz, topoType))
        DTF_RAISE(DTF_ERR_ELEMENT_COUNT);
    const auto* from = static_cast<const char*>(values);
    char nameField[80], unitsField[32];
    field(nameField, name);
    field(unitsField, units);
    bool added = false;
    const int zones = dtf_sim_zone_count(fh, sim);
    for (int z = 1; z <= zones; ++z)
    {
        const int zoneCount = vz_zone_element_count(fh, sim, z, topoType);
        std::vector<char> array(static_cast<size_t>(zoneCount) * static_cast<size_t>(size), 0);
        // The callback copies one element by its bytes, so a single loop serves all data types,
        // 80-byte strings included. Virtual and local numbers are both 1-based. A virtual element
        // passed for several zones is copied to each, and a local element that is never passed
        // keeps its zeros.
        scatter(z, [&](int virtualElement, int local) {
            DTF_ASSERT(virtualElement >= 1 && virtualElement <= count);
            if (local < 1 || local > zoneCount)
                DTF_RAISE(DTF_ERR_INDEX);
            std::memcpy(array.data() + static_cast<size_t>(local - 1) * size,
                        from + static_cast<size_t>(virtualElement - 1) * size, static_cast<size_t>(size));
        });
        // The lookup has to come before the write, which would make the name present. One zone
        // that lacked the array is enough to set the flag, and the lookup is then skipped for the
        // rest.
        added = added || dtf_find_zone_data(fh, sim, z, name) == -1;
        const int result = dtf_write_zone_data_by_name(&fh, &sim, &z, nameField, nameField, &zoneCount,
                                                       array.data(), &dataType, unitsField, &topoType);
        if (result < 0)
            DTF_RAISE(dtf_last_error);
    }
    // The entry stores the array's number in each zone, so it is rebuilt when a zone has gained
    // the array. This waits until all zones are written, because vzd_refresh raises if one of them
    // lacks the name.
    if (added)
        vzd_refresh(fh, sim, name);
}
}

void vzd_read(int fh, int sim, int n, int element, void* buffer, int dataType)
{
    dtf_cte& vz = get_cte(fh, sim, 0);
    const dtf_vzd& entry = entryOf(vz, n);
    // An element below 1 asks for the whole array, and the buffer then needs room for the virtual
    // zone's count of that topology. Strings have no sum or mean and are refused here.
    if (element < 1)
    {
        switch (dataType)
        {
        case DTF_INT_DATA:
            readAll(fh, sim, vz, entry, static_cast<int32_t*>(buffer), dataType);
            return;
        case DTF_DOUBLE_DATA:
            readAll(fh, sim, vz, entry, static_cast<double*>(buffer), dataType);
            return;
        case DTF_SINGLE_DATA:
            readAll(fh, sim, vz, entry, static_cast<float*>(buffer), dataType);
            return;
        default:
            DTF_RAISE(DTF_ERR_DATA_TYPE);
        }
    }
    int zone = -1, local = -1;
    locate(fh, sim, vz, entry.topo_type, element, &zone, &local);
    // locate gives a 1-based local number, while this call takes the index from 0.
    dtf_read_data_element(fh, dataList(fh, sim, zone), entry.numbers[static_cast<size_t>(zone - 1)], local - 1,
                          buffer, dataType);
}

void vzd_write(int fh, int sim, const char* name, int count, const void* values, int dataType, const char* units,
               int topoType)
{
    if (topoType != 1 && topoType != 3 && topoType != 4)
        DTF_RAISE(DTF_ERR_TOPOTYPE);
    // Called only for its check, so that an unknown data type is refused before any table is
    // built.
    elementSize(dataType);
    // Node and cell data need only the virtual zone's nodes and cells: without a table of
    // the virtual zone, a limited one of those is built.
    if (topoType != 3 && !find_cte(fh, sim, 0))
        create_limited_vz(fh, sim);
    dtf_cte& vz = topoType == 3 ? get_cte(fh, sim, 0) : *find_cte(fh, sim, 0);
    switch (topoType)
    {
    case 1:
        split(fh, sim, vz, name, count, values, dataType, units, topoType, [&](int z, auto put) {
            for (size_t v = 0; v < vz.node_table.size(); ++v)
            {
                const dtf_mb_node& node = vz.node_table[v];
                for (size_t i = 0; i < node.zones.size(); ++i)
                    if (node.zones[i] == z)
                        put(static_cast<int>(v + 1), node.zone_nodes[i]);
            }
        });
        return;
    case 3:
        build_facemap(fh, sim);
        DTF_ASSERT(vz.faces > 0 && static_cast<int>(vz.facemap_faces.size()) == 2 * vz.faces);
        split(fh, sim, vz, name, count, values, dataType, units, topoType, [&](int z, auto put) {
            // Both sides of a face receive its value. Halving the position gives the face:
            // positions 0 and 1 belong to face 1, position 5 to face 3.
            for (size_t p = 0; p < vz.facemap_faces.size(); ++p)
                if (vz.facemap_zones[p] == z)
                    put(static_cast<int>(p / 2 + 1), vz.facemap_faces[p]);
        });
        return;
    case 4:
        split(fh, sim, vz, name, count, values, dataType, units, topoType, [&](int z, auto put) {
            for (size_t c = 0; c < vz.cell_to_zone.size(); ++c)
                if (vz.cell_to_zone[c] == z)
                    put(static_cast<int>(c + 1), vz.cell_to_zone_cell[c]);
        });
        return;
    }
}

void vzd_remove(int fh, int sim, const char* name)
{
    // Erasing moves the later entries down by one, so entry numbers obtained earlier, such as the
    // n of vzd_read, may no longer fit.
    std::vector<dtf_vzd>& entries = get_cte(fh, sim, 0).vzd;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const dtf_vzd& d) { return dtf_compare_names(d.name.c_str(), name) == 0; });
    if (found != entries.end())
        entries.erase(found);
}

void vzd_refresh(int fh, int sim, const char* name)
{
    dtf_cte& vz = get_cte(fh, sim, 0);
    // The old entry goes before the zones are searched, so a failure below leaves no entry of this
    // name. On success the new one is appended: refreshing A in the list A, B, C gives B, C, A.
    vzd_remove(fh, sim, name);
    const int firstList = zone_list_record(fh, sim, 1, DTF_SLOT_DATA, true);
    const int first = dtf_find_zone_data(fh, sim, 1, name);
    if (first == -1)
        DTF_RAISE(DTF_ERR_DATA);
    const dtf_data_info_result info = dtf_data_info(fh, firstList, first);
    dtf_vzd entry;
    entry.data_type = info.data_type;
    entry.topo_type = info.topo_type;
    entry.name = info.name;
    entry.units = info.units;
    entry.count = virtualCount(vz, info.topo_type);
    const int zones = dtf_sim_zone_count(fh, sim);
    // Zone 1 sets the topology type, and every zone must hold an array of the same name and type.
    // Numbers are appended in zone order because the readers index them by zone - 1.
    for (int z = 1; z <= zones; ++z)
    {
        const int list = zone_list_record(fh, sim, z, DTF_SLOT_DATA, true);
        const int n = list == -1 ? 0 : dtf_data_count(fh, list);
        int number = -1;
        for (int i = 1; i <= n && number == -1; ++i)
        {
            const dtf_data_info_result own = dtf_data_info(fh, list, i);
            if (own.topo_type == info.topo_type && dtf_compare_names(own.name.c_str(), name) == 0)
                number = i;
        }
        if (number == -1)
            DTF_RAISE(DTF_ERR_TOPOTYPE);
        entry.numbers.push_back(number);
    }
    vz.vzd.push_back(std::move(entry));
}

void vz_read_blanking(int fh, int sim, int node, int32_t* out)
{
    const dtf_cte& vz = get_cte(fh, sim, 0);
    if (node > vz.nodes)
        DTF_RAISE(DTF_ERR_INDEX);
    // Each virtual node takes the value of its first instance; a zone without a blanking
    // array leaves its nodes' entries as they were.
    const int zones = dtf_sim_zone_count(fh, sim);
    // Each zone's blanking is read at most once, when the first node that needs it comes up.
    std::vector<std::vector<int32_t>> blanking(static_cast<size_t>(zones));
    const int from = node >= 1 ? node - 1 : 0, to = node >= 1 ? node : vz.nodes;
    for (int v = from; v < to; ++v)
    {
        const dtf_mb_node& p = vz.node_table[static_cast<size_t>(v)];
        if (p.zones.empty())
            continue;
        const int z = p.zones[0];
        DTF_ASSERT(z >= 1 && z <= zones);
        std::vector<int32_t>& values = blanking[static_cast<size_t>(z - 1)];
        if (values.empty())
        {
            // INT32_MIN marks elements that the read did not fill, which are then not copied to
            // the output. The minimum size of 1 keeps the vector from staying empty, since an
            // empty one means not yet read.
            values.assign(static_cast<size_t>(std::max(1, zone_node_count(fh, sim, z))), INT32_MIN);
            const int all = -1;
            if (dtf_read_blanking(&fh, &sim, &z, &all, values.data()) < 0)
                DTF_RAISE(dtf_last_error);
        }
        const int32_t zoneNode = p.zone_nodes[0];
        DTF_ASSERT(zoneNode >= 1 && zoneNode <= static_cast<int32_t>(values.size()));
        const int32_t value = values[static_cast<size_t>(zoneNode - 1)];
        // Output starts at index 0 even for a single node: node 7 gives from = 6 and writes
        // out[0].
        if (value != INT32_MIN)
            out[v - from] = value;
    }
}
