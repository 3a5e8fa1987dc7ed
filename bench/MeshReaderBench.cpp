// Reading large STL and PLY files with our readers, beside VTK's own reader of the format
// followed by its cleaning filter (what our readers' regions go through too), on the same
// file in the same run. Reports both speeds in MB/s and how many times faster ours is.

#include "regions/PlyFiles.h"
#include "regions/Region.h"
#include "regions/StlFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vtkAlgorithm.h>
#include <vtkCleanPolyData.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// A wavy height field of 707 x 707 quads: 2 x 706 x 706 = 996,872 triangles, near 10^6.
constexpr int gridSide = 708;

struct Grid
{
    std::vector<float> xyz;
    std::vector<uint32_t> triangles;
};

const Grid& grid()
{
    static const Grid made = [] {
        Grid g;
        for (int j = 0; j < gridSide; ++j)
            for (int i = 0; i < gridSide; ++i)
                g.xyz.insert(g.xyz.end(), {0.01f * float(i), 0.01f * float(j),
                                           0.2f * std::sin(0.05f * float(i)) * std::cos(0.03f * float(j))});
        for (int j = 0; j + 1 < gridSide; ++j)
            for (int i = 0; i + 1 < gridSide; ++i) {
                const uint32_t a = uint32_t(j * gridSide + i), b = a + 1, c = a + gridSide + 1, d = a + gridSide;
                g.triangles.insert(g.triangles.end(), {a, b, c, a, c, d});
            }
        return g;
    }();
    return made;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

template <typename T>
void put(std::ofstream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

QString binaryStlFile()
{
    static const QString path = [] {
        const QString p = folder().filePath("grid-binary.stl");
        std::ofstream out(QFile::encodeName(p).constData(), std::ios::binary);
        const Grid& g = grid();
        out.write(std::string(80, '\0').data(), 80);
        put(out, uint32_t(g.triangles.size() / 3));
        for (size_t t = 0; t < g.triangles.size(); t += 3) {
            const float normal[3] = {0, 0, 1};
            out.write(reinterpret_cast<const char*>(normal), sizeof normal);
            for (int v = 0; v < 3; ++v)
                out.write(reinterpret_cast<const char*>(&g.xyz[3 * g.triangles[t + size_t(v)]]), 12);
            put(out, uint16_t(0));
        }
        return p;
    }();
    return path;
}

QString asciiStlFile()
{
    static const QString path = [] {
        const QString p = folder().filePath("grid-ascii.stl");
        std::ofstream out(QFile::encodeName(p).constData(), std::ios::binary);
        const Grid& g = grid();
        out << "solid grid\n";
        for (size_t t = 0; t < g.triangles.size(); t += 3) {
            out << "  facet normal 0 0 1\n    outer loop\n";
            for (int v = 0; v < 3; ++v) {
                const float* p3 = &g.xyz[3 * g.triangles[t + size_t(v)]];
                out << "      vertex " << p3[0] << " " << p3[1] << " " << p3[2] << "\n";
            }
            out << "    endloop\n  endfacet\n";
        }
        out << "endsolid grid\n";
        return p;
    }();
    return path;
}

QString binaryPlyFile()
{
    static const QString path = [] {
        const QString p = folder().filePath("grid-binary.ply");
        std::ofstream out(QFile::encodeName(p).constData(), std::ios::binary);
        const Grid& g = grid();
        out << "ply\nformat binary_little_endian 1.0\nelement vertex " << g.xyz.size() / 3
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << g.triangles.size() / 3
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        out.write(reinterpret_cast<const char*>(g.xyz.data()), std::streamsize(g.xyz.size() * sizeof(float)));
        for (size_t t = 0; t < g.triangles.size(); t += 3) {
            put(out, uint8_t(3));
            for (int v = 0; v < 3; ++v)
                put(out, int32_t(g.triangles[t + size_t(v)]));
        }
        return p;
    }();
    return path;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours against VTK's reader and cleaning, one after the other on the same file in each iteration.
void compare(benchmark::State& state, const QString& path, bool (*ours)(const QString&, std::vector<Region*>&),
             vtkAlgorithm* vtkReader)
{
    const double megabytes = double(QFile(path).size()) / 1e6;
    double oursSeconds = 0, vtkSeconds = 0;
    vtkIdType oursCells = 0, vtkCells = 0;
    for (auto _ : state) {
        oursSeconds += secondsOf([&] {
            std::vector<Region*> regions;
            if (!ours(path, regions))
                state.SkipWithError("our reader failed");
            for (Region* region : regions) {
                oursCells = region->polys->GetNumberOfCells();
                delete region;
            }
        });
        vtkSeconds += secondsOf([&] {
            vtkNew<vtkCleanPolyData> clean;
            vtkReader->Modified();
            clean->SetInputConnection(vtkReader->GetOutputPort());
            clean->Update();
            vtkCells = clean->GetOutput()->GetNumberOfPolys();
        });
    }
    const double n = double(state.iterations());
    state.counters["ours_MB/s"] = megabytes * n / oursSeconds;
    state.counters["vtk_MB/s"] = megabytes * n / vtkSeconds;
    state.counters["ours_faster_x"] = vtkSeconds / oursSeconds;
    state.counters["file_MB"] = megabytes;
    if (oursCells != vtkCells)
        state.SkipWithError("the readers gave different triangle counts");
}

void BinaryStl(benchmark::State& state)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(binaryStlFile()).constData());
    compare(state, binaryStlFile(), readStlFile, reader);
}

void AsciiStl(benchmark::State& state)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(asciiStlFile()).constData());
    compare(state, asciiStlFile(), readStlFile, reader);
}

void BinaryPly(benchmark::State& state)
{
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(QFile::encodeName(binaryPlyFile()).constData());
    compare(state, binaryPlyFile(), readPlyFile, reader);
}

} // namespace

BENCHMARK(BinaryStl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AsciiStl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BinaryPly)->Unit(benchmark::kMillisecond)->Iterations(3);
