// Reading meshes of about 10^6 triangles into regions ready to show, with our readers, beside
// two routes through VTK on the same file in the same run: the format's reader with its own
// settings followed by vtkCleanPolyData and vtkPolyDataNormals (what a plain VTK program runs
// before it draws the mesh), and the fastest a user could take instead, the reader without its
// own point merging followed by vtkStaticCleanPolyData. Reports the speeds in MB/s (read_MB/s:
// our read on its own; ours_MB/s and vtk_MB/s: up to the normals), how many times faster ours
// is (read_x_vtk_clean: our region against the reader and vtkCleanPolyData; read_x_vtk_static:
// against the reader and vtkStaticCleanPolyData; shown_x_vtk_clean: with the point normals the
// actor draws with, against vtkPolyDataNormals after the first route) and the machine's load
// average over the last minute when the run ends, since other work on the machine slows the
// routes unevenly.

#include "regions/ObjFiles.h"
#include "regions/PlyFiles.h"
#include "regions/Region.h"
#include "regions/StlFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkCleanPolyData.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkStaticCleanPolyData.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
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

QString plyFile(bool binary)
{
    const QString p = folder().filePath(binary ? "grid-binary.ply" : "grid-ascii.ply");
    std::ofstream out(QFile::encodeName(p).constData(), std::ios::binary);
    const Grid& g = grid();
    out << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\nelement vertex "
        << g.xyz.size() / 3 << "\nproperty float x\nproperty float y\nproperty float z\nelement face "
        << g.triangles.size() / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
    if (binary) {
        out.write(reinterpret_cast<const char*>(g.xyz.data()), std::streamsize(g.xyz.size() * sizeof(float)));
        for (size_t t = 0; t < g.triangles.size(); t += 3) {
            put(out, uint8_t(3));
            for (int v = 0; v < 3; ++v)
                put(out, int32_t(g.triangles[t + size_t(v)]));
        }
        return p;
    }
    for (size_t k = 0; k < g.xyz.size(); k += 3)
        out << g.xyz[k] << " " << g.xyz[k + 1] << " " << g.xyz[k + 2] << "\n";
    for (size_t t = 0; t < g.triangles.size(); t += 3)
        out << "3 " << g.triangles[t] << " " << g.triangles[t + 1] << " " << g.triangles[t + 2] << "\n";
    return p;
}

QString binaryPlyFile()
{
    static const QString path = plyFile(true);
    return path;
}

QString asciiPlyFile()
{
    static const QString path = plyFile(false);
    return path;
}

QString objFile()
{
    static const QString path = [] {
        const QString p = folder().filePath("grid.obj");
        std::ofstream out(QFile::encodeName(p).constData(), std::ios::binary);
        const Grid& g = grid();
        out << "# grid\n";
        for (size_t k = 0; k < g.xyz.size(); k += 3)
            out << "v " << g.xyz[k] << " " << g.xyz[k + 1] << " " << g.xyz[k + 2] << "\n";
        for (size_t t = 0; t < g.triangles.size(); t += 3)
            out << "f " << g.triangles[t] + 1 << " " << g.triangles[t + 1] + 1 << " " << g.triangles[t + 2] + 1 << "\n";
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

// Sets a reader up for the fastest route: the cleaning after it merges the points anyway.
void setFastest(vtkAlgorithm*)
{
}

void setFastest(vtkSTLReader* reader)
{
    reader->MergingOff();
}

// Ours against VTK's routes, one after the other on the same file in each iteration.
template <typename VtkReader>
void compare(benchmark::State& state, const QString& path,
             bool (*ours)(const QString&, std::vector<Region*>&, const ReportSink&))
{
    vtkNew<VtkReader> reader;
    reader->SetFileName(QFile::encodeName(path).constData());
    vtkNew<VtkReader> fastReader;
    fastReader->SetFileName(QFile::encodeName(path).constData());
    setFastest(fastReader.Get());
    const double megabytes = double(QFile(path).size()) / 1e6;
    double oursRead = 0, oursShown = 0, vtkClean = 0, vtkShown = 0, vtkStatic = 0;
    vtkIdType oursCells = 0, vtkCells = 0, staticCells = 0;
    for (auto _ : state) {
        std::vector<Region*> regions;
        oursRead += secondsOf([&] {
            if (!ours(path, regions, showErrorBox))
                state.SkipWithError("our reader failed");
        });
        oursShown += secondsOf([&] {
            for (Region* region : regions)
                region->actor->GetMapper()->GetInputAlgorithm()->Update();
        });
        for (Region* region : regions) {
            oursCells = region->polys->GetNumberOfCells();
            delete region;
        }

        vtkNew<vtkCleanPolyData> clean;
        vtkNew<vtkPolyDataNormals> normals;
        vtkClean += secondsOf([&] {
            reader->Modified();
            clean->SetInputConnection(reader->GetOutputPort());
            clean->Update();
        });
        vtkShown += secondsOf([&] {
            normals->SetInputConnection(clean->GetOutputPort());
            normals->FlipNormalsOn();
            normals->Update();
        });
        vtkCells = clean->GetOutput()->GetNumberOfPolys();
        normals->SetInputConnection(nullptr);
        clean->SetInputConnection(nullptr);

        vtkNew<vtkStaticCleanPolyData> staticClean;
        vtkStatic += secondsOf([&] {
            fastReader->Modified();
            staticClean->SetInputConnection(fastReader->GetOutputPort());
            staticClean->Update();
        });
        staticCells = staticClean->GetOutput()->GetNumberOfPolys();
    }
    oursShown += oursRead;
    vtkShown += vtkClean;
    const double n = double(state.iterations());
    state.counters["read_MB/s"] = megabytes * n / oursRead;
    state.counters["ours_MB/s"] = megabytes * n / oursShown;
    state.counters["vtk_MB/s"] = megabytes * n / vtkShown;
    state.counters["read_x_vtk_clean"] = vtkClean / oursRead;
    state.counters["read_x_vtk_static"] = vtkStatic / oursRead;
    state.counters["shown_x_vtk_clean"] = vtkShown / oursShown;
    state.counters["file_MB"] = megabytes;
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        state.counters["load_1min"] = load;
    if (oursCells != vtkCells || oursCells != staticCells)
        state.SkipWithError("the readers gave different triangle counts");
}

void BinaryStl(benchmark::State& state)
{
    compare<vtkSTLReader>(state, binaryStlFile(), readStlFile);
}

void AsciiStl(benchmark::State& state)
{
    compare<vtkSTLReader>(state, asciiStlFile(), readStlFile);
}

void BinaryPly(benchmark::State& state)
{
    compare<vtkPLYReader>(state, binaryPlyFile(), readPlyFile);
}

void AsciiPly(benchmark::State& state)
{
    compare<vtkPLYReader>(state, asciiPlyFile(), readPlyFile);
}

void Obj(benchmark::State& state)
{
    compare<vtkOBJReader>(state, objFile(), readObjFile);
}

} // namespace

BENCHMARK(BinaryStl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AsciiStl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BinaryPly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AsciiPly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Obj)->Unit(benchmark::kMillisecond)->Iterations(3);
