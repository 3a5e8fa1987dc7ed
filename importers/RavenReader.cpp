#include "importers/RavenReader.h"

bool RavenReader::read(const QString&)
{
    return reportNotAvailable("Raven");
}
