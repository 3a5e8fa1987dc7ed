#include "importers/OpenFoamReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkCellArray.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// The unit cube: point i stands at (i & 1, i >> 1 & 1, i >> 2).
Corner corner(int i)
{
    return {double(i & 1), double(i >> 1 & 1), double(i >> 2)};
}

// Face 0 is interior; then "walls" has faces 1-4, "nothing" none and "lids" faces 5 and 6.
const std::vector<std::vector<int>> faces = {{0, 1, 3},     {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7},
                                             {2, 0, 4, 6}, {0, 2, 3, 1}, {4, 5, 7, 6}};

QByteArray header(const char* className, const char* format, const QByteArray& extra = "")
{
    return QByteArray("/*--------------------------------*- C++ -*----------------------------------*\\\n"
                      "FoamFile\n{\n    version     2.0;\n    format      ")
           + format + ";\n    class       " + className + ";\n" + extra
           + "    object      x;\n}\n// * * * * * * * * * * * * * * * * * * * * * * * * * * * * //\n\n";
}

QByteArray asciiPoints()
{
    QByteArray text = header("vectorField", "ascii") + "8\n(\n";
    for (int i = 0; i < 8; ++i)
        text += QString("(%1 %2 %3)\n").arg(corner(i)[0]).arg(corner(i)[1]).arg(corner(i)[2]).toLatin1();
    return text + ")\n";
}

// The architecture entry as OpenFOAM writes it; 32-bit scalars and 64-bit labels as builds
// configured for them write them.
QByteArray arch(int labelBits, int scalarBits)
{
    return QString("    arch        \"LSB;label=%1;scalar=%2\";\n").arg(labelBits).arg(scalarBits).toLatin1();
}

QByteArray binaryPoints(int scalarBits = 64)
{
    FixtureWriter writer;
    writer.text(header("vectorField", "binary", arch(32, scalarBits)) + "8\n(");
    for (int i = 0; i < 8; ++i)
        for (double c : corner(i))
            scalarBits == 32 ? writer.float32(float(c)) : writer.float64(c);
    return writer.text(")\n").bytes();
}

QByteArray boundary(const char* format = "ascii")
{
    return header("polyBoundaryMesh", format, "    note        \"written by no binary tool\";\n")
           + "3\n(\n    walls\n    {\n        type            wall;\n        inGroups        1(wall);\n"
             "        nFaces          4;\n        startFace       1;\n    }\n"
             "    nothing\n    {\n        type patch;\n        nFaces 0;\n        startFace 5;\n    }\n"
             "    lids\n    {\n        type patch;\n        nFaces 2;\n        startFace 5;\n    }\n)\n";
}

QByteArray asciiFaces()
{
    QByteArray text = header("faceList", "ascii") + "7\n(\n";
    for (const auto& face : faces) {
        text += QByteArray::number(int(face.size())) + "(";
        for (size_t v = 0; v < face.size(); ++v)
            text += (v ? " " : "") + QByteArray::number(face[v]);
        text += ")\n";
    }
    return text + ")\n";
}

QByteArray binaryFaces()
{
    FixtureWriter writer;
    writer.text(header("faceList", "binary") + "7\n(\n");
    for (const auto& face : faces) {
        writer.text(QByteArray::number(int(face.size())) + "(");
        for (int v : face)
            writer.int32(v);
        writer.text(")\n");
    }
    return writer.text(")\n").bytes();
}

QByteArray compactFaces(int labelBits = 32)
{
    FixtureWriter writer;
    writer.text(header("faceCompactList", "binary", labelBits == 32 ? QByteArray() : arch(labelBits, 64)) + "8\n(");
    // A 64-bit label in little-endian order: its low word, then its high word.
    auto label = [&](int value) {
        writer.int32(value);
        if (labelBits == 64)
            writer.int32(0);
    };
    int offset = 0;
    label(0);
    for (const auto& face : faces)
        label(offset += int(face.size()));
    writer.text(")\n" + QByteArray::number(offset) + "\n(");
    for (const auto& face : faces)
        for (int v : face)
            label(v);
    return writer.text(")\n").bytes();
}

Cells cellsOf(std::initializer_list<int> faceNumbers)
{
    Cells cells;
    for (int f : faceNumbers) {
        std::vector<Corner> cell;
        for (int v : faces[size_t(f)])
            cell.push_back(corner(v));
        cells.push_back(cell);
    }
    return cells;
}

class OpenFoamReading : public ::testing::Test
{
protected:
    QString writeMesh(const QByteArray& points, const QByteArray& boundaryText, const QByteArray& facesText)
    {
        const QString folder = dir.filePath("wing/constant/polyMesh");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(FixtureWriter().text(points).save(folder + "/points"));
        EXPECT_TRUE(FixtureWriter().text(boundaryText).save(folder + "/boundary"));
        EXPECT_TRUE(FixtureWriter().text(facesText).save(folder + "/faces"));
        return folder;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OpenFoamReading, PatchesGetTheirFacesInEveryForm)
{
    const struct {
        const char* form;
        QByteArray points;
        QByteArray faces;
    } forms[] = {
        {"ascii", asciiPoints(), asciiFaces()},
        {"ascii with CRLF", asciiPoints().replace("\n", "\r\n"), asciiFaces().replace("\n", "\r\n")},
        {"binary face lists", binaryPoints(), binaryFaces()},
        {"binary compact faces", binaryPoints(), compactFaces()},
        {"binary with 32-bit scalars and 64-bit labels", binaryPoints(32), compactFaces(64)},
    };
    for (const auto& form : forms) {
        ReaderSink sink;
        ASSERT_TRUE(OpenFoamReader(sink.context()).read(writeMesh(form.points, boundary(), form.faces))) << form.form;
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        EXPECT_EQ(g_nodeCoords, nullptr);
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "wing");
        ASSERT_EQ(group.regions.size(), 3u);
        EXPECT_EQ(group.regions[0]->name, "walls");
        EXPECT_EQ(cellCorners(*group.regions[0]), cellsOf({1, 2, 3, 4})) << form.form;
        EXPECT_EQ(group.regions[1]->name, "nothing");
        EXPECT_EQ(group.regions[1]->polys->GetNumberOfCells(), 0);
        EXPECT_EQ(group.regions[2]->name, "lids");
        EXPECT_EQ(cellCorners(*group.regions[2]), cellsOf({5, 6})) << form.form;
        EXPECT_NE(group.regions[2]->actor, nullptr);
    }
}

TEST_F(OpenFoamReading, GroupIsNamedAfterTheFolderBeforeConstant)
{
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {{"myconstantcase/constant/polyMesh", "myconstantcase"}, {"mesh/polyMesh", ""}};
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString folder = dir.filePath(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        FixtureWriter().text(asciiPoints()).save(folder + "/points");
        FixtureWriter().text(boundary()).save(folder + "/boundary");
        FixtureWriter().text(asciiFaces()).save(folder + "/faces");
        ASSERT_TRUE(OpenFoamReader(sink.context()).read(folder));
        ASSERT_EQ(sink.groups.size(), 1u);
        EXPECT_EQ(sink.groups[0]->name, c.name);
    }
}

TEST_F(OpenFoamReading, BadFoldersAreReportedAndAddNothing)
{
    QByteArray cutFaces = asciiFaces();
    cutFaces.chop(20);
    QByteArray cutPoints = binaryPoints();
    cutPoints.chop(30);
    QByteArray farFaces = asciiFaces().replace("4(0 1 5 4)", "4(0 1 5 8)");
    const struct {
        QByteArray points, boundary, faces;
        const char* missing;
        const char* message;
    } cases[] = {
        {asciiPoints(), boundary(), asciiFaces(), "faces", "couldn't find faces file: %1/faces"},
        {asciiPoints(), boundary(), asciiFaces(), "points", "couldn't find points file: %1/points"},
        {asciiPoints(), boundary(), cutFaces, "", "%1/faces is cut short or corrupt near byte 125 of its data."},
        {cutPoints, boundary(), asciiFaces(), "", "%1/points cannot hold the points it announces."},
        {asciiPoints(), "8\n(\n", asciiFaces(), "", "%1/boundary has no FoamFile header."},
        {asciiPoints(), boundary().replace("nFaces 2", "nFaces -2"), asciiFaces(), "",
         "Patch \"lids\" of %1/boundary lacks a sound nFaces or startFace."},
        {asciiPoints(), boundary(), farFaces, "", "The cells of region \"walls\" use a node outside the file's 8 nodes."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString folder = writeMesh(c.points, c.boundary, c.faces);
        if (*c.missing)
            QFile::remove(folder + "/" + c.missing);
        EXPECT_FALSE(OpenFoamReader(sink.context()).read(folder)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", folder).toStdString());
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
