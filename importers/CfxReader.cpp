#include "importers/CfxReader.h"

bool CfxReader::read(const QString&)
{
    return reportNotAvailable("CFX");
}
