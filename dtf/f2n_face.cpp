#include "dtf/f2n_face.h"

#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

int f2n_key(int n, const int32_t* nodes, int buckets)
{
    DTF_ASSERT(n > 0 && nodes && buckets > 0);
    // The faces of the linear kinds, nearly all of them, are sorted on the stack, by
    // insertion, which beats a general sort at so few nodes.
    constexpr int onStack = 8;
    int32_t local[onStack];
    std::vector<int32_t> large;
    int32_t* sorted = local;
    if (n > onStack)
    {
        large.assign(nodes, nodes + n);
        sorted = large.data();
        dtf_sort_ints(sorted, n);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            int j = i;
            for (; j > 0 && sorted[j - 1] > nodes[i]; --j)
                sorted[j] = sorted[j - 1];
            sorted[j] = nodes[i];
        }
    uint32_t key = 0;
    for (int i = 0; i < n; ++i)
        key += static_cast<uint32_t>(sorted[i] >> (i % 32));
    return std::abs(static_cast<int32_t>(key) % buckets);
}

namespace
{
bool sameNodeSet(const dtf_f2n_face& face, int n, const int32_t* nodes)
{
    if (face.n_nodes != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (std::find(face.nodes, face.nodes + n, nodes[i]) == face.nodes + n)
            return false;
    return true;
}

bool anyNegative(int n, const int32_t* nodes)
{
    return std::any_of(nodes, nodes + n, [](int32_t node) { return node < 0; });
}

void resetError(dtf_f2n_copy* error)
{
    if (error)
        *error = dtf_f2n_copy();
}

int problem(int code, const dtf_f2n_face& found, dtf_f2n_copy* error)
{
    if (error)
        *error = f2n_face_clone(found);
    return code;
}

// The first face of the bucket's chain with this node set that is not yet picked, found in
// one walk along the chain.
dtf_f2n_face* lookupIn(const dtf_hash* hash, int bucket, int n, const int32_t* nodes)
{
    for (int index = dtf_hash_chain_index(hash, bucket, 0); index != -1;
         index = hash->entries[static_cast<size_t>(index)].next)
    {
        auto* face = static_cast<dtf_f2n_face*>(hash->entries[static_cast<size_t>(index)].data);
        if (!face->picked && sameNodeSet(*face, n, nodes))
            return face;
    }
    return nullptr;
}

dtf_f2n_face* storeIn(dtf_hash_pool* pool, int bucket, const dtf_f2n_face& header, const int32_t* nodes)
{
    const int64_t bytes = int64_t(sizeof(dtf_f2n_face)) + int64_t(sizeof(int32_t)) * header.n_nodes;
    // A face must fit one pool block.
    if (header.n_nodes < 1 || bytes > DTF_POOL_BLOCK)
        DTF_RAISE(DTF_ERR_HASHING);
    auto* face = static_cast<dtf_f2n_face*>(hash_pool_alloc(pool, static_cast<int>(bytes)));
    *face = header;
    face->nodes = reinterpret_cast<int32_t*>(face + 1);
    std::memcpy(face->nodes, nodes, sizeof(int32_t) * static_cast<size_t>(header.n_nodes));
    dtf_hash_insert(pool->hash, bucket, face);
    return face;
}
}

dtf_f2n_face* f2n_lookup(dtf_hash_pool* pool, int n, const int32_t* nodes)
{
    DTF_ASSERT(pool);
    return lookupIn(pool->hash, f2n_key(n, nodes, pool->hash->n), n, nodes);
}

dtf_f2n_face* f2n_store(dtf_hash_pool* pool, const dtf_f2n_face& header, const int32_t* nodes)
{
    return storeIn(pool, f2n_key(header.n_nodes, nodes, pool->hash->n), header, nodes);
}

int f2n_add(dtf_hash_pool* pool, int n, const int32_t* nodes, int cell, int record, int addType,
            int localFace, dtf_f2n_copy* error, int kind)
{
    if (anyNegative(n, nodes))
    {
        resetError(error);
        return 1;
    }
    if (addType < DTF_FACE_INTERIOR || addType > DTF_FACE_BOUNDARY)
    {
        resetError(error);
        return 6;
    }
    DTF_ASSERT(pool);
    // The node set's bucket, worked out once for the lookup and the store.
    const int bucket = f2n_key(n, nodes, pool->hash->n);
    dtf_f2n_face* found = lookupIn(pool->hash, bucket, n, nodes);
    if (!found)
    {
        dtf_f2n_face header;
        header.n_nodes = n;
        header.type = static_cast<int8_t>(addType);
        header.kind = static_cast<int8_t>(kind);
        if (addType == DTF_FACE_INTERIOR)
        {
            header.c1 = cell;
            header.f1 = localFace;
        }
        else
            header.r1 = record;
        storeIn(pool, bucket, header, nodes);
        return 0;
    }
    if (addType == DTF_FACE_INTERIOR)
    {
        if (found->type != DTF_FACE_INTERIOR && found->type != DTF_FACE_INTERFACE && found->type != DTF_FACE_BOUNDARY)
            return problem(5, *found, error);
        if (found->type == DTF_FACE_INTERIOR && found->c2 != -1)
            return problem(8, *found, error);
        if (found->type == DTF_FACE_BOUNDARY && found->c1 != -1)
            return problem(4, *found, error);
        if (found->kind != kind)
            return problem(7, *found, error);
        if (found->type == DTF_FACE_INTERIOR)
        {
            found->c2 = cell;
            found->f2 = localFace;
        }
        else if (found->type == DTF_FACE_BOUNDARY || found->c1 == -1)
        {
            // The face takes the node order of its first cell.
            found->c1 = cell;
            found->f1 = localFace;
            found->picked = found->type == DTF_FACE_BOUNDARY;
            std::memcpy(found->nodes, nodes, sizeof(int32_t) * static_cast<size_t>(n));
        }
        else if (found->c2 == -1)
        {
            found->c2 = cell;
            found->f2 = localFace;
            found->picked = 1;
        }
        return 0;
    }
    if (addType == DTF_FACE_INTERFACE)
    {
        if (found->type == DTF_FACE_INTERIOR)
            return problem(3, *found, error);
        if (found->kind != kind)
            return problem(7, *found, error);
        found->r2 = record;
        found->picked = 0;
        return 0;
    }
    if (found->r2 != -1)
        return problem(2, *found, error);
    if (found->type == DTF_FACE_INTERIOR)
        return problem(7, *found, error);
    // A boundary face met twice is the two sides of one interface.
    found->r2 = record;
    found->picked = 0;
    found->type = DTF_FACE_INTERFACE;
    return 0;
}

int full_f2n_add(dtf_hash_pool* pool, const dtf_f2n_copy& face, bool merge)
{
    if (anyNegative(face.face.n_nodes, face.nodes.data()))
        return 1;
    if (merge && face.face.type == DTF_FACE_BOUNDARY)
    {
        dtf_f2n_face* found = f2n_lookup(pool, face.face.n_nodes, face.nodes.data());
        if (found)
        {
            if (found->type == DTF_FACE_INTERIOR)
                return 9;
            if (found->type == DTF_FACE_INTERFACE || found->type == DTF_FACE_BOUNDARY)
            {
                found->type = DTF_FACE_INTERFACE;
                found->c2 = face.face.c1;
                found->r2 = face.face.r1;
                found->f2 = face.face.f1;
                found->picked = 0;
            }
            return 0;
        }
    }
    f2n_store(pool, face.face, face.nodes.data());
    return 0;
}

void f2n_face_flip(dtf_f2n_copy& face)
{
    std::swap(face.face.c1, face.face.c2);
    std::swap(face.face.r1, face.face.r2);
    std::swap(face.face.f1, face.face.f2);
    std::reverse(face.nodes.begin(), face.nodes.end());
}

dtf_f2n_copy f2n_face_clone(const dtf_f2n_face& face)
{
    dtf_f2n_copy copy;
    copy.face = face;
    copy.nodes.assign(face.nodes, face.nodes + face.n_nodes);
    copy.face.nodes = nullptr;
    return copy;
}

int face_has_no_cells(const dtf_f2n_face& face)
{
    return face.c1 == -1 && face.c2 == -1;
}

namespace
{
void logNodes(int n, const int32_t* nodes)
{
    for (int i = 0; i < n; ++i)
        dtf_log_to(stderr, "\tnode[%d]= %d\n", i + 1, nodes[i]);
}

void dumpFace(const dtf_f2n_copy& face)
{
    const dtf_f2n_face& f = face.face;
    dtf_log_to(stderr, "\tC1/C2= %d / %d\n", f.c1, f.c2);
    dtf_log_to(stderr, "\tR1/R2= %d / %d\n", f.r1, f.r2);
    dtf_log_to(stderr, "\tF1/F2= %d / %d\n", f.f1, f.f2);
    dtf_log_to(stderr, "Picked status: %d\n", f.picked);
    dtf_log_to(stderr, "\tFace is a %s",
               f.type == DTF_FACE_INTERIOR ? "Interior Face\n"
                                           : (f.type == DTF_FACE_INTERFACE ? "Interface Face\n" : "Boundary Face\n"));
    dtf_log_to(stderr, "\tn_nodes= %d\n", f.n_nodes);
    logNodes(static_cast<int>(face.nodes.size()), face.nodes.data());
    dtf_log_to(stdout, "\n");
}

void logRecord(const dtf_f2n_copy& face, const std::vector<dtf_bc_record>* records)
{
    const int r1 = face.face.r1;
    if (r1 < 1 || !records || r1 > static_cast<int>(records->size()))
        return;
    const dtf_bc_record& record = (*records)[static_cast<size_t>(r1 - 1)];
    dtf_log_to(stderr, "R1 of this face has key, type and name of: %d %.80s %.80s\n", record.key,
               record.type.c_str(), record.name.c_str());
}

void logProcessing(int mode, int zone, int patch, int record)
{
    if (mode == 2)
        dtf_log_to(stdout, "\n\tProcessing zone %d patch %d record %d\n", zone, patch, record);
}
}

void f2n_report(int code, int n, const int32_t* nodes, int mode, int zone, int patch, int record,
                const dtf_f2n_copy& found, const std::vector<dtf_bc_record>* records)
{
    dtf_log_to(stderr, "Face Hashing has encountered a connectivity problem.\n\n");
    switch (code)
    {
    case 1:
        dtf_log_to(stderr, "Node(s) in face is(are) not valid:\n");
        logNodes(n, nodes);
        break;
    case 2:
        dtf_log_to(stderr, "A duplicate boundary face has been encountered in the hash table.\n");
        dtf_log_to(stderr, "\nTypically, this indicates a boundary face has been specified twice.\n");
        dtf_log_to(stderr, "Also, this could be an interface face tagged as a boundary face.\n");
        dtf_log_to(stderr, "Nodes in the face trying to be added to the table are:\n");
        logNodes(n, nodes);
        logProcessing(mode, zone, patch, record);
        dtf_log_to(stdout, "\tFound face with following data:\n");
        dumpFace(found);
        logRecord(found, records);
        break;
    case 3:
    case 4:
        if (code == 3)
            dtf_log_to(stderr, "Adding an interface face to the hash table, but found an existing interior face.\n");
        else
        {
            dtf_log_to(stderr, "Adding an interior face, found a boundary face, but this boundary face is already "
                               "associated with a cell.\n");
            dtf_log_to(stderr, "This will occur if an interface face has been incorrectly cast as a boundary face.\n");
        }
        logProcessing(mode, zone, patch, record);
        dtf_log_to(stderr, "Nodes in the face trying to be added to the table are:\n");
        logNodes(n, nodes);
        dtf_log_to(stdout, "\tFound face with following data:\n");
        dumpFace(found);
        if (code == 4)
            logRecord(found, records);
        break;
    case 7:
        dtf_log_to(stderr, "A mismatch between the geometric type of the face in the hash and the face being "
                           "added has been found\n");
        break;
    case 8:
        dtf_log_to(stdout, "Duplicate Interior Face found in Hash!\n");
        dumpFace(found);
        dtf_log_to(stderr, "This error can be due to having degenerate structured grids with\n");
        dtf_log_to(stderr, "\tthinwalls and/or arbitrary interfaces.\n");
        dtf_log_to(stderr, "If this is the case, use the dtf_make_sim_poly utility to convert all zones\n");
        dtf_log_to(stderr, "\tinto poly zones.\n");
        dtf_log_to(stderr, "\n");
        break;
    case 5:
    case 6:
        dtf_log_to(stderr, "An unknown face type has been encountered\n");
        break;
    default:
        DTF_RAISE(DTF_ERR_UNDER_CONSTRUCTION);
    }
    DTF_RAISE(DTF_ERR_HASHING);
}

void full_f2n_report(int code, const dtf_f2n_copy& face)
{
    dtf_log_to(stderr, "Face Hashing has encountered a connectivity problem.\n\n");
    if (code == 1)
        dtf_log_to(stderr, "Node(s) in face is(are) not valid:\n");
    else if (code == 9)
        dtf_log_to(stderr, "Adding a bface using full_f2n_add, and found a non-bface in the hash!!\n");
    else
        DTF_RAISE(DTF_ERR_UNDER_CONSTRUCTION);
    dumpFace(face);
    DTF_RAISE(DTF_ERR_HASHING);
}

int face_detail_bucket(const int32_t details[21], int face)
{
    return DTF_ENTRY({
        int64_t sum = 0;
        for (int b = 0; b < 21; ++b)
        {
            sum += details[b];
            if (sum > face - 1)
                return b;
        }
        DTF_RAISE(DTF_ERR_FACE);
    });
}
