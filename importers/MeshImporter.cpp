#include "importers/MeshImporter.h"

#include "app/MainWindowAccess.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <limits>
#include <new>

double* g_nodeCoords = nullptr;

const char* const outOfMemoryText = "Out of Memory";
const char* const outOfMemoryLowerCaseText = "Out of memory";

ImportContext ImportContext::ofMainWindow()
{
    ImportContext context;
    if (PolyDocWidget* document = polyDocument()) {
        context.groups = &document->groups;
        context.regions = &document->regions;
    }
    context.reportError = showErrorBox;
    return context;
}

NodeTable::~NodeTable()
{
    delete[] g_nodeCoords;
    g_nodeCoords = nullptr;
}

bool NodeTable::allocate(qint64 nodeCount)
{
    Q_ASSERT(!g_nodeCoords && nodeCount >= 0);
    if (nodeCount > std::numeric_limits<qint64>::max() / 24)
        return false;
    g_nodeCoords = new (std::nothrow) double[3 * nodeCount];
    if (!g_nodeCoords)
        return false;
    count = nodeCount;
    return true;
}

void NodeTable::set(qint64 node, double x, double y, double z)
{
    double* entry = g_nodeCoords + 3 * node;
    entry[0] = x;
    entry[1] = y;
    entry[2] = z;
}

QString groupNameFromPath(const QString& path)
{
    QString name;
    const int dot = path.lastIndexOf('.');
    if (dot > 0) {
        name = path.left(dot);
        const int slash = name.lastIndexOf('/');
        if (slash > 0)
            name = name.mid(slash + 1);
    }
    return name;
}

double parseFieldNumber(const QString& field)
{
    QString text = field.trimmed();
    const int capital = text.indexOf('E', 2);
    if (capital >= 0)
        text[capital] = 'e';
    if (text.indexOf('e', 2) < 0) {
        const int minus = text.indexOf('-', 2);
        if (minus >= 0)
            text.insert(minus, 'e');
        const int plus = text.indexOf('+', 2);
        if (plus >= 0)
            text.insert(plus, 'e');
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

QString noCellsMessage(const QString& path)
{
    return path + " holds no cells that can be shown.";
}

QString nodeTableMemoryMessage(qint64 nodeCount)
{
    return QString("Memory allocation error.  %1 nodes, %2 bytes requested.").arg(nodeCount).arg(24 * nodeCount);
}

MeshReader::MeshReader(ImportContext givenContext)
    : context(std::move(givenContext))
{
}

void MeshReader::reportError(const QString& text) const
{
    context.reportError(text);
}

const QString MeshReader::openFailure = QStringLiteral("Unable to open file: %1");
const QString MeshReader::openFailureWithoutColon = QStringLiteral("Unable to open file %1");
const QString MeshReader::openFailureWithoutFile = QStringLiteral("Unable to open %1");

bool MeshReader::openFile(QFile& file, const QString& failure) const
{
    const FileOpening opening = openRegularFile(file);
    if (opening == FileOpening::Opened)
        return true;
    const QString unopened = failure.arg(file.fileName());
    reportError(opening == FileOpening::NotRegular ? notRegularFile(unopened) : unopened);
    return false;
}

bool MeshReader::allocateNodeTable(NodeTable& table, qint64 nodeCount) const
{
    if (table.allocate(nodeCount))
        return true;
    reportError(nodeTableMemoryMessage(nodeCount));
    return false;
}

bool MeshReader::compactPendingCells(RegionGroup& group, const NodeTable& nodes, SharedFaces sharedFaces) const
{
    const qint64 nodeCount = nodes.size();
    std::vector<qint64> map(nodeCount + 1);
    for (Region* region : group.regions) {
        const std::vector<int>& cells = region->pendingCells;
        std::fill(map.begin(), map.end(), -1);
        const size_t length = cells.size();
        for (size_t at = 0; at < length; at += cells[at] + 1) {
            const int n = cells[at];
            if (n < 0 || length - at - 1 < size_t(n)) {
                reportError(QString("The cells of region \"%1\" are incomplete.").arg(region->name));
                return false;
            }
            for (int v = 1; v <= n; ++v) {
                const int node = cells[at + v];
                if (node < 0 || node >= nodeCount) {
                    reportError(QString("The cells of region \"%1\" use a node outside the file's %2 nodes.")
                                    .arg(region->name)
                                    .arg(nodeCount));
                    return false;
                }
                map[node] = 1;
            }
        }
        qint64 used = 0;
        for (qint64 i = 0; i < nodeCount; ++i)
            if (map[i] != -1)
                map[i] = used++;

        region->points = vtkSmartPointer<vtkPoints>::New();
        region->points->SetNumberOfPoints(used);
        for (qint64 i = 0; i < nodeCount; ++i)
            if (map[i] != -1)
                region->points->SetPoint(map[i], nodes.node(i));
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        region->polys->AllocateExact(region->pendingCellCount, length - region->pendingCellCount);
        for (size_t at = 0; at < length; at += cells[at] + 1) {
            region->polys->InsertNextCell(cells[at]);
            for (int v = 1; v <= cells[at]; ++v)
                region->polys->InsertCellPoint(map[cells[at + v]]);
        }
        region->pendingCells = std::vector<int>();
        region->pendingCellCount = 0;
        region->pendingCellLength = 0;
        if (sharedFaces == SharedFaces::Removed)
            region->removeDuplicateCells();
        region->buildRegionActor();
    }
    return true;
}

bool MeshReader::readGroup(const QString& path, const std::function<bool(RegionGroup&)>& fill,
                           const char* outOfMemory) const
{
    try {
        auto group = std::make_unique<RegionGroup>();
        group->name = groupNameFromPath(path);
        if (!fill(*group))
            return false;
        return appendGroup(std::move(group), path);
    } catch (const std::bad_alloc&) {
        reportError(outOfMemory);
        return false;
    }
}

bool MeshReader::appendGroup(std::unique_ptr<RegionGroup> group, const QString& path) const
{
    vtkIdType cells = 0;
    for (const Region* region : group->regions) {
        if (!hasFinitePoints(*region, path))
            return false;
        if (region->polys)
            cells += region->polys->GetNumberOfCells();
    }
    if (cells == 0) {
        reportError(noCellsMessage(path));
        return false;
    }
    if (context.groups)
        context.groups->push_back(group.release());
    return true;
}

bool MeshReader::hasFinitePoints(const Region& region, const QString& path) const
{
    if (!region.points || allFinite(region.points))
        return true;
    reportError(QString("Unable to read %1: region \"%2\": %3").arg(path, region.name, notFiniteCoordinate));
    return false;
}

void MeshReader::reportUndefinedNodes(const QString& path, qint64 elements, qint64 firstLine) const
{
    if (elements > 0)
        reportError(QString("%1 elements of %2 use nodes that no node line defines and were left out; "
                            "the first is on line %3.")
                        .arg(elements)
                        .arg(path)
                        .arg(firstLine));
}
