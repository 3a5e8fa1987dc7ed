#pragma once

#include "regions/ReportSink.h"

#include <QString>

class QFile;

#include <functional>
#include <memory>
#include <vector>

class Region;
class RegionGroup;

// Where a reader puts what it reads and where it tells what went wrong. A reader
// reaches the documents and the error box only through this, so it can run without a window.
struct ImportContext
{
    // The polygonal document's groups and loose regions, and its error box; without a main
    // window there are no lists and messages go to the standard error stream.
    static ImportContext ofMainWindow();

    std::vector<RegionGroup*>* groups = nullptr;
    std::vector<Region*>* regions = nullptr;
    ReportSink reportError;
};

// The node table of the read in progress: x, y, z per node, indexed by node number.
// Null between reads.
extern double* g_nodeCoords;

// Owns g_nodeCoords for one read and frees it however the read ends.
// Only one table can be alive at a time.
class NodeTable
{
public:
    NodeTable() = default;
    ~NodeTable();
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    // Room for nodeCount (at least 0) nodes; false when the memory cannot be had.
    bool allocate(qint64 nodeCount);
    qint64 size() const { return count; }
    void set(qint64 node, double x, double y, double z);
    const double* node(qint64 node) const { return g_nodeCoords + 3 * node; }

private:
    qint64 count = 0;
};

// The name of the group read from a file: the path before its last "." (empty when the
// only "." is the first character, or there is none), of that the part after the last "/"
// unless that "/" is the first character.
QString groupNameFromPath(const QString& path);

// A number field of a fixed-format deck, where the exponent may stand without its letter
// ("1.5-3" is 1.5e-3). The first two characters never start an exponent. Text that is no
// number gives 0.
double parseFieldNumber(const QString& field);

// What a read says when the file opens but yields no cell to show.
QString noCellsMessage(const QString& path);

// What a read says when memory runs out, and how the Airbus GRI and SC/Tetra readers say it.
extern const char* const outOfMemoryText;
extern const char* const outOfMemoryLowerCaseText;
QString nodeTableMemoryMessage(qint64 nodeCount);

// What every reader shares: the context and the steps that turn what it read into regions.
class MeshReader
{
public:
    explicit MeshReader(ImportContext context = ImportContext::ofMainWindow());

protected:
    void reportError(const QString& text) const;
    // Opens the file for reading; says failure, with %1 as the file's path, when it cannot.
    bool openFile(QFile& file, const QString& failure = openFailure) const;
    // What most readers say of a file they cannot open, what the TAU NetCDF, DTF, STAR-CD and
    // USM3D readers say, and what the Autodesk GBI and CFX readers say.
    static const QString openFailure;
    static const QString openFailureWithoutColon;
    static const QString openFailureWithoutFile;
    // Reports the memory failure itself.
    bool allocateNodeTable(NodeTable& table, qint64 nodeCount) const;
    // Turns each region's pending cells (file node numbers, 0-based) into its own points,
    // the used nodes in file order, and polys, then builds its actor. A region without
    // cells gets empty points and polys. False, after a message, when a cell uses a node
    // outside the table. Readers of volume elements, which give every face of every element,
    // remove the shared faces before the actor is built, leaving the outer surface.
    enum class SharedFaces { Kept, Removed };
    bool compactPendingCells(RegionGroup& group, const NodeTable& nodes,
                             SharedFaces sharedFaces = SharedFaces::Kept) const;
    // Makes the group named after the file, has fill read into it and hands it to the
    // document only when fill succeeds; running out of memory ends the read with outOfMemory.
    bool readGroup(const QString& path, const std::function<bool(RegionGroup&)>& fill,
                   const char* outOfMemory = outOfMemoryText) const;
    // Hands a group read whole to the document. A read that fails never gets here, so no
    // half-read group is ever shown; without a document the group is dropped. A group without
    // a single cell, or with a point that is not finite, is a failed read: said so, dropped, false.
    bool appendGroup(std::unique_ptr<RegionGroup> group, const QString& path) const;
    // Whether every point of the region read from the file is finite; says so when one is not.
    bool hasFinitePoints(const Region& region, const QString& path) const;
    // Says how many elements of the file use nodes that no node line defines and were left out,
    // and the line of the first; nothing when there are none.
    void reportUndefinedNodes(const QString& path, qint64 elements, qint64 firstLine) const;

    ImportContext context;
};
