#include "importers/PolyflowReader.h"

#include "importers/QuadrilateralOrder.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <vector>

namespace {

QString endedMessage(const QString& path)
{
    return path + " ends before the mesh its header announces.";
}

} // namespace

bool PolyflowReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        TextWords words(file);
        return readMesh(words, path, group);
    });
}

bool PolyflowReader::readMesh(TextWords& words, const QString& path, RegionGroup& group)
{
    QByteArray line;
    words.line(line);
    // Dimension, the count of the pairs passed over, nodes, faces, edges.
    qint64 header[5] = {0, 0, 0, 0, 0};
    do {
        if (!words.line(line)) {
            reportError(path + " holds no header of a 2-D or 3-D grid.");
            return false;
        }
    } while (!scanIntegers(line, header, 1) || (header[0] != 2 && header[0] != 3));
    if (header[0] == 2) {
        reportError("2d Polyflow grids current not supported");
        return false;
    }
    const bool counted = scanIntegers(line, header, 5);
    const qint64 fileSize = QFile(path).size();
    const qint64 pairCount = header[1];
    const qint64 nodeCount = header[2];
    const qint64 faceCount = header[3];
    const qint64 edgeCount = header[4];
    // The shortest face line holds five numbers, an edge line two, a node three numbers.
    if (!counted || pairCount < 0 || nodeCount < 0 || faceCount < 0 || edgeCount < 0
        || pairCount > fileSize / 4 || nodeCount > fileSize / 6 || faceCount > fileSize / 10
        || edgeCount > fileSize / 4) {
        reportError(QString("Line %1 of %2 is no header of a mesh the file can hold.").arg(words.number()).arg(path));
        return false;
    }

    auto ended = [&]() {
        reportError(endedMessage(path));
        return false;
    };
    for (qint64 f = 0; f < faceCount; ++f)
        if (!words.line(line))
            return ended();
    qint64 passed = 0;
    for (qint64 i = 0; i < 2 * pairCount; ++i)
        if (!words.integer(passed))
            return ended();
    words.line(line);

    // Per face its edge count and its first three edges, 0-based.
    std::vector<std::array<qint64, 4>> faces(static_cast<size_t>(faceCount));
    for (auto& face : faces) {
        // The fourth edge closes the cycle and is not needed.
        qint64 values[4] = {};
        if (!words.line(line))
            return ended();
        bool sound = scanIntegers(line, values, 4);
        face = {values[0], values[1] - 1, values[2] - 1, values[3] - 1};
        sound = sound && (face[0] == 3 || face[0] == 4);
        for (int e = 1; e <= 3; ++e)
            sound = sound && face[size_t(e)] >= 0 && face[size_t(e)] < edgeCount;
        if (!sound) {
            reportError(QString("Line %1 of %2 is no face of three or four of the file's %3 edges.")
                            .arg(words.number())
                            .arg(path)
                            .arg(edgeCount));
            return false;
        }
    }
    std::vector<std::array<int, 2>> edges(static_cast<size_t>(edgeCount));
    for (auto& edge : edges) {
        qint64 values[2];
        if (!words.line(line))
            return ended();
        if (!scanIntegers(line, values, 2) || values[0] < 1 || values[0] > nodeCount || values[1] < 1 || values[1] > nodeCount) {
            reportError(QString("Line %1 of %2 is no edge of the file's %3 nodes.")
                            .arg(words.number())
                            .arg(path)
                            .arg(nodeCount));
            return false;
        }
        edge = {int(values[0] - 1), int(values[1] - 1)};
    }

    do {
        if (!words.line(line)) {
            reportError(path + " has no COORDINATES line.");
            return false;
        }
    } while (!line.contains("COORDINATES"));
    if (line.startsWith("XYZ  COORDINATES"))
        words.line(line);
    NodeTable nodes;
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        for (qint64 n = 0; n < nodeCount; ++n) {
            double value = 0.0;
            if (!words.real(value)) {
                reportError(QString("%1 holds no coordinate on line %2.").arg(path).arg(words.number()));
                return false;
            }
            g_nodeCoords[3 * n + axis] = value;
        }
    }

    // Each face's nodes: the first edge's two, then of each further edge the node not taken yet.
    auto region = std::make_unique<Region>();
    region->name = "region";
    std::vector<int>& cells = region->pendingCells;
    cells.reserve(size_t(5 * faceCount));
    for (const auto& face : faces) {
        const int corners = int(face[0]);
        std::array<int, 4> cycle{};
        cycle[0] = edges[size_t(face[1])][0];
        cycle[1] = edges[size_t(face[1])][1];
        for (int k = 2; k < corners; ++k) {
            const std::array<int, 2>& edge = edges[size_t(face[size_t(k)])];
            const bool taken = std::find(cycle.begin(), cycle.begin() + k, edge[0]) != cycle.begin() + k;
            cycle[size_t(k)] = taken ? edge[1] : edge[0];
        }
        if (corners == 4 && isCrossedQuadrilateral(nodes.node(cycle[0]), nodes.node(cycle[1]), nodes.node(cycle[2]),
                                                   nodes.node(cycle[3])))
            std::swap(cycle[2], cycle[3]);
        cells.push_back(corners);
        cells.insert(cells.end(), cycle.begin(), cycle.begin() + corners);
        ++region->pendingCellCount;
    }
    group.regions.push_back(region.release());
    return compactPendingCells(group, nodes);
}
