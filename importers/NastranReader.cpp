#include "importers/NastranReader.h"

bool NastranReader::read(const QString&)
{
    return reportNotAvailable("Nastran");
}
