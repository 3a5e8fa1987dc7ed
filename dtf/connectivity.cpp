#include "dtf/connectivity.h"

void reset_face_hash_results()
{
}
