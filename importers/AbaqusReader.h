#pragma once

#include "importers/MeshImporter.h"

// Reads the model data of an Abaqus input deck ("*.inp") into one group with a region per
// element set; an element block without a set gets the region named by its ordinal among
// the element keyword lines. A set defined inside a "*Part" ... "*End Part" block is that
// part's: its region is named after the part and the set ("Part-1.All"). Only "*NODE", "*ELEMENT" (with "TYPE=" and "ELSET=") and
// "*SYSTEM" are read; other keywords and their lines are skipped. Volume elements keep only
// their outer faces. Two passes: the first counts nodes and reserves each region's cells,
// the second fills them.
class AbaqusReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
