#include "importers/CgnsReader.h"

bool CgnsReader::read(const QString&)
{
    return reportNotAvailable("CGNS");
}
