// Importing a DTF file of 10^6 hexahedra (one unstructured zone of 100 x 100 x 100 cells with
// its 60,000 boundary quads on six BC records, as CFD-ACE+ stores such a grid) beside the
// time to copy the same file, the least any import of it costs. Reports both and how many
// copies an import costs.

#include "dtf/tests/DtfTestFile.h"
#include "importers/DtfReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vtkCellArray.h>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int cellsPerSide = 100;

QString hexahedraFile(const QTemporaryDir& folder)
{
    constexpr int n = cellsPerSide + 1;
    auto node = [](int i, int j, int k) { return int32_t(1 + i + n * j + n * n * k); };
    DtfTestFile file;
    DtfTestUnstructZone u;
    std::vector<double> xyz[3];
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                xyz[0].push_back(0.01 * i);
                xyz[1].push_back(0.01 * j);
                xyz[2].push_back(0.01 * k);
            }
    u.nodes = n * n * n;
    for (int c = 0; c < 3; ++c)
        u.xyz[c] = file.addDoubles(xyz[c]);
    std::vector<int32_t> cellNodes;
    for (int k = 0; k < cellsPerSide; ++k)
        for (int j = 0; j < cellsPerSide; ++j)
            for (int i = 0; i < cellsPerSide; ++i)
                cellNodes.insert(cellNodes.end(), {node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                                                   node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                                                   node(i, j + 1, k + 1)});
    u.cells[5] = cellsPerSide * cellsPerSide * cellsPerSide;
    u.cellNodes = file.addInts(cellNodes);
    // The six sides, each on its own record, every quad facing out.
    std::vector<int32_t> faceNodes, faceRecords;
    const int last = cellsPerSide;
    for (int a = 0; a < cellsPerSide; ++a)
        for (int b = 0; b < cellsPerSide; ++b) {
            const std::array<std::array<int32_t, 4>, 6> quads = {{
                {node(0, a, b), node(0, a, b + 1), node(0, a + 1, b + 1), node(0, a + 1, b)},
                {node(last, a, b), node(last, a + 1, b), node(last, a + 1, b + 1), node(last, a, b + 1)},
                {node(a, 0, b), node(a + 1, 0, b), node(a + 1, 0, b + 1), node(a, 0, b + 1)},
                {node(a, last, b), node(a, last, b + 1), node(a + 1, last, b + 1), node(a + 1, last, b)},
                {node(a, b, 0), node(a, b + 1, 0), node(a + 1, b + 1, 0), node(a + 1, b, 0)},
                {node(a, b, last), node(a + 1, b, last), node(a + 1, b + 1, last), node(a, b + 1, last)},
            }};
            for (int side = 0; side < 6; ++side) {
                faceNodes.insert(faceNodes.end(), quads[size_t(side)].begin(), quads[size_t(side)].end());
                faceRecords.push_back(side + 1);
            }
        }
    u.bfaces[2] = int32_t(faceRecords.size());
    u.bfaceNodes = file.addInts(faceNodes);
    u.bfaceRecords = file.addInts(faceRecords);
    std::vector<DtfTestBc> records;
    for (const char* side : {"Xmin", "Xmax", "Ymin", "Ymax", "Zmin", "Zmax"})
        records.push_back({int32_t(records.size() + 1), "Wall", side, {}, {}});
    u.bc = file.addBcList(records, false);
    file.addSimTable({file.addSim("flow", {file.addUnstructZone(u)})});
    const QString path = folder.filePath("hexahedra.dtf");
    file.write(QFile::encodeName(path).toStdString());
    return path;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DtfHexahedra(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = hexahedraFile(folder);
    const QString copy = folder.filePath("copy.dtf");
    double ours = 0, copying = 0;
    vtkIdType quads = 0;
    for (auto _ : state) {
        QFile::remove(copy);
        copying += secondsOf([&] {
            if (!QFile::copy(path, copy))
                state.SkipWithError("the file could not be copied");
        });
        std::vector<RegionGroup*> groups;
        ImportContext context;
        context.groups = &groups;
        context.reportError = [&](const QString& text) { state.SkipWithError(text.toStdString().c_str()); };
        ours += secondsOf([&] { DtfReader(context).read(path); });
        quads = 0;
        for (RegionGroup* group : groups) {
            for (const Region* region : group->regions)
                quads += region->polys->GetNumberOfCells();
            delete group;
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["copy_s"] = copying / n;
    state.counters["copies_x"] = ours / copying;
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    if (quads != 6 * cellsPerSide * cellsPerSide)
        state.SkipWithError("the import gave the wrong number of boundary quads");
}

} // namespace

BENCHMARK(DtfHexahedra)->Unit(benchmark::kMillisecond)->Iterations(3);
