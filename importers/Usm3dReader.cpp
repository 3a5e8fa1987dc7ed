#include "importers/Usm3dReader.h"

bool Usm3dReader::read(const QString&)
{
    return reportNotAvailable("USM3D");
}
