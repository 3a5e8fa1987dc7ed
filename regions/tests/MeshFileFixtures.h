#pragma once

#include "regions/Region.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Files, regions and comparisons shared by the mesh and point-cloud file tests.

using Point = std::array<float, 3>;
using Face = std::vector<int>;

// The regions a test made or read, freed at its end.
struct RegionList
{
    RegionList() = default;
    RegionList(const RegionList&) = delete;
    ~RegionList()
    {
        for (Region* region : regions)
            delete region;
    }
    std::vector<Region*> regions;
};

// A test's own folder with files written into it.
struct FileFolder
{
    QString path(const QString& name) const { return folder.filePath(name); }
    QString write(const QString& name, const std::string& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        FixtureWriter::keep(path(name));
        return path(name);
    }
    std::string read(const QString& fullPath) const
    {
        QFile file(fullPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    QTemporaryDir folder;
};

// A region of these points and faces, as a reader would leave it.
inline Region* makeTestRegion(const std::vector<Point>& points, const std::vector<Face>& faces, bool cloud = false)
{
    auto* region = new Region;
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->points->SetDataTypeToFloat();
    for (const Point& p : points)
        region->points->InsertNextPoint(p[0], p[1], p[2]);
    if (!cloud) {
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        for (const Face& face : faces) {
            std::vector<vtkIdType> ids(face.begin(), face.end());
            region->polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        }
    }
    return region;
}

// The unit cube moved off the origin, corner i at (x, y, z) with i = x + 2y + 4z.
inline std::vector<Point> cubeCorners()
{
    std::vector<Point> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({1.5f + float(i & 1), -2.25f + float((i >> 1) & 1), 0.5f + float((i >> 2) & 1)});
    return corners;
}

// The six sides, each turning counter-clockwise seen from outside, as files hold them.
inline std::vector<Face> cubeQuads()
{
    return {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
}

inline std::vector<Face> cubeTriangles()
{
    std::vector<Face> triangles;
    for (const Face& q : cubeQuads()) {
        triangles.push_back({q[0], q[1], q[2]});
        triangles.push_back({q[0], q[2], q[3]});
    }
    return triangles;
}

inline std::vector<Point> regionPoints(const Region* region)
{
    std::vector<Point> points;
    for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); ++i) {
        double p[3];
        region->points->GetPoint(i, p);
        points.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return points;
}

inline std::vector<Face> regionFaces(const Region* region)
{
    std::vector<Face> faces;
    for (vtkIdType c = 0; region->polys && c < region->polys->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        region->polys->GetCellAtId(c, n, ids);
        faces.emplace_back(ids, ids + n);
    }
    return faces;
}

// Each face as its corners' coordinates, turned to begin at its least corner: equal for
// faces of the same corners and orientation whatever the point numbering.
inline std::multiset<std::vector<Point>> facesByCoordinates(const Region* region)
{
    const std::vector<Point> points = regionPoints(region);
    std::multiset<std::vector<Point>> result;
    for (const Face& face : regionFaces(region)) {
        std::vector<Point> corners;
        for (int id : face)
            corners.push_back(points[static_cast<size_t>(id)]);
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        result.insert(corners);
    }
    return result;
}

// True when every face's right-hand normal points into the closed surface around the
// points' centre: the regions' own turn for a surface whose file faces turn outwards.
inline bool facesTurnInwards(const Region* region)
{
    const std::vector<Point> points = regionPoints(region);
    double centre[3] = {0, 0, 0};
    for (const Point& p : points)
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / double(points.size());
    for (const Face& face : regionFaces(region)) {
        double normal[3] = {0, 0, 0}, middle[3] = {0, 0, 0};
        for (size_t j = 0; j < face.size(); ++j) {
            const Point& a = points[static_cast<size_t>(face[j])];
            const Point& b = points[static_cast<size_t>(face[(j + 1) % face.size()])];
            normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
            for (int k = 0; k < 3; ++k)
                middle[k] += a[k] / double(face.size());
        }
        double outward = 0;
        for (int k = 0; k < 3; ++k)
            outward += normal[k] * (middle[k] - centre[k]);
        if (outward >= 0)
            return false;
    }
    return true;
}

// A triangle soup of distinct corners: triangle t has the corners 3t, 3t + 1 and 3t + 2, each at
// a place of its own, so merging must keep every corner apart.
inline Point soupCorner(size_t v)
{
    return {float(v % 1024) * 0.5f, float(v / 1024) * 0.25f, float((v * 7) % 13)};
}

// The number of faces whose corners, in the region's turn, are not at the coordinates given
// for them; also fails when the face counts differ.
inline size_t facesOffTheirPoints(const Region* region, const std::vector<std::vector<Point>>& expected)
{
    const std::vector<Point> points = regionPoints(region);
    const std::vector<Face> faces = regionFaces(region);
    EXPECT_EQ(faces.size(), expected.size());
    size_t wrong = 0;
    for (size_t f = 0; f < std::min(faces.size(), expected.size()); ++f) {
        bool same = faces[f].size() == expected[f].size();
        for (size_t k = 0; same && k < faces[f].size(); ++k)
            same = points[size_t(faces[f][k])] == expected[f][k];
        wrong += same ? 0 : 1;
    }
    return wrong;
}

// The number of distinct points among these.
inline size_t distinctPoints(const std::vector<Point>& points)
{
    return std::set<Point>(points.begin(), points.end()).size();
}

// The text with the last occurrence of what replaced.
inline std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.rfind(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// Default stream format, as the text writers use.
inline std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

template <typename T>
void appendBytes(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

// A binary STL solid of the triangles: header, count, 50-byte records with a zero normal.
inline std::string binaryStl(const std::vector<Point>& points, const std::vector<Face>& triangles,
                             const std::string& header = std::string())
{
    std::string bytes = header;
    bytes.resize(80, '\0');
    appendBytes(bytes, static_cast<uint32_t>(triangles.size()));
    for (const Face& t : triangles) {
        for (int k = 0; k < 3; ++k)
            appendBytes(bytes, 0.0f);
        for (int id : t)
            for (float c : points[static_cast<size_t>(id)])
                appendBytes(bytes, c);
        appendBytes(bytes, static_cast<uint16_t>(0));
    }
    return bytes;
}

// An ASCII STL solid of the triangles; the second line may be a colour line.
inline std::string asciiStl(const std::vector<Point>& points, const std::vector<Face>& triangles,
                            const std::string& secondLine = std::string(), const std::string& lineEnd = "\n")
{
    std::string s = "solid cube" + lineEnd;
    if (!secondLine.empty())
        s += secondLine + lineEnd;
    for (const Face& t : triangles) {
        s += "  facet normal 0 0 0" + lineEnd + "    outer loop" + lineEnd;
        for (int id : t) {
            const Point& p = points[static_cast<size_t>(id)];
            s += "      vertex " + text(p[0]) + " " + text(p[1]) + " " + text(p[2]) + lineEnd;
        }
        s += "    endloop" + lineEnd + "  endfacet" + lineEnd;
    }
    return s + "endsolid cube" + lineEnd;
}

// The messages the call gave the sink it is handed, each on a line of its own.
template <typename Call>
std::string messagesOf(Call call)
{
    ReaderSink sink;
    call(sink.report());
    std::string messages;
    for (const QString& error : sink.errors)
        messages += error.toStdString() + "\n";
    return messages;
}
