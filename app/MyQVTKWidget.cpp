#include "app/MyQVTKWidget.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

MyQVTKWidget* g_mainWidget = nullptr;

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
