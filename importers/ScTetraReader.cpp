#include "importers/ScTetraReader.h"

bool ScTetraReader::read(const QString&)
{
    return reportNotAvailable("SC/Tetra");
}
