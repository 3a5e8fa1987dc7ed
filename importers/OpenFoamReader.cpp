#include "importers/OpenFoamReader.h"

bool OpenFoamReader::read(const QString&)
{
    return reportNotAvailable("OpenFOAM");
}
