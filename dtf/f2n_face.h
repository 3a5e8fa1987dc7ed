#pragma once
// Faces in the face hash: one block per face, the header followed by its nodes, and
// the rules by which a cell face, an interface face or a boundary face joins a face
// already there.

#include "dtf/hash_pool.h"

#include <cstdint>
#include <vector>

struct dtf_bc_record;

enum dtf_face_type
{
    DTF_FACE_INTERIOR = 1,
    DTF_FACE_INTERFACE = 2,
    DTF_FACE_BOUNDARY = 3
};

struct dtf_f2n_face
{
    int32_t c1 = -1, c2 = -1;
    int32_t r1 = -1, r2 = -1;
    int32_t f1 = -1, f2 = -1;
    int32_t n_nodes = 0;
    int8_t type = 0;
    int8_t kind = 0;
    int8_t picked = 0;
    // Stored faces: the nodes right after the header in the same block.
    int32_t* nodes = nullptr;
};

// A face with a node array of its own.
struct dtf_f2n_copy
{
    dtf_f2n_face face;
    std::vector<int32_t> nodes;
};

int f2n_key(int n, const int32_t* nodes, int buckets);
dtf_f2n_face* f2n_lookup(dtf_hash_pool* pool, int n, const int32_t* nodes);
// Stores a new face; the nodes are copied into the block.
dtf_f2n_face* f2n_store(dtf_hash_pool* pool, const dtf_f2n_face& header, const int32_t* nodes);
int f2n_add(dtf_hash_pool* pool, int n, const int32_t* nodes, int cell, int record, int addType,
            int localFace, dtf_f2n_copy* error, int kind);
int full_f2n_add(dtf_hash_pool* pool, const dtf_f2n_copy& face, bool merge);
void f2n_face_flip(dtf_f2n_copy& face);
dtf_f2n_copy f2n_face_clone(const dtf_f2n_face& face);
int face_has_no_cells(const dtf_f2n_face& face);

// Mode 1: a zone's own faces; mode 2: the patch faces of a structured zone.
[[noreturn]] void f2n_report(int code, int n, const int32_t* nodes, int mode, int zone, int patch, int record,
                             const dtf_f2n_copy& found, const std::vector<dtf_bc_record>* records);
[[noreturn]] void full_f2n_report(int code, const dtf_f2n_copy& face);

// Bucket 0..20 of a 1-based face number under the 21 detail counts; beyond them 13.
int face_detail_bucket(const int32_t details[21], int face);
