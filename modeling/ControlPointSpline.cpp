#include "modeling/ControlPointSpline.h"

#include "app/MyQVTKWidget.h"
#include "regions/ActorHelpers.h"

#include <GeomAPI_PointsToBSpline.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

ControlPointSpline::ControlPointSpline() = default;

ControlPointSpline::~ControlPointSpline()
{
    removeActors();
}

void ControlPointSpline::fitCurve()
{
    curve.Nullify();
    const int n = static_cast<int>(points.size());
    if (n < 2)
        return;
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; ++i)
        poles.SetValue(i + 1, gp_Pnt(points[i][0], points[i][1], points[i][2]));
    try {
        GeomAPI_PointsToBSpline fit(poles, 3, 8, GeomAbs_C2, 0.001);
        if (fit.IsDone())
            curve = fit.Curve();
    } catch (const Standard_Failure&) {
        curve.Nullify();
    }
}

void ControlPointSpline::removeActors()
{
    vtkRenderer* overlay = g_mainWidget ? g_mainWidget->overlayRenderer.Get() : nullptr;
    if (overlay) {
        if (curveActor)
            overlay->RemoveActor(curveActor);
        if (pointsAssembly)
            overlay->RemoveActor(pointsAssembly);
    }
    curveActor = nullptr;
    pointsAssembly = nullptr;
}

void ControlPointSpline::updateActors()
{
    removeActors();
    vtkRenderer* overlay = g_mainWidget ? g_mainWidget->overlayRenderer.Get() : nullptr;
    if (!overlay)
        return;
    if (!curve.IsNull()) {
        const int samples = 10 * static_cast<int>(points.size());
        std::vector<double> xyz;
        const double first = curve->FirstParameter();
        const double last = curve->LastParameter();
        for (int i = 0; i <= samples; ++i) {
            const gp_Pnt p = curve->Value(first + (last - first) * i / samples);
            xyz.insert(xyz.end(), {p.X(), p.Y(), p.Z()});
        }
        curveActor = createPolylineActor(samples + 1, xyz.data());
        curveActor->GetProperty()->SetColor(1.0, 1.0, 0.0);
        overlay->AddActor(curveActor);
    }
    pointsAssembly = vtkSmartPointer<vtkAssembly>::New();
    for (size_t i = 0; i < points.size(); ++i) {
        vtkNew<vtkSphereSource> sphere;
        sphere->SetCenter(points[i].data());
        sphere->SetRadius(0.05);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        vtkNew<vtkActor> marker;
        marker->SetMapper(mapper);
        if (static_cast<int>(i) == selectedIndex)
            marker->GetProperty()->SetColor(1.0, 0.0, 0.0);
        pointsAssembly->AddPart(marker);
    }
    overlay->AddActor(pointsAssembly);
}
