#include "support/SharedMeshes.h"

QString sharedMeshes()
{
    const QByteArray folder = qgetenv("KARVELLO_SHARED_MESHES");
    return folder.isEmpty() ? QString(KARVELLO_SOURCE_DIR "/../shared/meshes") : QString::fromLocal8Bit(folder);
}
