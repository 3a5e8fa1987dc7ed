#include "importers/StarCcmReader.h"

bool StarCcmReader::read(const QString&)
{
    return reportNotAvailable("STAR-CCM+");
}
