#include "importers/StarCcmReader.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <limits>

// What the read has of the open file; the vertices, topology, solution and the file itself
// are closed however the read ends.
struct StarCcmReader::Entities
{
    explicit Entities(Ccmio& givenLibrary)
        : library(givenLibrary)
    {
    }
    ~Entities()
    {
        for (const CCMIOID* entity : {&vertices, &topology, &solution, &root})
            if (entity->node >= 0) {
                CCMIOError err = kCCMIONoErr;
                library.CCMIOCloseFile(&err, *entity);
            }
    }
    Entities(const Entities&) = delete;
    Entities& operator=(const Entities&) = delete;

    Ccmio& library;
    CCMIOError err = kCCMIONoErr;
    CCMIOID root;
    CCMIOID state;
    CCMIOID processor;
    CCMIOID vertices;
    CCMIOID topology;
    CCMIOID solution;
};

namespace {

QString libraryError(const QString& path, CCMIOError err)
{
    return QString("%1 could not be read: the STAR-CCM+ file library reports error %2.").arg(path).arg(int(err));
}

// The point index of a vertex ID: its position in the ascending vertex map, found at once
// where the IDs are the positions counted from 1; -1 when the map does not hold the ID.
vtkIdType pointIndex(const std::vector<int>& vertexMap, int id)
{
    if (id >= 1 && size_t(id) <= vertexMap.size() && vertexMap[id - 1] == id)
        return id - 1;
    const auto found = std::lower_bound(vertexMap.begin(), vertexMap.end(), id);
    return found != vertexMap.end() && *found == id ? found - vertexMap.begin() : -1;
}

} // namespace

StarCcmReader::StarCcmReader(ImportContext givenContext, Ccmio& givenLibrary)
    : MeshReader(std::move(givenContext))
    , library(givenLibrary)
{
}

bool StarCcmReader::read(const QString& path)
{
    Entities entities(library);
    entities.err = library.CCMIOOpenFile(nullptr, QFile::encodeName(path).constData(), kCCMIORead, &entities.root);
    if (entities.err == kCCMIOLibraryMissingErr) {
        reportError("STAR-CCM+ files cannot be read: this build of Karvello has no STAR-CCM+ file library (libccmio).");
        return false;
    }
    if (entities.err != kCCMIONoErr)
        entities.root = CCMIOID();
    int index = 0;
    library.CCMIONextEntity(&entities.err, entities.root, kCCMIOState, &index, &entities.state);
    if (entities.err != kCCMIONoErr) {
        reportError("Error opening state");
        return false;
    }

    return readGroup(path, [&](RegionGroup& group) {
        index = 0;
        CCMIOError& err = entities.err;
        library.CCMIONextEntity(&err, entities.state, kCCMIOProcessor, &index, &entities.processor);
        library.CCMIOReadProcessor(&err, entities.processor, &entities.vertices, &entities.topology, nullptr,
                                   &entities.solution);
        if (err != kCCMIONoErr) {
            // A file without a solution has its mesh all the same.
            err = kCCMIONoErr;
            entities.solution = CCMIOID();
            library.CCMIOReadProcessor(&err, entities.processor, &entities.vertices, &entities.topology, nullptr,
                                       nullptr);
        }
        if (err != kCCMIONoErr) {
            reportError("Could not read the file.");
            return false;
        }
        std::vector<int> vertexMap;
        std::vector<float> coordinates;
        float scale = 1.0f;
        return readVertices(entities, path, vertexMap, coordinates, scale)
               && readBoundaries(entities, path, vertexMap, coordinates, scale, group);
    });
}

bool StarCcmReader::readVertices(Entities& entities, const QString& path, std::vector<int>& vertexMap,
                                 std::vector<float>& coordinates, float& scale)
{
    CCMIOError& err = entities.err;
    CCMIOSize count = 0;
    library.CCMIOEntitySize(&err, entities.vertices, &count, nullptr);
    if (err != kCCMIONoErr) {
        reportError(libraryError(path, err));
        return false;
    }
    if (count < 0 || count > std::numeric_limits<int>::max() / 3) {
        reportError(QString("%1 announces %2 vertices, more than can be read.").arg(path).arg(count));
        return false;
    }
    vertexMap.assign(size_t(count), 0);
    coordinates.assign(3 * size_t(count), 0.0f);
    int dimension = 1;
    CCMIOID mapId;
    library.CCMIOReadVerticesf(&err, entities.vertices, &dimension, &scale, &mapId, coordinates.data(), 0, count);
    library.CCMIOReadMap(&err, mapId, vertexMap.data(), 0, count);
    if (err != kCCMIONoErr) {
        reportError(libraryError(path, err));
        return false;
    }
    return true;
}

bool StarCcmReader::readBoundaries(const Entities& entities, const QString& path, const std::vector<int>& vertexMap,
                                   const std::vector<float>& coordinates, float scale, RegionGroup& group)
{
    // Every region starts from all vertices and drops those its faces do not use.
    auto vertices = vtkSmartPointer<vtkPoints>::New();
    vertices->SetNumberOfPoints(vtkIdType(vertexMap.size()));
    for (size_t v = 0; v < vertexMap.size(); ++v) {
        const float* xyz = &coordinates[3 * v];
        vertices->SetPoint(vtkIdType(v), double(scale * xyz[0]), double(scale * xyz[1]), double(scale * xyz[2]));
    }

    int index = 0;
    CCMIOID faces;
    while (library.CCMIONextEntity(nullptr, entities.topology, kCCMIOBoundaryFaces, &index, &faces) == kCCMIONoErr) {
        CCMIOError err = kCCMIONoErr;
        CCMIOSize faceCount = 0;
        CCMIOSize streamSize = 0;
        library.CCMIOEntitySize(&err, faces, &faceCount, nullptr);
        library.CCMIOReadFaces(&err, faces, kCCMIOBoundaryFaces, nullptr, &streamSize, nullptr, 0, 0);
        if (err == kCCMIONoErr && (streamSize < 0 || streamSize > std::numeric_limits<int>::max()))
            err = kCCMIOCorruptFileErr;
        std::vector<int> stream(err == kCCMIONoErr ? size_t(streamSize) : 0);
        CCMIOID mapId;
        library.CCMIOReadFaces(&err, faces, kCCMIOBoundaryFaces, &mapId, nullptr, stream.data(), 0, 0);
        if (err != kCCMIONoErr) {
            reportError(libraryError(path, err));
            return false;
        }

        auto region = std::make_unique<Region>();
        region->name = QString::number(group.regions.size() + 1);
        region->points = vtkSmartPointer<vtkPoints>::New();
        region->points->DeepCopy(vertices);
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        // A face takes at least its count and one vertex.
        region->polys->AllocateEstimate(std::clamp<CCMIOSize>(faceCount, 0, streamSize / 2), 4);
        std::vector<vtkIdType> face;
        for (size_t at = 0; at < stream.size(); at += face.size() + 1) {
            const int corners = stream[at];
            if (corners < 1 || size_t(corners) > stream.size() - at - 1) {
                reportError(QString("The faces of boundary %1 of %2 are incomplete.").arg(region->name, path));
                return false;
            }
            face.clear();
            for (int c = 1; c <= corners; ++c) {
                const vtkIdType point = pointIndex(vertexMap, stream[at + c]);
                if (point < 0) {
                    reportError(QString("Boundary %1 of %2 uses vertex ID %3, which is none of its vertices.")
                                    .arg(region->name, path)
                                    .arg(stream[at + c]));
                    return false;
                }
                face.push_back(point);
            }
            region->polys->InsertNextCell(vtkIdType(face.size()), face.data());
        }
        region->removeUnusedPoints();
        region->buildRegionActor();
        group.regions.push_back(region.release());
    }
    return true;
}
