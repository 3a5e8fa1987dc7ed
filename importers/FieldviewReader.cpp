#include "importers/FieldviewReader.h"

bool FieldviewReader::read(const QString&)
{
    return reportNotAvailable("Fieldview");
}
