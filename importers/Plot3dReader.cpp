#include "importers/Plot3dReader.h"

bool Plot3dReader::read(const QString&)
{
    return reportNotAvailable("Plot3D");
}
