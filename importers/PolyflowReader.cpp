#include "importers/PolyflowReader.h"

bool PolyflowReader::read(const QString&)
{
    return reportNotAvailable("Polyflow");
}
