#include "app/MyQVTKWidget.h"

#include "regions/Region.h"

#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkVertexGlyphFilter.h>
#include <vtkRenderer.h>

MyQVTKWidget* g_mainWidget = nullptr;
int g_paletteIndex = 0;

MyQVTKWidget::MyQVTKWidget(QWidget* parent)
    : QVTKOpenGLNativeWidget(parent)
{
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    setRenderWindow(window);
    mainRendererHolder = vtkSmartPointer<vtkRenderer>::New();
    mainRenderer = mainRendererHolder;
    mainRenderer->GradientBackgroundOn();
    mainRenderer->SetBackground(0.1, 0.2, 0.4);
    mainRenderer->SetBackground2(0.0, 0.0, 0.0);
    window->AddRenderer(mainRenderer);
}

MyQVTKWidget::~MyQVTKWidget() = default;

void MyQVTKWidget::setOrthographic() {}
void MyQVTKWidget::setPerspective() {}
void MyQVTKWidget::printView(QPrinter*, bool) {}
void MyQVTKWidget::measureFrameRate() {}
void MyQVTKWidget::onFrontView() {}
void MyQVTKWidget::onBackView() {}
void MyQVTKWidget::onLeftView() {}
void MyQVTKWidget::onRightView() {}
void MyQVTKWidget::onTopView() {}
void MyQVTKWidget::onBottomView() {}
void MyQVTKWidget::onFitScreen() {}
void MyQVTKWidget::onZoomToArea() {}
void MyQVTKWidget::onOrbit() {}
void MyQVTKWidget::onPickFocalPnt() {}
void MyQVTKWidget::onSelectPressed() {}
void MyQVTKWidget::onAreaSelectPressed() {}
void MyQVTKWidget::onTranslatePressed() {}
void MyQVTKWidget::onScalePressed() {}
void MyQVTKWidget::onCreateCuttingPlane() {}
void MyQVTKWidget::updateCuttingPlane() {}
void MyQVTKWidget::colorNewRegions() {}
void MyQVTKWidget::onWireframe() {}
void MyQVTKWidget::onFlat() {}
void MyQVTKWidget::onSmooth() {}
void MyQVTKWidget::onTransparent() {}
void MyQVTKWidget::onSilhouette() {}
void MyQVTKWidget::onSnapshot() {}

std::array<float, 3> MyQVTKWidget::paletteColor(int index) const
{
    static const std::array<float, 3> palette[5] = {
        {0.0f, 0.537f, 0.808f}, {0.373f, 0.6f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.122f, 0.6f, 0.5f}, {0.137f, 0.5f, 0.5f}};
    return palette[index % 5];
}

std::array<float, 3> MyQVTKWidget::nextPaletteColor()
{
    return paletteColor(g_paletteIndex++);
}

void MyQVTKWidget::showControlPoints(Region* region, bool show)
{
    if (region->controlPointActor) {
        mainRenderer->RemoveActor(region->controlPointActor);
        region->controlPointActor = nullptr;
    }
    if (!show || region->shape.IsNull() || region->shape.ShapeType() != TopAbs_FACE)
        return;
    Handle(Geom_BSplineSurface) surface = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(region->shape)));
    if (surface.IsNull())
        return;
    auto poles = vtkSmartPointer<vtkPoints>::New();
    for (int i = 1; i <= surface->NbUPoles(); ++i)
        for (int j = 1; j <= surface->NbVPoles(); ++j) {
            const gp_Pnt p = surface->Pole(i, j);
            poles->InsertNextPoint(p.X(), p.Y(), p.Z());
        }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(poles);
    auto glyphs = vtkSmartPointer<vtkVertexGlyphFilter>::New();
    glyphs->SetInputData(data);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyphs->GetOutputPort());
    region->controlPointActor = vtkSmartPointer<vtkActor>::New();
    region->controlPointActor->SetMapper(mapper);
    mainRenderer->AddActor(region->controlPointActor);
}
