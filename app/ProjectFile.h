#pragma once

#include "regions/FileReplacement.h"
#include "regions/ReportSink.h"

#include <QString>
#include <TopoDS_Shape.hxx>

#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

class DeformVolume;
class Region;
class RegionGroup;

// A ".kvj" project holds the polygonal model, the deformation volumes, the dock toggles and the
// camera; the CAD model goes beside it into a BREP file. Names are stored as UTF-8, a backslash,
// line feed and carriage return each written as a backslash followed by a backslash, "n" or "r", so that
// every name keeps to its line.

// The BREP file that goes with a project: its path without ".kvj" (in any case), then ".brep".
// A project saved or opened through a link has it beside the file the link names.
QString companionBrepPath(const QString& projectPath);
// The project file's CAD marker carries the SHA-256 digest of the BREP file written with it, so
// that a reader tells whether the BREP file beside it is its own. A save keeps the BREP file that
// the project file in place names under this name until the new project file is in place, so a
// save that never ends (a killed program) leaves a pair that opens as the earlier project or as
// the later one: the BREP file's path + ".earlier".
QString earlierBrepPath(const QString& brepPath);

// Writes the project file and, when there is CAD, its companion BREP file; a file that cannot
// be written is reported and gives false.
bool writeProjectFile(const QString& path, const ReportSink& report = showErrorBox);
// Asked after each step of a save that changes the files on the disk (see SaveStop); for tests.
extern SaveStop g_projectSaveStop;
// One polygonal region: its line, its points and its polygons.
void writeRegionRecord(std::ostream& out, const Region* region);

// What a project file holds, read whole and checked before anything of the scene changes.
struct ProjectContents
{
    struct Volume
    {
        std::unique_ptr<DeformVolume> volume;
        bool frozen = false;
        bool current = false;
    };
    struct Camera
    {
        double position[3];
        double focalPoint[3];
        double viewUp[3];
        double parallelScale;
        bool parallel;
    };

    ProjectContents();
    ~ProjectContents();

    bool hasCad = false;
    // The digest of the BREP file written with the project; empty in files of earlier versions.
    QByteArray cadDigest;
    TopoDS_Shape cadShape;
    std::vector<std::unique_ptr<RegionGroup>> groups;
    std::vector<std::unique_ptr<Region>> regions;
    std::vector<Volume> volumes;
    std::optional<bool> polyFacetEdges;
    std::optional<bool> cadFacetEdges;
    std::optional<bool> cadFaceEdges;
    std::optional<bool> cadSurfaces;
    Camera camera{};
};

// Reads the project file and its companion BREP file into contents; a file that cannot be
// opened or is not a whole, well-formed project is reported and gives false.
bool readProjectFile(const QString& path, ProjectContents& contents, const ReportSink& report = showErrorBox);
// Heals the CAD model read from the project at path as the CAD import heals, off the GUI thread
// under a progress dialog, before the scene is cleared for it: its Cancel ends the healing and
// gives false, the model dropped.
bool healProjectCad(ProjectContents& contents, const QString& path);
// Adds what was read, its CAD model healed, to the documents, the volume list and the view, then flies the camera to
// the stored view. The stored parallel scale is not applied: the flight sets the view's own.
void loadProject(ProjectContents& contents);
