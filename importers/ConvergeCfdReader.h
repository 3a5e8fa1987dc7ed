#pragma once

#include "importers/Cart3dReader.h"

// CONVERGE surface files ("*.dat") have the Cart3D layout and are read the same way.
class ConvergeCfdReader : public Cart3dReader
{
public:
    using Cart3dReader::Cart3dReader;
};
