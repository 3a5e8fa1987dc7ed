#pragma once

#include <vtk3DWidget.h>
#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

class vtkMatrix4x4;
class vtkPoints;
class vtkProp;
class vtkUnstructuredGrid;

// One handle of the cutting-plane widget: an arrow that slides the widget along its
// axis, or a curved arrow that turns it about the axis.
struct AxisHandle
{
    enum Type { Translate = 1, Rotate = 2 };

    int type = Translate;
    // In the widget's own frame; also the handle's position from the widget origin.
    float axis[3] = {0.0f, 0.0f, 0.0f};
    vtkSmartPointer<vtkActor> shaft;
    vtkSmartPointer<vtkActor> head;
};

// The cutting-plane widget: handles in the overlay renderer and a square outline in
// the main renderer, moved together. The axes actor's matrix is the widget's
// transform, from which the view computes the cutting plane.
class vtkAxisHandleWidget : public vtk3DWidget
{
public:
    static vtkAxisHandleWidget* New();
    vtkTypeMacro(vtkAxisHandleWidget, vtk3DWidget);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    void SetEnabled(int enabling) override;
    void PlaceWidget(double bounds[6]) override;
    using vtk3DWidget::PlaceWidget;

    // Call before enabling.
    void AddTranslateHandle(float x, float y, float z);
    void AddRotateHandle(float x, float y, float z);
    // The square of half-size 3 about the widget origin, normal to one of the unit
    // axes (the last non-zero component decides). Call after the origin is set and
    // before enabling; an all-zero axis makes no outline.
    void CreatePlaneOutline(float nx, float ny, float nz);

    void Translate(double dx, double dy, double dz);
    // Degrees about the widget's own X, Y and Z, in that order.
    void Rotate(double ax, double ay, double az);
    void ResetTransforms();
    void MoveOriginTo(double x, double y, double z);
    // Keeps the handles at one size on screen.
    void ScaleToCamera();
    // Turns the plane normal onto the given direction (one-degree search).
    void OrientToNormal(double nx, double ny, double nz);
    // Turns the widget about its plane normal so its up axis follows the given direction.
    void AlignUpVector(double x, double y, double z);

    // The axes actor's matrix without its scale: the widget's position and rotation.
    vtkSmartPointer<vtkMatrix4x4> unscaledMatrix();

    // The handle whose head or shaft the overlay renderer shows at the display point.
    AxisHandle* pickHandle(int x, int y);
    AxisHandle* handleOfActor(vtkProp* actor);

    void OnMouseMove();
    void OnLeftButtonDown();
    void OnLeftButtonUp();

    int state = 0;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    vtkSmartPointer<vtkPoints> handlePoints;
    vtkSmartPointer<vtkUnstructuredGrid> handleLines;
    vtkSmartPointer<vtkActor> axesActor;
    vtkSmartPointer<vtkActor> outlineActor;
    std::vector<std::unique_ptr<AxisHandle>> handles;
    AxisHandle* currentHandle = nullptr;
    double lastPoint[3] = {0.0, 0.0, 0.0};
    double worldPoint[4] = {0.0, 0.0, 0.0, 1.0};

protected:
    vtkAxisHandleWidget();
    ~vtkAxisHandleWidget() override;

private:
    vtkAxisHandleWidget(const vtkAxisHandleWidget&) = delete;
    void operator=(const vtkAxisHandleWidget&) = delete;

    static void ProcessEvents(vtkObject* caller, unsigned long event, void* clientData, void* callData);
    // Every actor that moves with the widget.
    std::vector<vtkActor*> movingActors() const;
    void buildHandleActors(AxisHandle* handle);
    void restoreHandleColours();
    // The display point at depth 0.99 in world coordinates, through the current renderer.
    void worldAtDepth(int x, int y, double world[4]) const;
    void dragTranslate(const double w[4]);
};
