#pragma once

#include "importers/MeshImporter.h"

#include <QMap>

#include <vector>

class QByteArray;
class TextLines;
class vtkCellArray;
class vtkPoints;

// Reads the mesh of an Ansys input file or archive ("*.inp", "*.cdb"): the element type
// definitions ("ET", "*SET" with "KEYOP"), the node blocks ("NBLOCK") and the solid-format
// element blocks ("EBLOCK,19,SOLID"). One group with at most two regions: the outer faces of
// the volume elements, named after the file (faces shared by two elements, or lying under a
// planar element, are left out), and the planar elements, named after the file with " 2d".
class AnsysReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

    enum class Shape {
        None,
        Hexahedron,
        Pyramid,
        Wedge,
        DegenerateTetrahedron,
        Tetrahedron,
        PlanarTriangle,
        PlanarQuadrilateral
    };
    // The shape an element of the Ansys type number makes, told apart by its repeated corners;
    // None for an unknown type or a node list too short for the type's corners.
    static Shape classifyElement(int elementType, const std::vector<int>& nodes);

private:
    struct Mesh;
    bool readLines(TextLines& lines, Mesh& mesh, const QString& path);
    void readTypeDefinition(QByteArray& line, TextLines& lines, Mesh& mesh);
    bool readNodeBlock(TextLines& lines, Mesh& mesh, const QString& path);
    bool readElementBlock(TextLines& lines, Mesh& mesh, const QString& path);

    // Local element type number to Ansys element type number.
    QMap<int, int> elementTypes;
};
