#pragma once
// The public entry points of the DTF library. Every argument is passed by address;
// the result is a count, a kind, a number or 0, and -1 after an error whose code is
// then in dtf_last_error.

#include <cstdint>

int dtf_open_file(const char* path, const int* unused);
// Opens a file that the library never writes: what reading changes (upgrades of older
// records, completion of polyhedral zones, string-table repairs) goes to a private copy in
// memory, made at the first change, and is dropped at close, which then cannot fail.
int dtf_open_file_for_reading(const char* path);
int dtf_close_file(const int* fh);
int dtf_sim_count(const int* fh);
int dtf_zone_count(const int* fh, const int* sim);
int dtf_zone_kind(const int* fh, const int* sim, const int* zone);
int dtf_zone_is_structured(const int* fh, const int* sim, const int* zone);
int dtf_zone_is_poly(const int* fh, const int* sim, const int* zone);
int dtf_zone_is_2d(const int* fh, const int* sim, const int* zone);
int dtf_structured_dims(const int* fh, const int* sim, const int* zone, int32_t dims[3]);
int dtf_node_count(const int* fh, const int* sim, const int* zone);
int dtf_structured_node_count(const int* fh, const int* sim, const int* zone);
int dtf_complete_poly_zone(const int* fh, const int* sim, const int* zone);

// Rewrite run-length-compressed grid arrays as plain arrays; no frame of their own.
int dtf_decode_rle_array(int fh, int record);
int dtf_decode_zone_grid(int fh, int sim, int zone);
int dtf_decode_sim_grids(int fh, int sim);

int dtf_face_count(const int* fh, const int* sim, const int* zone);
int dtf_structured_face_count(const int* fh, const int* sim, const int* zone);
int dtf_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7], int32_t details[21]);
int dtf_face_kind(const int* fh, const int* sim, const int* zone, const int* face);
int dtf_face_node_offset(const int* fh, const int* sim, const int* zone, const int* face);
int dtf_cell_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[11]);
int dtf_cell_count(const int* fh, const int* sim, const int* zone);
int dtf_cell_kind(const int* fh, const int* sim, const int* zone, const int* cell);
int dtf_cell_node_offset(const int* fh, const int* sim, const int* zone, const int* cell);
int dtf_face_node_counts(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out);
int dtf_face_nodes(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out);
int dtf_face_cells(const int* fh, const int* sim, const int* zone, const int* face, int32_t* out);
int dtf_cell_node_counts(const int* fh, const int* sim, const int* zone, const int* cell, int32_t* out);
int dtf_cell_nodes(const int* fh, const int* sim, const int* zone, const int* cell, int32_t* out);
int dtf_zone_to_vz_node_map(const int* fh, const int* sim, const int* zone, int32_t* out);
int dtf_zone_cell_count(int fh, int sim, int zone);

int dtf_boundary_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7]);
int dtf_boundary_faces(const int* fh, const int* sim, const int* zone, const int* face, int32_t* faces,
                       int32_t* records);
int dtf_interface_face_summary(const int* fh, const int* sim, const int* zone, int32_t kinds[7]);
int dtf_interface_faces(const int* fh, const int* sim, const int* zone, const int* face, int32_t* faces,
                        int32_t* records);
int dtf_patch_count(const int* fh, const int* sim, const int* zone);
int dtf_read_patch(const int* fh, const int* sim, const int* zone, const int* patch, int32_t* i1, int32_t* i2,
                   int32_t* j1, int32_t* j2, int32_t* k1, int32_t* k2);
int dtf_read_patch_data_int(const int* fh, const int* sim, const int* zone, const int* patch, int32_t* out);
int dtf_read_patch_data(int fh, int sim, int zone, int patch, void* buffer, int elementType);
int dtf_patch_face_count(const int* i1, const int* i2, const int* j1, const int* j2, const int* k1, const int* k2);

int dtf_vz_data_count(int fh, int sim);
int dtf_vz_data_count_of_type(int fh, int sim, int topoType);
int dtf_vz_data_of_type(int fh, int sim, int topoType, int32_t* out);
int dtf_vz_data_info(int fh, int sim, int n, char* name, int32_t* count, int32_t* dataType, char* units,
                     int32_t* topoType);
int dtf_vz_data_info_by_name(int fh, int sim, const char* name, int32_t* count, int32_t* dataType, char* units,
                             int32_t* topoType);
int dtf_zone_data_count(const int* fh, const int* sim, const int* zone);
int dtf_zone_data_info(const int* fh, const int* sim, const int* zone, const int* n, char* name, int32_t* count,
                       int32_t* dataType, char* units, int32_t* topoType);
int dtf_zone_data_info_by_name(const int* fh, const int* sim, const int* zone, const char* name, int32_t* count,
                               int32_t* dataType, char* units, int32_t* topoType);
int dtf_read_zone_data(const int* fh, const int* sim, const int* zone, const int* n, const int* element,
                       void* buffer, const int* dataType);
int dtf_zone_data_count_of_type(const int* fh, const int* sim, const int* zone, const int* topoType);
int dtf_zone_data_of_type(const int* fh, const int* sim, const int* zone, const int* topoType, int32_t* out);
int dtf_update_zone_data(const int* fh, const int* sim, const int* zone, const int* n, const char* name,
                         const int* count, const void* values, const int* dataType, const char* units,
                         const int* topoType);
int dtf_write_zone_data(const int* fh, const int* sim, const int* zone, const char* name, const int* count,
                        const void* values, const int* dataType, const char* units, const int* topoType);
int dtf_write_zone_data_by_name(const int* fh, const int* sim, const int* zone, const char* name,
                                const char* newName, const int* count, const void* values, const int* dataType,
                                const char* units, const int* topoType);
int dtf_sim_data_count(const int* fh, const int* sim);
int dtf_sim_data_info(const int* fh, const int* sim, const int* n, char* name, int32_t* count, int32_t* dataType,
                      char* units, int32_t* topoType);
int dtf_sim_data_info_by_name(const int* fh, const int* sim, const char* name, int32_t* count, int32_t* dataType,
                              char* units, int32_t* topoType);
int dtf_read_sim_data(const int* fh, const int* sim, const int* n, const int* element, void* buffer,
                      const int* dataType);
int dtf_read_sim_data_by_name(const int* fh, const int* sim, const char* name, const int* element, void* buffer,
                              const int* dataType);

int dtf_bc_record_count(const int* fh, const int* sim, const int* zone);
int dtf_read_bc_record(const int* fh, const int* sim, const int* zone, const int* n, int32_t* key, char* type,
                       char* name, int32_t* categories, int32_t* values);
int dtf_read_bc_category(const int* fh, const int* sim, const int* zone, const int* n, const int* m, char* name,
                         char* value);
int dtf_read_bc_value_int(const int* fh, const int* sim, const int* zone, const int* n, const char* valueName,
                          const char* elementName, int32_t* out);
int dtf_write_bc_record(const int* fh, const int* sim, const int* zone, const int* n, const int* key,
                        const char* type, const char* name);

int dtf_read_node_coords_double(const int* fh, const int* sim, const int* zone, const int* node, double* x,
                                double* y, double* z, int32_t* blanking);
int dtf_read_node_coords(int fh, int sim, int zone, int node, void* x, void* y, void* z, int32_t* blanking,
                         int elementType);
int dtf_read_blanking(const int* fh, const int* sim, const int* zone, const int* node, int32_t* out);

int dtf_surface_condition_count(const int* fh, const int* sim, const int* zone);
int dtf_read_surface_condition(const int* fh, const int* sim, const int* zone, const int* condition,
                               int32_t* number, int32_t* record);
int dtf_read_surface_condition_faces(const int* fh, const int* sim, const int* zone, const int* condition,
                                     int32_t* faces);
int dtf_surface_condition_bc_key(const int* fh, const int* sim, const int* zone, const int* condition,
                                 int32_t* key);
