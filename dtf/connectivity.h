#pragma once
// Face hashing of unstructured zones.

void reset_face_hash_results();
