#include "fuzz/FuzzTargets.h"

#include "app/MainWindowAccess.h"
#include "app/ProjectFile.h"
#include "app/VolumeFiles.h"
#include "dtf/dtf.h"
#include "importers/AbaqusReader.h"
#include "importers/AirbusGriReader.h"
#include "importers/AnsysReader.h"
#include "importers/AutodeskGbiReader.h"
#include "importers/Cart3dReader.h"
#include "importers/CfxReader.h"
#include "importers/CgnsReader.h"
#include "importers/ConvergeCfdReader.h"
#include "importers/DtfReader.h"
#include "importers/FieldviewReader.h"
#include "importers/FluentMeshReader.h"
#include "importers/NastranReader.h"
#include "importers/NetCdfReader.h"
#include "importers/OpenFoamReader.h"
#include "importers/Plot3dReader.h"
#include "importers/PolyflowReader.h"
#include "importers/RavenReader.h"
#include "importers/ScTetraReader.h"
#include "importers/StarCcmReader.h"
#include "importers/StarCdReader.h"
#include "importers/Usm3dReader.h"
#include "platform/KarvelloCMD/CadShapeReading.h"
#include "regions/CadImport.h"
#include "regions/CadReadingProcess.h"
#include "regions/ObjFiles.h"
#include "regions/OffFiles.h"
#include "regions/PlyFiles.h"
#include "regions/PointCloudFiles.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"
#include "volumes/DeformVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

const char* const fuzzBundleMark = "@@file ";

namespace {

using Read = void (*)(const QString& path);

struct FuzzTarget
{
    const char* name;
    // The name of an input that is one file, not a bundle.
    const char* fileName;
    // Whether the reader is given the folder of the bundle rather than its first file.
    bool folder;
    Read read;
};

void freeAll(std::vector<Region*>& regions)
{
    for (Region* region : regions)
        delete region;
}

template <bool (*reader)(const QString&, std::vector<Region*>&, const ReportSink&)>
void readRegions(const QString& path)
{
    std::vector<Region*> regions;
    reader(path, regions, showErrorBox);
    freeAll(regions);
}

// A CFD or FE reader through its context alone, as without a window; its messages are dropped.
template <class Reader>
void readMesh(const QString& path)
{
    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
    ImportContext context;
    context.groups = &groups;
    context.regions = &regions;
    context.reportError = [](const QString&) {};
    Reader(context).read(path);
    for (RegionGroup* group : groups)
        delete group;
    freeAll(regions);
}

void readProject(const QString& path)
{
    ProjectContents contents;
    readProjectFile(path, contents);
}

void readVolumes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<DeformVolume*> made;
    readVolumeFile(file, &made);
    for (DeformVolume* volume : made)
        delete volume;
}

void readControlPoints(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    DeformVolume volume(3, 3, 3);
    readDesignSet(file, &volume);
}

// The companion's parsing of a CAD file, run in this process so that the fuzzer sees what
// OpenCASCADE's readers do with the input (the program itself has the companion parse it apart).
constexpr const char* cadSwitches[] = {"-brep", "-iges", "-step"};

template <int format>
void parseCad(const QString& path)
{
    readCadShapes(cadSwitches[format], QFile::encodeName(path).toStdString(),
                  QFile::encodeName(QFileInfo(path).dir().filePath("shapes.bin")).toStdString());
}

// Counts above this are left unread by the harness itself, which sizes its buffers by them.
constexpr int largestQuery = 1 << 20;

bool fits(int count)
{
    return count >= 0 && count <= largestQuery;
}

using ItemQuery = int (*)(const int*, const int*, const int*, const int*, int32_t*);
using FaceListQuery = int (*)(const int*, const int*, const int*, const int*, int32_t*, int32_t*);

// The node counts of all the zone's faces or cells, then all their nodes.
void queryConnectivity(int fh, int sim, int zone, int items, ItemQuery counts, ItemQuery nodes)
{
    if (!fits(items) || items == 0)
        return;
    const int all = -1;
    std::vector<int32_t> perItem(static_cast<size_t>(items));
    const int length = counts(&fh, &sim, &zone, &all, perItem.data());
    if (!fits(length))
        return;
    std::vector<int32_t> list(static_cast<size_t>(length));
    nodes(&fh, &sim, &zone, &all, list.data());
}

// The boundary or interface faces of the zone with their records.
void queryFaceList(int fh, int sim, int zone, int count, FaceListQuery faces)
{
    if (!fits(count) || count == 0)
        return;
    const int all = -1;
    std::vector<int32_t> list(static_cast<size_t>(count)), records(static_cast<size_t>(count));
    faces(&fh, &sim, &zone, &all, list.data(), records.data());
}

void queryDtfZone(int fh, int sim, int zone)
{
    const int all = -1;
    dtf_zone_kind(&fh, &sim, &zone);
    dtf_zone_is_structured(&fh, &sim, &zone);
    dtf_zone_is_poly(&fh, &sim, &zone);
    dtf_zone_is_2d(&fh, &sim, &zone);
    int32_t dims[3];
    dtf_structured_dims(&fh, &sim, &zone, dims);
    const int nodes = dtf_node_count(&fh, &sim, &zone);
    if (fits(nodes) && nodes > 0) {
        std::vector<double> x(static_cast<size_t>(nodes)), y(static_cast<size_t>(nodes)), z(static_cast<size_t>(nodes));
        dtf_read_node_coords_double(&fh, &sim, &zone, &all, x.data(), y.data(), z.data(), nullptr);
    }
    int32_t kinds[11], details[21];
    const int faces = dtf_face_summary(&fh, &sim, &zone, kinds, details);
    queryConnectivity(fh, sim, zone, faces, &dtf_face_node_counts, &dtf_face_nodes);
    if (fits(faces) && faces > 0) {
        std::vector<int32_t> cells(2 * static_cast<size_t>(faces));
        dtf_face_cells(&fh, &sim, &zone, &all, cells.data());
        dtf_face_kind(&fh, &sim, &zone, &faces);
        dtf_face_node_offset(&fh, &sim, &zone, &faces);
    }
    const int cells = dtf_cell_summary(&fh, &sim, &zone, kinds);
    queryConnectivity(fh, sim, zone, cells, &dtf_cell_node_counts, &dtf_cell_nodes);
    const int records = dtf_bc_record_count(&fh, &sim, &zone);
    for (int n = 1; fits(records) && n <= records && n <= 16; ++n) {
        int32_t key = 0, categories = 0, values = 0;
        char type[81] = {}, name[81] = {};
        dtf_read_bc_record(&fh, &sim, &zone, &n, &key, type, name, &categories, &values);
    }
    queryFaceList(fh, sim, zone, dtf_boundary_face_summary(&fh, &sim, &zone, kinds), &dtf_boundary_faces);
    queryFaceList(fh, sim, zone, dtf_interface_face_summary(&fh, &sim, &zone, kinds), &dtf_interface_faces);
    const int patches = dtf_patch_count(&fh, &sim, &zone);
    for (int p = 1; fits(patches) && p <= patches && p <= 16; ++p) {
        int32_t i1, i2, j1, j2, k1, k2;
        dtf_read_patch(&fh, &sim, &zone, &p, &i1, &i2, &j1, &j2, &k1, &k2);
    }
    const int conditions = dtf_surface_condition_count(&fh, &sim, &zone);
    for (int c = 1; fits(conditions) && c <= conditions && c <= 16; ++c) {
        int32_t number = 0, record = 0;
        dtf_read_surface_condition(&fh, &sim, &zone, &c, &number, &record);
    }
    dtf_zone_data_count(&fh, &sim, &zone);
}

// The DTF library called directly: the file opened, then every sim and zone asked about.
void queryDtf(const QString& path)
{
    const int fh = dtf_open_file(QFile::encodeName(path).constData(), nullptr);
    if (fh < 0)
        return;
    const int sims = dtf_sim_count(&fh);
    for (int sim = 1; fits(sims) && sim <= sims && sim <= 4; ++sim) {
        const int zones = dtf_zone_count(&fh, &sim);
        for (int zone = 1; fits(zones) && zone <= zones && zone <= 8; ++zone)
            queryDtfZone(fh, sim, zone);
        dtf_sim_data_count(&fh, &sim);
        dtf_vz_data_count(fh, sim);
    }
    dtf_close_file(&fh);
}

const FuzzTarget targets[] = {
    {"stl", "input.stl", false, &readRegions<&readStlFile>},
    {"obj", "input.obj", false, &readRegions<&readObjFile>},
    {"off", "input.off", false, &readRegions<&readOffFile>},
    {"ply", "input.ply", false, &readRegions<&readPlyFile>},
    {"asc", "input.asc", false, &readRegions<&readAscFile>},
    {"xyz", "input.xyz", false, &readRegions<&readXyzFile>},
    {"pc", "input.pc", false, &readRegions<&readTovalinePcFile>},
    {"kvj", "input.kvj", false, &readProject},
    {"vol", "input.vol", false, &readVolumes},
    {"designset", "input.vol", false, &readControlPoints},
    {"brep", "input.brep", false, &parseCad<0>},
    {"iges", "input.igs", false, &parseCad<1>},
    {"step", "input.stp", false, &parseCad<2>},
    {"abaqus", "input.inp", false, &readMesh<AbaqusReader>},
    {"airbusgri", "input.gri", false, &readMesh<AirbusGriReader>},
    {"ansys", "input.cdb", false, &readMesh<AnsysReader>},
    {"gbi", "input.gbi", false, &readMesh<AutodeskGbiReader>},
    {"cfx", "input.cfx5", false, &readMesh<CfxReader>},
    {"cgns", "input.cgns", false, &readMesh<CgnsReader>},
    {"cart3d", "input.tri", false, &readMesh<Cart3dReader>},
    {"converge", "input.dat", false, &readMesh<ConvergeCfdReader>},
    {"dtf", "input.dtf", false, &readMesh<DtfReader>},
    {"fieldview", "input.fv", false, &readMesh<FieldviewReader>},
    {"fluent", "input.msh", false, &readMesh<FluentMeshReader>},
    {"nastran", "input.nas", false, &readMesh<NastranReader>},
    {"netcdf", "input.taumesh", false, &readMesh<NetCdfReader>},
    {"openfoam", "points", true, &readMesh<OpenFoamReader>},
    {"plot3d", "input.x", false, &readMesh<Plot3dReader>},
    {"polyflow", "input.msh", false, &readMesh<PolyflowReader>},
    {"raven", "input.grd", false, &readMesh<RavenReader>},
    {"sctetra", "input.pre", false, &readMesh<ScTetraReader>},
    {"starccm", "input.ccm", false, &readMesh<StarCcmReader>},
    {"starcd", "input.vrt", false, &readMesh<StarCdReader>},
    {"usm3d", "input.cogsg", false, &readMesh<Usm3dReader>},
    {"dtfapi", "input.dtf", false, &queryDtf},
};

const FuzzTarget* started = nullptr;

// Removed when the harness ends.
QTemporaryDir& scratch()
{
    static QTemporaryDir folder(QDir::tempPath() + "/karvello-fuzz-XXXXXX");
    return folder;
}

// A bundle's file name stays inside the scratch folder and is never a hidden or special name.
QString safeName(std::string_view name)
{
    QString safe;
    for (char c : name.substr(0, 64))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            safe += QLatin1Char(c);
    return safe.isEmpty() || safe.startsWith('.') ? QString() : safe;
}

void writeFile(const QString& path, std::string_view bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
}

// Writes the input's files into the empty folder; returns the path the reader is given.
QString writeInput(const QDir& folder, std::string_view input)
{
    const std::string_view mark(fuzzBundleMark);
    if (input.substr(0, mark.size()) != mark) {
        writeFile(folder.filePath(started->fileName), input);
        return folder.filePath(started->fileName);
    }
    QString first;
    while (input.substr(0, mark.size()) == mark) {
        const size_t lineEnd = input.find('\n');
        const std::string_view name = input.substr(mark.size(), lineEnd == input.npos ? input.npos : lineEnd - mark.size());
        input = lineEnd == input.npos ? std::string_view() : input.substr(lineEnd + 1);
        size_t next = input.find(std::string("\n") + fuzzBundleMark);
        const std::string_view bytes = input.substr(0, next);
        input = next == input.npos ? std::string_view() : input.substr(next + 1);
        const QString safe = safeName(name);
        if (safe.isEmpty())
            continue;
        writeFile(folder.filePath(safe), bytes);
        if (first.isEmpty())
            first = folder.filePath(safe);
    }
    return first.isEmpty() ? folder.filePath(started->fileName) : first;
}

} // namespace

bool startFuzzTarget(const char* target)
{
    for (const FuzzTarget& candidate : targets)
        if (std::strcmp(candidate.name, target) == 0)
            started = &candidate;
    if (!started)
        return false;
    // The readers' messages would drown the fuzzer's own; the sanitizers write past these.
    std::cerr.rdbuf(nullptr);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    g_ExePath = KARVELLO_CMD_DIR;
    // A CAD file the companion cannot finish soon costs a run that long: it is stopped early.
    CadReadingProcess::unattendedLimitMs = 5000;
    // What the companion leaves allocated at its exit are OpenCASCADE's tables of exchange
    // settings, made once per process: checking them costs seconds a run and turns the
    // companion's status into a failure for every good file, so the companion is not checked.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");
    resetShapeSequences();
    return scratch().isValid();
}

void runFuzzTarget(const uint8_t* data, size_t size)
{
    QDir folder(scratch().filePath("input"));
    folder.removeRecursively();
    folder.mkpath(".");
    const QString path = writeInput(folder, std::string_view(reinterpret_cast<const char*>(data), size));
    started->read(started->folder ? folder.path() : path);
}
