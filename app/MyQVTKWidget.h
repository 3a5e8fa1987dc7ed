#pragma once

#include <QVTKOpenGLNativeWidget.h>
#include <vtkSmartPointer.h>

#include <array>

class QPrinter;
class Region;
class vtkAxisHandleWidget;
class vtkLookupTable;
class vtkPlane;
class vtkRenderer;

// The program's one 3-D view.
class MyQVTKWidget : public QVTKOpenGLNativeWidget
{
    Q_OBJECT
public:
    explicit MyQVTKWidget(QWidget* parent = nullptr);
    ~MyQVTKWidget() override;

    void setOrthographic();
    void setPerspective();
    void printView(QPrinter* printer, bool pdf);
    void measureFrameRate();
    std::array<float, 3> paletteColor(int index) const;
    std::array<float, 3> nextPaletteColor();
    void showControlPoints(Region* region, bool show);

    vtkRenderer* mainRenderer = nullptr;
    // The region dividing dialog's cut plane while its cutting-plane page is open, else null.
    vtkPlane* cutPlane = nullptr;
    vtkAxisHandleWidget* cuttingPlaneWidget = nullptr;
    float planeOrigin[3] = {0, 0, 0};
    float planeNormal[3] = {1, 0, 0};
    vtkLookupTable* lookupTable = nullptr;

    void colorNewRegions();

public slots:
    void onFrontView();
    void onBackView();
    void onLeftView();
    void onRightView();
    void onTopView();
    void onBottomView();
    void onFitScreen();
    void onZoomToArea();
    void onOrbit();
    void onPickFocalPnt();
    void onSelectPressed();
    void onAreaSelectPressed();
    void onTranslatePressed();
    void onScalePressed();
    void onCreateCuttingPlane();
    void updateCuttingPlane();
    void onWireframe();
    void onFlat();
    void onSmooth();
    void onTransparent();
    void onSilhouette();
    void onSnapshot();

private:
    vtkSmartPointer<vtkRenderer> mainRendererHolder;
};

extern MyQVTKWidget* g_mainWidget;
extern int g_paletteIndex;
