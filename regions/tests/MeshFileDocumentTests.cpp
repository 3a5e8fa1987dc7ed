#include "MeshFileFixtures.h"

#include "regions/ObjFiles.h"
#include "regions/PointCloudFiles.h"
#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

namespace {

class MeshFileDocument : public MainWindowTest
{
protected:
    void TearDown() override
    {
        for (RegionGroup* group : window->polyDoc->groups)
            delete group;
        for (Region* region : window->polyDoc->regions)
            delete region;
        window->polyDoc->groups.clear();
        window->polyDoc->regions.clear();
        MainWindowTest::TearDown();
    }
    FileFolder folder;
};

TEST_F(MeshFileDocument, ReadersAppendToTheLooseRegionsAndShowTheirErrorsInTheBox)
{
    std::vector<Region*>& regions = window->polyDoc->regions;
    ASSERT_TRUE(readStlFile(folder.write("cube.stl", binaryStl(cubeCorners(), cubeTriangles()))));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->name, "1");

    const std::string binary = binaryStl(cubeCorners(), cubeTriangles());
    const QString cut = folder.write("cut.stl", binary.substr(0, binary.size() - 1));
    ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    EXPECT_FALSE(readStlFile(cut));
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.text, "Unable to read STL file " + cut +
                                 ": the file is cut short: solid 1 declares 12 facets, but only 11 are in the file.");
    EXPECT_EQ(regions.size(), 1u);

    // A file cut in its second solid: the first is added, and the box says what was left out.
    const QString partly = folder.write("partly.stl", binary + binary.substr(0, 200));
    ModalAnswerer partlyAnswerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    EXPECT_TRUE(readStlFile(partly));
    ASSERT_TRUE(partlyAnswerer.answered());
    EXPECT_EQ(partlyAnswerer.text, "The STL file " + partly +
                                       " was read up to solid 2; that solid and what follows it were left out: the "
                                       "file is cut short: solid 2 declares 12 facets, but only 2 are in the file.");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[1]->name, "2");
    EXPECT_EQ(regions[1]->polys->GetNumberOfCells(), 12);

    const QString missing = folder.path("missing.xyz");
    ModalAnswerer xyzAnswerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    EXPECT_FALSE(readXyzFile(missing));
    EXPECT_EQ(xyzAnswerer.text, "Unable to open " + missing);
    EXPECT_EQ(regions.size(), 2u);
}

TEST_F(MeshFileDocument, WritersTakeTheGroupsRegionsThenTheLooseOnes)
{
    auto* group = new RegionGroup;
    group->regions.push_back(makeTestRegion({{{1, 1, 1}}}, {}, true));
    window->polyDoc->groups.push_back(group);
    window->polyDoc->regions.push_back(makeTestRegion({{{2, 2, 2}}}, {}, true));
    window->appTitle = "Karvello 1.00 - wing.stl";

    const QString obj = folder.path("all.obj");
    ASSERT_TRUE(writeObjFile(obj));
    EXPECT_EQ(folder.read(obj), "# OBJ Exported from Karvello 1.00 - wing.stl\n#\n"
                                "v 1.0000000 1.0000000 1.0000000\nv 2.0000000 2.0000000 2.0000000\n");
    ASSERT_TRUE(writeTovalinePcFile(folder.path("all")));
    EXPECT_EQ(folder.read(folder.path("all.pc")), "NODES 2\n1\t1\t1\n2\t2\t2\n");
}

} // namespace
