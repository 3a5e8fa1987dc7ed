#pragma once

#include <vtkInteractorStyle.h>
#include <vtkSmartPointer.h>

class ControlPointSpline;
class vtkActor2D;
class vtkPoints;
class vtkRenderer;

// The 3-D view's mouse handling: trackball orbit, dolly, pan, zoom to a rectangle,
// picks, area picks, control-point drags and spline-point drags.
class InteractorStyleTovaline : public vtkInteractorStyle
{
public:
    enum Mode {
        Orbit = 0,
        ZoomToArea = 1,
        Select = 2,
        AreaSelect = 3,
        TranslatePoints = 4,
        ScalePoints = 5,
        PickFocalPoint = 6
    };

    static InteractorStyleTovaline* New();
    vtkTypeMacro(InteractorStyleTovaline, vtkInteractorStyle);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnRightButtonUp() override;
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;
    void Pan() override;
    void Dolly() override;
    // The one camera zoom of the view: the distance becomes distance / factor.
    virtual void Dolly(double factor);

    void SetMotionFactor(double factor);
    double GetMotionFactor() const { return MotionFactor; }

    Mode mode = Orbit;
    bool leftDown = false;
    bool middleDown = false;
    bool rightDown = false;
    vtkRenderer* lastRenderer = nullptr;
    ControlPointSpline* draggedSpline = nullptr;
    float prevSpherePoint[3] = {0.0f, 0.0f, 0.0f};
    float prevViewPoint[2] = {0.0f, 0.0f};
    float dragStartPoint[3] = {0.0f, 0.0f, 0.0f};
    int rubberBandStart[2] = {0, 0};
    int rubberBandEnd[2] = {0, 0};
    bool rubberBandActive = false;
    // The rectangle drawn over the scene while a rubber band is active.
    vtkSmartPointer<vtkActor2D> rubberBand;
    double MotionFactor = 10.0;

protected:
    InteractorStyleTovaline();
    ~InteractorStyleTovaline() override;

private:
    InteractorStyleTovaline(const InteractorStyleTovaline&) = delete;
    void operator=(const InteractorStyleTovaline&) = delete;

    // Normalised view coordinates of a display point in the current renderer.
    void viewPoint(int x, int y, float view[2]) const;
    void spherePoint(const float view[2], float sphere[3]) const;
    void startTrackball(int x, int y);
    void trackballRotate(int x, int y);
    void startRubberBand();
    void updateRubberBand();
    void endRubberBand();
    void drawRubberBand();
    void zoomToRubberBand();
    void areaPick();
    void pickActor(int x, int y);
    void pickFocalPoint(int x, int y);
    void startControlPointDrag(int x, int y);
    void dragControlPoints(int x, int y);
    void dragSplinePoint(int x, int y);
    // The display point at depth 0.99 in world coordinates.
    void worldAtDepth(vtkRenderer* renderer, int x, int y, double world[3]) const;
    // Picks in the main renderer: true on a hit, with what was hit.
    bool pickProps(int x, int y, vtkProp** actor, vtkProp** assembly, double position[3]) const;
    void wheelStep(double direction);

    vtkSmartPointer<vtkPoints> rubberBandPoints;
};
