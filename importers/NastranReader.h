#pragma once

#include "importers/MeshImporter.h"
#include "regions/RegionGroup.h"

#include <QByteArray>
#include <QHash>
#include <QMap>

#include <memory>

class QFile;
class Region;

// Reads the bulk data of a Nastran deck ("*.dat", "*.nas", "*.bdf") in free, small or large
// field format into one group with a region per property number. Grid points may be given in
// CORD2R systems; solid elements leave only their outer faces.
class NastranReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    // First pass: maps grid numbers to grid ordinals, makes the regions and counts their
    // cells and the coordinate systems; returns the number of grid cards.
    int scanCards(QFile& file);
    // Second pass: the coordinate systems, then every grid point's basic coordinates.
    void readGridPoints(QFile& file, int gridCount, NodeTable& grid);
    // Third pass: each element's faces into its region's pending cells.
    void readElements(QFile& file);

    bool readDeck(QFile& file, const QString& path);
    // The region of the property field's number, made at its first use and named with the
    // field's text as written.
    Region* propertyRegion(const QByteArray& field);
    [[noreturn]] void fail(const QString& what) const;

    std::unique_ptr<RegionGroup> group;
    // The basic system and one per CORD2R card.
    int coordSystemCount = 1;
    // Grid identification number to the ordinal of its card, the later card for a repeated number.
    QMap<int, int> gridIndex;
    QHash<int, Region*> regionOfProperty;
    QString filePath;
};
