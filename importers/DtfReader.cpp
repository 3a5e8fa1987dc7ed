#include "importers/DtfReader.h"

bool DtfReader::read(const QString&)
{
    return reportNotAvailable("DTF");
}
