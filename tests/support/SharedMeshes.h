#pragma once

#include <QString>

// The folder of meshes and shapes that other programs wrote, beside the checkout (or where
// KARVELLO_SHARED_MESHES says): tests that read it are skipped where it is absent.
QString sharedMeshes();
