#include "MeshFileFixtures.h"

#include "regions/PointCloudFiles.h"

#include <QFileInfo>

namespace {

using Reader = bool (*)(const QString&, std::vector<Region*>&, const ReportSink&);
using Writer = bool (*)(const QString&, const std::vector<Region*>&, const ReportSink&);

const std::string mixedLines = "# scanned\r\n\r\n1 2 3\r\n4.5 -5e-1 +6 ignored\r\nx y z\n7 8\n";

TEST(PointCloudFiles, LinesThatGiveThreeNumbersGivePoints)
{
    FileFolder folder;
    const std::vector<Point> twoPoints = {{{1, 2, 3}}, {{4.5f, -0.5f, 6}}};
    const struct { const char* name; Reader read; std::string file; std::vector<Point> points; } cases[] = {
        {"scan.asc", readAscFile, mixedLines, twoPoints},
        {"scan.xyz", readXyzFile, mixedLines + "9 9 9", {{{1, 2, 3}}, {{4.5f, -0.5f, 6}}, {{9, 9, 9}}}},
        {"scan.pc", readTovalinePcFile, "title\nNODES 2\n0 0 0\n1 1 1\nNODES 3\n1 2 3\nno point\n4.5 -0.5 6\nend\n",
         twoPoints},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        list.regions = {makeTestRegion(cubeCorners(), {{0, 1, 2}})};
        ASSERT_TRUE(c.read(folder.write(c.name, c.file), list.regions, showErrorBox));
        ASSERT_EQ(list.regions.size(), 2u);
        const Region* cloud = list.regions[1];
        EXPECT_EQ(cloud->name, "scan");
        EXPECT_TRUE(cloud->isPointCloud());
        EXPECT_EQ(regionPoints(cloud), c.points);
        ASSERT_TRUE(cloud->actor);
    }
}

// As scanners and point-cloud programs export them: a header line, columns apart by commas,
// semicolons or tabs, normals, colours or intensities after the coordinates, CRLF ends.
TEST(PointCloudFiles, FilesAsScannersWriteThem)
{
    FileFolder folder;
    const std::vector<Point> points = {{{1.5f, -2, 3}}, {{0.25f, 4, -6.5f}}};
    const struct { const char* name; Reader read; std::string file; } cases[] = {
        {"commas.asc", readAscFile, "//X,Y,Z,R,G,B\r\n1.500000,-2.000000,3.000000,255,0,0\r\n0.25,4,-6.5,0,128,255\r\n"},
        {"semicolons.asc", readAscFile, "# exported\n1.5; -2; 3; 0.1\n0.25; 4; -6.5; 0.9\n"},
        {"normals.xyz", readXyzFile, "X\tY\tZ\tNx\tNy\tNz\r\n1.5\t-2\t3\t0\t0\t1\r\n0.25\t4\t-6.5\t0\t1\t0\r\n"},
        {"intensity.xyz", readXyzFile, "1.5 -2 3 0.37\n0.25 4 -6.5 0.81\n"},
        {"missed returns.xyz", readXyzFile, "1.5 -2 3\nnan nan nan\n0.25 4 -6.5\n-inf 0 1e999\n"},
        {"decimal commas.xyz", readXyzFile, "1,5 -2 3\n1.5 -2 3\n0,25 4 -6,5\n0.25 4 -6.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        const QString path = folder.write(c.name, c.file);
        EXPECT_EQ(messagesOf([&](auto report) { EXPECT_TRUE(c.read(path, list.regions, report)); }), "");
        ASSERT_EQ(list.regions.size(), 1u);
        EXPECT_EQ(regionPoints(list.regions[0]), points);
    }
}

TEST(PointCloudFiles, WritersCompleteTheExtensionAndWriteEveryRegionsPoints)
{
    FileFolder folder;
    RegionList list;
    list.regions = {makeTestRegion(cubeCorners(), cubeTriangles()),
                    makeTestRegion({{{0.125f, -1e-7f, 3e6f}}}, {}, true)};

    ASSERT_TRUE(writeAscFile(folder.path("scan"), list.regions));
    const std::string asc = folder.read(folder.path("scan.asc"));
    EXPECT_EQ(asc.substr(0, 20), "# Karvello\n# scan\n1.");
    EXPECT_NE(asc.find("\n0.1250000000000 -0.0000001000000 3000000.0000000000000\n"), std::string::npos);
    ASSERT_TRUE(writeAscFile(folder.path("scan.ASC"), list.regions));
    EXPECT_TRUE(QFileInfo::exists(folder.path("scan.ASC.asc")));

    ASSERT_TRUE(writeXyzFile(folder.path("cloud.xyz"), list.regions));
    ASSERT_TRUE(writeXyzFile(folder.path("cloud"), list.regions));
    const std::string xyz = folder.read(folder.path("cloud.xyz"));
    EXPECT_EQ(xyz.substr(0, 18), "1.5 -2.25 0.5\r\n2.5");
    EXPECT_EQ(xyz.substr(xyz.size() - 22), "\r\n0.125 -1e-07 3e+06\r\n");
    EXPECT_FALSE(QFileInfo::exists(folder.path("cloud.xyz.xyz")));

    ASSERT_TRUE(writeTovalinePcFile(folder.path("cloud"), list.regions));
    const std::string pc = folder.read(folder.path("cloud.pc"));
    EXPECT_EQ(pc.substr(0, 22), "NODES 9\n1.5\t-2.25\t0.5\n");
    EXPECT_EQ(std::count(pc.begin(), pc.end(), '\n'), 10);

    // What each writer wrote reads back to the same points.
    const struct { Reader read; QString path; } written[] = {
        {readAscFile, folder.path("scan.asc")},
        {readXyzFile, folder.path("cloud.xyz")},
        {readTovalinePcFile, folder.path("cloud.pc")},
    };
    std::vector<Point> all = cubeCorners();
    all.push_back({{0.125f, -1e-7f, 3e6f}});
    for (const auto& w : written) {
        SCOPED_TRACE(w.path.toStdString());
        RegionList again;
        ASSERT_TRUE(w.read(w.path, again.regions, showErrorBox));
        EXPECT_EQ(regionPoints(again.regions[0]), all);
    }
}

TEST(PointCloudFiles, BadFilesAreReportedAndAddNothing)
{
    FileFolder folder;
    const struct { const char* name; Reader read; std::string file; std::string message; } cases[] = {
        {"pc without a block", readTovalinePcFile, "1 2 3\n4 5 6\n", "has no NODES block"},
        {"truncated pc", readTovalinePcFile, "NODES 4\n1 2 3\n4 5 6\n7 8", "ends after 3 of the 4 lines"},
        {"pc count missing", readTovalinePcFile, "NODES many\n1 2 3\n", "gives no count"},
        {"asc without points", readAscFile, "# only a comment\n\n1 2\n", "gives no point"},
        {"xyz without points", readXyzFile, "", "gives no point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        const QString path = folder.write("bad.cloud", c.file);
        bool result = true;
        const std::string messages = messagesOf([&](auto report) { result = c.read(path, list.regions, report); });
        EXPECT_FALSE(result);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_TRUE(list.regions.empty());
    }

    const QString none = folder.path("none");
    RegionList list;
    EXPECT_EQ(messagesOf([&](auto report) { EXPECT_FALSE(readAscFile(none, list.regions, report)); }),
              "Unable to open file: " + none.toStdString() + "\n");
    EXPECT_EQ(messagesOf([&](auto report) { EXPECT_FALSE(readTovalinePcFile(none, list.regions, report)); }),
              "Unable to open file: " + none.toStdString() + "\n");
    EXPECT_EQ(messagesOf([&](auto report) { EXPECT_FALSE(readXyzFile(none, list.regions, report)); }),
              "Unable to open " + none.toStdString() + "\n");
}

TEST(PointCloudFiles, WritersReportFailures)
{
    FileFolder folder;
    RegionList list;
    list.regions = {makeTestRegion(cubeCorners(), {}, true)};
    const struct { Writer write; const char* link; } writers[] = {
        {writeAscFile, "full.asc"}, {writeXyzFile, "full.xyz"}, {writeTovalinePcFile, "full.pc"}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.link);
        const QString unopenable = folder.path(QString("no/such/") + w.link);
        EXPECT_EQ(messagesOf([&](auto report) { EXPECT_FALSE(w.write(unopenable, list.regions, report)); }),
                  "Unable to open file: " + unopenable.toStdString() + "\n");
        const QString full = folder.path(w.link);
        ASSERT_TRUE(QFile::link("/dev/full", full));
        EXPECT_EQ(messagesOf([&](auto report) { EXPECT_FALSE(w.write(full, list.regions, report)); }),
                  "Unable to write file: " + full.toStdString() + "\n");
    }
}

} // namespace
