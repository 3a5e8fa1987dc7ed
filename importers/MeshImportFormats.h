#pragma once

class QString;

// The CFD and FE formats the import commands read.
enum class MeshFormat
{
    Abaqus,
    AirbusGri,
    Ansys,
    AutodeskGbi,
    Cfx,
    Cgns,
    Cart3d,
    ConvergeCfd,
    Dtf,
    Fieldview,
    Fluent,
    Nastran,
    NetCdf,
    OpenFoam,
    Plot3d,
    Polyflow,
    Raven,
    ScTetra,
    StarCcm,
    StarCd,
    Usm3d,
};

// What an import command needs of a format: the file dialog's title (to be translated in the
// context "MyApplication") and filter, null where the reader takes a folder, and the read,
// which makes the format's reader for that one call.
struct MeshImportFormat
{
    const char* title;
    const char* filter;
    bool (*read)(const QString& path);
};

const MeshImportFormat& meshImportFormat(MeshFormat format);
