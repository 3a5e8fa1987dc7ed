#include "importers/AirbusGriReader.h"

bool AirbusGriReader::read(const QString&)
{
    return reportNotAvailable("Airbus GRI");
}
