#include "importers/MeshImportFormats.h"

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

#include <QCoreApplication>

#include <iterator>

namespace {

// A reader lives for one read.
template <class Reader>
bool readWith(const QString& path)
{
    Reader reader;
    return reader.read(path);
}

// In the order of MeshFormat.
const MeshImportFormat formats[] = {
    {QT_TRANSLATE_NOOP("MyApplication", "Open Abaqus File"), "*.inp", &readWith<AbaqusReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Airbus_Gri Model"), "*.gri", &readWith<AirbusGriReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Ansys File"), "*.inp *.cdb", &readWith<AnsysReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Autodesk GBI Model"), "*.gbi", &readWith<AutodeskGbiReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open CFX File"), "*.cfx5", &readWith<CfxReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open CGNS Model"), "*.cgns", &readWith<CgnsReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Cart3D File"), "*.tri", &readWith<Cart3dReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open ConvergeCFD File"), "*.dat", &readWith<ConvergeCfdReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open DTF Model"), "*.dtf *.DTF", &readWith<DtfReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Fieldview File"), "*.fv *.uns", &readWith<FieldviewReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Fluent Model"), "*.cas *.msh", &readWith<FluentMeshReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Nastran File"), "*.dat *.nas *.bdf", &readWith<NastranReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open NetCDF Model"), "*.taumesh", &readWith<NetCdfReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open OpenFOAM polyMesh Folder"), nullptr, &readWith<OpenFoamReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Plot3D File"), "*.grid *.xyz *.x", &readWith<Plot3dReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Polyflow File"), "*.msh", &readWith<PolyflowReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Raven Model"), "*.grd", &readWith<RavenReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open SC/Tetra Model"), "*.pre", &readWith<ScTetraReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open StarCCM+ File"), "*.ccm", &readWith<StarCcmReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open StarCD File"), "*.vrt", &readWith<StarCdReader>},
    {QT_TRANSLATE_NOOP("MyApplication", "Open Usm3D File"), "*.cogsg", &readWith<Usm3dReader>},
};
static_assert(std::size(formats) == size_t(MeshFormat::Usm3d) + 1, "one entry per format");

} // namespace

const MeshImportFormat& meshImportFormat(MeshFormat format)
{
    return formats[size_t(format)];
}
