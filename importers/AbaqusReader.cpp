#include "importers/AbaqusReader.h"

bool AbaqusReader::read(const QString&)
{
    return reportNotAvailable("Abaqus");
}
