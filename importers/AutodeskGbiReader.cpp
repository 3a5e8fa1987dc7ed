#include "importers/AutodeskGbiReader.h"

bool AutodeskGbiReader::read(const QString&)
{
    return reportNotAvailable("Autodesk GBI");
}
