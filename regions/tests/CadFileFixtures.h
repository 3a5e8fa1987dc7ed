#pragma once

#include "support/FixtureWriter.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <QFile>
#include <QString>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>

// The CAD files of the tests, as OpenCASCADE's exchange writers make them: STEP with one root
// per shape, IGES in millimetres with B-rep entities.
inline void writeStep(const QString& path, std::initializer_list<TopoDS_Shape> roots)
{
    STEPControl_Writer writer;
    for (const TopoDS_Shape& root : roots)
        ASSERT_EQ(writer.Transfer(root, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(writer.Write(QFile::encodeName(path).constData()), IFSelect_RetDone);
    FixtureWriter::keep(path);
}

inline void writeIges(const QString& path, const TopoDS_Shape& shape)
{
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 1);
    writer.AddShape(shape);
    writer.ComputeModel();
    ASSERT_TRUE(writer.Write(QFile::encodeName(path).constData()));
    FixtureWriter::keep(path);
}

// The shape as its BREP file gives it with the first number of its first 2-D line made "nan":
// the healing of its faces searches on for good.
inline TopoDS_Shape withANanCurve(const TopoDS_Shape& shape)
{
    std::ostringstream out;
    BRepTools::Write(shape, out);
    std::string brep = out.str();
    const size_t at = brep.find("1 0 ", brep.find("Curve2ds"));
    EXPECT_NE(at, std::string::npos);
    brep.replace(at, 4, "1 nan ");
    std::istringstream in(brep);
    TopoDS_Shape spoilt;
    BRep_Builder builder;
    BRepTools::Read(spoilt, in, builder);
    EXPECT_FALSE(spoilt.IsNull());
    return spoilt;
}
