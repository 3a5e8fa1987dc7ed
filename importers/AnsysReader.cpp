#include "importers/AnsysReader.h"

bool AnsysReader::read(const QString&)
{
    return reportNotAvailable("Ansys");
}
