/*
 * Runs the KarvelloCMD program as a process of its own on a file of points, which it rewrites with
 * its result, and checks its exit status and that file. Sphere clouds are turned into text, run
 * through the program and parsed back. The results are judged by properties they must have, such
 * as a closed surface or points taken unchanged from the input, not by a stored output.
 */
#include "platform/tests/SphereCloud.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

// A good run exits with this status, so a plain 0 counts as a failure.
constexpr int success = 19;

QByteArray pointText(const std::vector<std::array<double, 3>>& points)
{
    // 17 significant digits bring every double back exactly, which lets the tests look up result
    // points by equality.
    QByteArray text;
    for (const auto& p : points)
        text += QByteArray::number(p[0], 'g', 17) + ' ' + QByteArray::number(p[1], 'g', 17) + ' ' +
                QByteArray::number(p[2], 'g', 17) + "\r\n";
    return text;
}

// Runs the companion on a file holding the text; its exit status and the file's content afterwards.
struct CompanionRun
{
    // Stays -1 for a crash, which sets it apart from a failure the program reports itself.
    int status = -1;
    QByteArray content;
};

CompanionRun runCompanion(const QStringList& arguments, const QByteArray& text, const QString& fileName)
{
    QFile file(fileName);
    // Opening for writing empties the file, so nothing of an earlier run is left in it. The checks
    // here are EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out what is still buffered before the companion reads the file.
    file.close();
    QProcess companion;
    companion.start(QStringLiteral(KARVELLO_CMD_DIR "KarvelloCMD"), arguments);
    EXPECT_TRUE(companion.waitForFinished(20000));
    CompanionRun run;
    run.status = companion.exitStatus() == QProcess::NormalExit ? companion.exitCode() : -1;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    run.content = file.readAll();
    return run;
}

std::vector<QList<QByteArray>> resultLines(const QByteArray& content)
{
    std::vector<QList<QByteArray>> lines;
    // simplified() drops the carriage return and joins runs of blanks, so split gives no empty
    // fields.
    for (const QByteArray& line : content.split('\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.simplified().split(' '));
    return lines;
}

std::vector<std::array<double, 3>> resultPoints(const QByteArray& content)
{
    std::vector<std::array<double, 3>> points;
    for (const auto& fields : resultLines(content)) {
        // A line without three fields fails the test but is skipped, so that no field past its end
        // is read.
        EXPECT_EQ(fields.size(), 3);
        if (fields.size() == 3)
            points.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()});
    }
    return points;
}

class KarvelloCMDTest : public ::testing::Test
{
protected:
    CompanionRun run(const QString& mode, const QByteArray& text)
    {
        return runCompanion({mode, fileName}, text, fileName);
    }

    QTemporaryDir folder;
    // Built from folder, which must therefore be declared first.
    const QString fileName = folder.filePath("cloud.tmp");
};

TEST_F(KarvelloCMDTest, DelaunayTrianglesIndexTheInputPointsAndCloseTheSphere)
{
    const SphereCloud sphere(800, 3.0, {5.0, 0.0, -1.0});
    const CompanionRun result = run("-d", pointText(sphere.points));
    ASSERT_EQ(result.status, success);
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& fields : resultLines(result.content)) {
        ASSERT_EQ(fields.size(), 3);
        vtkIdType ids[3];
        for (int k = 0; k < 3; ++k) {
            bool ok = false;
            ids[k] = fields[k].toLongLong(&ok);
            // The ids index the sphere's points below, so one out of range must end the test here.
            ASSERT_TRUE(ok && ids[k] >= 0 && ids[k] < vtkIdType(sphere.points.size())) << fields[k].data();
        }
        triangles->InsertNextCell(3, ids);
    }
    // Over the input numbering the triangles join near neighbours into one closed sheet.
    const SurfaceShape shape = surfaceShape(sphere.vtk(), triangles);
    EXPECT_TRUE(shape.closed);
    // A closed triangulated sphere that uses all its n points has 2n - 4 triangles: 1596 for 800
    // points.
    EXPECT_EQ(shape.triangles, 2 * vtkIdType(sphere.points.size()) - 4);
    // Below 1.5 for the radius of 3, which rules out triangles that cut across the sphere.
    EXPECT_LT(shape.longestEdge, 0.5 * sphere.radius);
}

TEST_F(KarvelloCMDTest, OutlierRemovalDropsPlantedOutliersAndKeepsTheRestExactly)
{
    const SphereCloud sphere(600, 1.0, {0.1, 0.2, 0.3});
    std::vector<std::array<double, 3>> points = sphere.points;
    // These lie about 2.4 to 3.8 from the centre of a sphere of radius 1.
    const std::vector<std::array<double, 3>> outliers = {
        {3.1, 0.2, 0.3}, {0.1, -2.9, 0.3}, {0.1, 0.2, 2.7}, {-2.0, -2.0, -2.0}, {2.2, 2.4, -1.9}};
    // Two go in among the sphere's points and three at the end, so that finding them cannot depend
    // on their place.
    points.insert(points.begin() + 100, outliers.begin(), outliers.begin() + 2);
    points.insert(points.end(), outliers.begin() + 2, outliers.end());
    const CompanionRun result = run("-r", pointText(points));
    ASSERT_EQ(result.status, success);
    const auto kept = resultPoints(result.content);
    // Holds the sphere's points without the outliers, so an outlier that was kept fails the lookup
    // below.
    const std::set<std::array<double, 3>> input(sphere.points.begin(), sphere.points.end());
    // Up to a twentieth of the good points may go too: at least 570 of 600 must stay.
    EXPECT_GE(kept.size(), sphere.points.size() * 95 / 100);
    for (const auto& p : kept)
        EXPECT_TRUE(input.count(p)) << p[0] << " " << p[1] << " " << p[2];
}

TEST_F(KarvelloCMDTest, SimplificationKeepsFewerOfTheInputPointsSpreadOverTheCloud)
{
    const SphereCloud sphere(1000, 2.0, {0.0, 0.0, 0.0});
    const CompanionRun result = run("-s", pointText(sphere.points));
    ASSERT_EQ(result.status, success);
    const auto kept = resultPoints(result.content);
    // Of 1000 points, between 101 and 499 may stay.
    EXPECT_LT(kept.size(), sphere.points.size() / 2);
    EXPECT_GT(kept.size(), sphere.points.size() / 10);
    const std::set<std::array<double, 3>> input(sphere.points.begin(), sphere.points.end());
    double lowest = 0.0, highest = 0.0;
    for (const auto& p : kept) {
        EXPECT_TRUE(input.count(p));
        lowest = std::min(lowest, p[2]);
        highest = std::max(highest, p[2]);
    }
    // With a radius of 2 about the origin, points beyond 1.5 both ways show that neither end of
    // the sphere was lost.
    EXPECT_LT(lowest, -1.5);
    EXPECT_GT(highest, 1.5);
}

// Every failure exits with a status other than success and leaves the file's content alone.
TEST_F(KarvelloCMDTest, BadRunsFailAndLeaveTheFile)
{
    const QByteArray cloud = pointText(SphereCloud(50, 1.0, {0.0, 0.0, 0.0}).points);
    struct Case
    {
        const char* what;
        QStringList arguments;
        QByteArray text;
    };
    const std::vector<Case> cases = {
        {"unknown switch", {"-x", fileName}, cloud},
        {"no file name", {"-d"}, cloud},
        {"line that is no point", {"-r", fileName}, cloud + "1.0 2.0\r\n"},
        {"words for numbers", {"-s", fileName}, "a b c\r\n" + cloud},
        {"too few points to triangulate", {"-d", fileName}, "0 0 0\r\n1 0 0\r\n0 1 0\r\n"},
    };
    for (const Case& c : cases) {
        const CompanionRun result = runCompanion(c.arguments, c.text, fileName);
        EXPECT_NE(result.status, success) << c.what;
        // A crash would give -1: the program must end by itself even on bad input.
        EXPECT_GE(result.status, 0) << c.what;
        EXPECT_EQ(result.content, c.text) << c.what;
    }
    // Started directly, since runCompanion would first create the file that has to be missing.
    QProcess companion;
    companion.start(QStringLiteral(KARVELLO_CMD_DIR "KarvelloCMD"), {"-r", folder.filePath("missing.tmp")});
    ASSERT_TRUE(companion.waitForFinished(20000));
    EXPECT_NE(companion.exitCode(), success);
}

} // namespace
