#pragma once

#include "importers/MeshImporter.h"

#include <QStringList>

#include <vector>

// Stands for the polygonal document and the error box in reader and writer tests without a
// window: keeps what a reader appends and every message it gives.
class ReaderSink
{
public:
    ReaderSink() = default;
    ~ReaderSink();
    ReaderSink(const ReaderSink&) = delete;
    ReaderSink& operator=(const ReaderSink&) = delete;

    ImportContext context();
    // Keeps each message in errors.
    ReportSink report();

    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
    QStringList errors;
};
