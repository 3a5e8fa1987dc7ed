#pragma once

#include "support/FixtureWriter.h"

#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <QFile>
#include <QString>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <gtest/gtest.h>

#include <initializer_list>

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
