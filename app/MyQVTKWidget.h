#pragma once

#include <QVTKOpenGLNativeWidget.h>
#include <vtkSmartPointer.h>

class InteractorStyleTovaline;
class QPrinter;
class Region;
class vtkActor;
class vtkAxisHandleWidget;
class vtkPlanes;
class vtkLookupTable;
class vtkPlane;
class vtkProp;
class vtkRenderer;
class vtkScalarBarWidget;

// Running palette position of nextPaletteColor; never reset. Only the GUI thread moves it: the
// conversion's workers leave the colours to the calling thread.
extern int g_paletteIndex;

// The program's one 3-D view: three renderer layers (the scene, an overlay sharing its
// camera, and the axis triad in the lower-left corner), the palette for new regions,
// the refresh entry points, the pick routing and the camera and picture commands.
class MyQVTKWidget : public QVTKOpenGLNativeWidget
{
    Q_OBJECT
public:
    explicit MyQVTKWidget(QWidget* parent = nullptr);
    ~MyQVTKWidget() override;

    // Palette entry index mod 5 (index is never negative).
    static const float* paletteColor(int index);
    // The palette entry at g_paletteIndex; advances it.
    static const float* nextPaletteColor();
    // Gives every uncoloured polygonal region the palette entry of its position in its group or list.
    void colorNewRegions();
    void refreshAfterImport();
    void refreshVolumes();
    void setLatticePickable(bool on);
    void showControlPoints(Region* region, bool show);
    // Back to orbit with the orbit action checked and every other mode action unchecked.
    void setOrbitMode();

    void areaPicked(vtkPlanes* frustum);
    void actorPicked(vtkProp* actor, double x, double y, double z);
    void assemblyPicked(vtkProp* assembly, double x, double y, double z);
    void syncAxisTriadCamera();

    void flyCameraTo(const double position[3], const double focalPoint[3], const double viewUp[3]);
    void setOrthographic();
    void setPerspective();
    void printView(QPrinter* printer, bool toPdf);
    void measureFrameRate();
    // Makes the view's cutting-plane widget at the middle of what is shown, its plane across the
    // given axis (0 x, 1 y, 2 z), and enabled; the plane starts at the widget's origin along that axis.
    void placeCuttingPlaneWidget(int axis);
    // Gives the actor's mapper the clip plane and the cut plane that exist, each once however
    // often the actor is refreshed; nothing for a missing actor or mapper.
    void clipByViewPlanes(vtkActor* actor);
    // Takes the plane out of every region mapper of both documents that holds it.
    void removeClippingPlane(vtkPlane* plane);

    vtkSmartPointer<vtkRenderer> mainRenderer;
    vtkSmartPointer<vtkRenderer> overlayRenderer;
    vtkSmartPointer<vtkRenderer> axesRenderer;
    vtkSmartPointer<InteractorStyleTovaline> interactorStyle;
    bool latticePickable = false;
    vtkAxisHandleWidget* cuttingPlaneWidget = nullptr;
    vtkSmartPointer<vtkPlane> clipPlane;
    vtkSmartPointer<vtkPlane> cutPlane;
    bool flipPlaneNormal = false;
    vtkSmartPointer<vtkLookupTable> lookupTable;
    vtkSmartPointer<vtkScalarBarWidget> scalarBar;
    float planeOrigin[3] = {0.0f, 0.0f, 0.0f};
    float planeNormal[3] = {0.0f, 0.0f, 1.0f};

public slots:
    double* getSceneBoundingBox();
    void ResetCameraClippingRange();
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

protected:
    // Turns multisampling off when the context is a software rasteriser.
    void initializeGL() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildAxisTriad();
    void buildLookupTable();
    void setModeOfAction(int mode);
    void syncToolActions();
    // Flies to the standard view whose position is the scene centre plus offset times the scene size.
    void flyToStandardView(const double offset[3], const double viewUp[3]);
    // Parallel scale, clipping range and triad after every camera move, then a render shown at once.
    void finishCameraStep();
};

extern MyQVTKWidget* g_mainWidget;
