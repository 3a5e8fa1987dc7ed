#include "importers/FluentMeshReader.h"

bool FluentMeshReader::read(const QString&)
{
    return reportNotAvailable("Fluent");
}
