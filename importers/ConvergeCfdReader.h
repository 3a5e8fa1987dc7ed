#pragma once

#include "importers/Cart3dReader.h"

// CONVERGE surface files ("*.dat") have the tagged layout of the Cart3D reader and are read
// the same way; Cart3D's own layout is not theirs.
class ConvergeCfdReader : public Cart3dReader
{
public:
    explicit ConvergeCfdReader(ImportContext context = ImportContext::ofMainWindow())
        : Cart3dReader(std::move(context), Layouts::TaggedOnly)
    {
    }
};
