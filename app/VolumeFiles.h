#pragma once

#include <vector>

class DeformVolume;
class QFile;

// Volume files: a "NUBCPT nu nv nw" header makes a volume, a "CPT" list fills the volume made
// last. The whole file is read before any volume is handed out: a header with counts that no
// lattice can have refuses the file. Returns false with the volumes deleted in that case.
bool readVolumeFile(QFile& file, std::vector<DeformVolume*>* made);

// Design sets: every block after a "DESIGNSET mark" line writes from control point 0 on.
// A count that is no number gives an empty block; a point line without three numbers is
// skipped, its control point kept.
void readDesignSet(QFile& file, DeformVolume* volume);
