#include "importers/StarCdReader.h"

bool StarCdReader::read(const QString&)
{
    return reportNotAvailable("STAR-CD");
}
