/*
 * Moves the camera of the 3-D view and turns what it shows into pictures, prints and a frame rate.
 * The standard views differ only in an offset and an up vector: flyToStandardView scales the
 * offset to the scene, and flyCameraTo animates the way there, drawing its frames through
 * finishCameraStep. These commands act on the active camera of mainRenderer, so a flight starts
 * from wherever the previous command left it. Printing lends that camera to an off-screen renderer
 * and puts its parallel scale back afterwards.
 */
#include "app/MyQVTKWidget.h"

#include "app/MyApplication.h"
#include "regions/FileReplacement.h"
#include "regions/Region.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkErrorCode.h>
#include <vtkImageWriter.h>
#include <vtkJPEGWriter.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTIFFWriter.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <cmath>

namespace {

// Unit quaternions as (w, x, y, z).
struct Quaternion {
    double w, x, y, z;
};

// The product turns by b first and then by a; flyCameraTo depends on this order when it joins two
// turns.
Quaternion multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion aboutAxis(const double axis[3], double halfAngle)
{
    const double s = std::sin(halfAngle);
    return {std::cos(halfAngle), axis[0] * s, axis[1] * s, axis[2] * s};
}

// Computes q v q*, with v as a quaternion whose w is 0. For a quarter turn about z, q = (0.7071,
// 0, 0, 0.7071) takes (1, 0, 0) to (0, 1, 0).
void rotate(const Quaternion& q, const double v[3], double out[3])
{
    const Quaternion p = multiply(multiply(q, {0, v[0], v[1], v[2]}), {q.w, -q.x, -q.y, -q.z});
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The rotation axis a × b normalised, or the fallback when the cross product is too short.
void rotationAxis(const double a[3], const double b[3], const double fallback[3], double axis[3])
{
    vtkMath::Cross(a, b, axis);
    // The cross product vanishes for equal and for opposite vectors. Opposite ones leave the axis
    // of the half turn open, so the fallback settles it: flying from the front to the back view
    // turns about the up vector.
    if (vtkMath::Norm(axis) < 1e-7)
        std::copy(fallback, fallback + 3, axis);
    vtkMath::Normalize(axis);
}

// A private actor on the region's input, for a render window of its own: graphics
// resources of one OpenGL context are not valid in another.
vtkSmartPointer<vtkActor> printableCopy(vtkActor* original)
{
    vtkMapper* originalMapper = original->GetMapper();
    vtkSmartPointer<vtkMapper> mapper;
    // NewInstance returns a mapper of the same concrete class with one reference held for the
    // caller. TakeReference adopts that reference; a plain assignment would add a second one and
    // leak the mapper.
    mapper.TakeReference(originalMapper->NewInstance());
    mapper->ShallowCopy(originalMapper);
    if (originalMapper->GetNumberOfInputConnections(0) > 0)
        mapper->SetInputConnection(originalMapper->GetInputConnection(0, 0));
    else
        mapper->SetInputDataObject(originalMapper->GetInputDataObject(0, 0));
    auto copy = vtkSmartPointer<vtkActor>::New();
    copy->SetMapper(mapper);
    // Property and matrix are shared with the original, so changing them through the copy would
    // alter the view on screen.
    copy->SetProperty(original->GetProperty());
    copy->SetUserMatrix(original->GetUserMatrix());
    return copy;
}

} // namespace

void MyQVTKWidget::finishCameraStep()
{
    vtkCamera* camera = mainRenderer->GetActiveCamera();
    // In parallel projection the distance does not affect the apparent size, so the scale follows
    // it and a flight zooms there too. A distance of 10 gives 2.6.
    camera->SetParallelScale(0.26 * camera->GetDistance());
    ResetCameraClippingRange();
    renderWindow()->Render();
    // The flight runs without returning to the event loop: put each frame on screen now.
    repaint();
}

// The offset is counted in lengths of the scene's longest side, from the scene's centre. For a 2 x
// 4 x 1 scene centred on the origin, the front view's (0, 0, 3) puts the camera at (0, 0, 12).
void MyQVTKWidget::flyToStandardView(const double offset[3], const double viewUp[3])
{
    double bounds[6];
    const double* scene = getSceneBoundingBox();
    std::copy(scene, scene + 6, bounds);
    // An empty scene reports inverted bounds, whose negative size would put the camera behind.
    if (bounds[1] < bounds[0])
        for (int axis = 0; axis < 3; ++axis) {
            bounds[2 * axis] = -0.5;
            bounds[2 * axis + 1] = 0.5;
        }
    const double size = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    double focal[3], position[3];
    for (int axis = 0; axis < 3; ++axis) {
        focal[axis] = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
        position[axis] = focal[axis] + offset[axis] * size;
    }
    flyCameraTo(position, focal, viewUp);
}

void MyQVTKWidget::onFrontView()
{
    const double offset[3] = {0, 0, 3}, up[3] = {0, 1, 0};
    flyToStandardView(offset, up);
}

void MyQVTKWidget::onBackView()
{
    const double offset[3] = {0, 0, -3}, up[3] = {0, 1, 0};
    flyToStandardView(offset, up);
}

void MyQVTKWidget::onLeftView()
{
    const double offset[3] = {-3, 0, 0}, up[3] = {0, 1, 0};
    flyToStandardView(offset, up);
}

void MyQVTKWidget::onRightView()
{
    const double offset[3] = {3, 0, 0}, up[3] = {0, 1, 0};
    flyToStandardView(offset, up);
}

void MyQVTKWidget::onTopView()
{
    // The view runs along the y axis, so y cannot be the up vector; -z takes its place here and +z
    // in the bottom view.
    const double offset[3] = {0, 3, 0}, up[3] = {0, 0, -1};
    flyToStandardView(offset, up);
}

void MyQVTKWidget::onBottomView()
{
    const double offset[3] = {0, -3, 0}, up[3] = {0, 0, 1};
    flyToStandardView(offset, up);
}

// Returns only once the camera has arrived, after about half a second. The turns of the up vector
// and of the direction are merged into one rotation, and each frame applies a growing part of it.
// viewUp must have length 1, because its dot product goes straight into acos.
void MyQVTKWidget::flyCameraTo(const double position[3], const double focalPoint[3], const double viewUp[3])
{
    vtkCamera* camera = mainRenderer->GetActiveCamera();
    double p0[3], f0[3], u0[3], d0v[3], d1v[3];
    camera->GetPosition(p0);
    camera->GetFocalPoint(f0);
    camera->GetViewUp(u0);
    vtkMath::Subtract(f0, p0, d0v);
    vtkMath::Subtract(focalPoint, position, d1v);
    const double d0 = vtkMath::Norm(d0v);
    const double d1 = vtkMath::Norm(d1v);
    if (d1 < 1e-7)
        return;

    double e1[3], e0[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = d1v[i] / d1;
        e0[i] = d0 < 1e-7 ? e1[i] : d0v[i] / d0;
    }

    // First turn the view up onto the new one, then the turned direction onto the new direction.
    Quaternion q = {1, 0, 0, 0};
    bool turned = false;
    double e0Turned[3] = {e0[0], e0[1], e0[2]};
    const double upAngle = std::acos(vtkMath::Dot(u0, viewUp));
    if (std::abs(upAngle) > 1e-7) {
        double axis[3];
        rotationAxis(u0, viewUp, e0, axis);
        // From front to top the up vector goes from (0, 1, 0) to (0, 0, -1), a quarter turn about
        // (-1, 0, 0). That also takes the direction (0, 0, -1) to (0, -1, 0), so the second turn
        // is not needed.
        q = aboutAxis(axis, upAngle / 2);
        rotate(q, e0, e0Turned);
        turned = true;
    }
    const double directionAngle = std::acos(vtkMath::Dot(e0Turned, e1));
    if (std::abs(directionAngle) > 1e-7) {
        double axis[3];
        rotationAxis(e0Turned, e1, viewUp, axis);
        // The new turn stands on the left because it follows the one already in q. If both
        // directions are perpendicular to viewUp, its axis is parallel to viewUp and the up vector
        // reached above stays put.
        q = multiply(aboutAxis(axis, directionAngle / 2), q);
        turned = true;
    }
    double axis[3] = {q.x, q.y, q.z};
    // Rounding can push w slightly past 1, where acos would return NaN.
    const double halfAngle = std::acos(std::min(1.0, std::max(-1.0, q.w)));
    if (!turned || vtkMath::Norm(axis) < 1e-12)
        axis[0] = axis[1] = axis[2] = 0;
    else
        vtkMath::Normalize(axis);

    QElapsedTimer clock;
    clock.start();
    // Progress follows the clock, not a frame count: 100 ms gives k = 0.2, and a slow scene gets
    // fewer frames in about the same time.
    for (double k = 0; k < 0.9999; k = clock.nsecsElapsed() / 5e8) {
        Quaternion partial = aboutAxis(axis, k * halfAngle);
        const double norm = std::sqrt(partial.w * partial.w + partial.x * partial.x + partial.y * partial.y
                                      + partial.z * partial.z);
        partial = {partial.w / norm, partial.x / norm, partial.y / norm, partial.z / norm};
        double focal[3], direction[3], up[3], eye[3];
        // Distance and direction are interpolated separately, so the eye swings around the focal
        // point. On a straight line from front to back it would run through it.
        const double distance = (1 - k) * d0 + k * d1;
        rotate(partial, e0, direction);
        rotate(partial, u0, up);
        for (int i = 0; i < 3; ++i) {
            focal[i] = f0[i] + k * (focalPoint[i] - f0[i]);
            eye[i] = focal[i] - distance * direction[i];
        }
        camera->SetPosition(eye);
        camera->SetFocalPoint(focal);
        camera->SetViewUp(up);
        finishCameraStep();
    }
    // The last frame of the loop has k below 0.9999, so the exact target is set here.
    camera->SetPosition(position);
    camera->SetFocalPoint(focalPoint);
    camera->SetViewUp(viewUp);
    finishCameraStep();
}

void MyQVTKWidget::onFitScreen()
{
    mainRenderer->ResetCamera(getSceneBoundingBox());
    ResetCameraClippingRange();
    renderWindow()->Render();
}

void MyQVTKWidget::setOrthographic()
{
    mainRenderer->GetActiveCamera()->ParallelProjectionOn();
    renderWindow()->Render();
}

void MyQVTKWidget::setPerspective()
{
    mainRenderer->GetActiveCamera()->ParallelProjectionOff();
    renderWindow()->Render();
}

void MyQVTKWidget::onSnapshot()
{
    const QString name = QFileDialog::getSaveFileName(parentWidget(), "Save File", g_mainWindow->lastFolder,
                                                      "Images (*.png *.tif *.jpg)");
    if (name.size() <= 1)
        return;

    vtkSmartPointer<vtkImageWriter> writer;
    // The suffix picks the writer and is matched case-sensitively. A name with another ending is
    // turned down before a picture is grabbed or a file created.
    if (name.endsWith(".tif") || name.endsWith(".tiff")) {
        writer = vtkSmartPointer<vtkTIFFWriter>::New();
    } else if (name.endsWith(".png")) {
        writer = vtkSmartPointer<vtkPNGWriter>::New();
    } else if (name.endsWith(".jpg")) {
        auto jpeg = vtkSmartPointer<vtkJPEGWriter>::New();
        jpeg->SetQuality(95);
        jpeg->ProgressiveOn();
        writer = jpeg;
    } else {
        g_mainWindow->errorBox("unknown file format for " + name);
        return;
    }

    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(renderWindow());
    grab->SetInputBufferTypeToRGB();
    grab->ReadFrontBufferOn();
    grab->Update();
    writer->SetInputConnection(grab->GetOutputPort());
    FileReplacement file(name);
    if (!file.create()) {
        g_mainWindow->errorBox(unableToWrite(name));
        return;
    }
    writer->SetFileName(file.writtenName().constData());
    renderWindow()->Render();
    writer->Write();
    // After a writer error the || skips commit(), so only a picture written without error is
    // committed.
    if (writer->GetErrorCode() != vtkErrorCode::NoError || !file.commit())
        g_mainWindow->errorBox(unableToWrite(name));
}

void MyQVTKWidget::printView(QPrinter* printer, bool toPdf)
{
    if (toPdf) {
        QString name = QFileDialog::getSaveFileName(this, "Save as Acrobat document", g_mainWindow->lastFolder,
                                                    "PDF Files (*.pdf)");
        if (name.isEmpty())
            return;
        if (name.right(4).toUpper() != ".PDF")
            name += ".pdf";
        printer->setOutputFileName(name);
        const int slash = name.lastIndexOf('/');
        if (slash > 0)
            g_mainWindow->lastFolder = name.left(slash);
    }

    // Opening the painter starts the print job, so the output name has to be set before it.
    QPainter painter(printer);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(9);
    painter.setFont(font);
    const QRect target = painter.viewport();

    // Printed from a large white off-screen picture of the regions the view shows.
    const int width = 3100;
    const int height = 2350;
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    window->SetOffScreenRendering(1);
    window->SetSize(width, height);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetBackground(1, 1, 1);
    vtkCamera* camera = mainRenderer->GetActiveCamera();
    renderer->SetActiveCamera(camera);
    const double parallelScale = camera->GetParallelScale();
    // Faces and edges are both printed; an actor counts only if it and its region are visible.
    for (Region* region : g_mainWindow->getRegionList())
        for (vtkActor* actor : {region->actor.GetPointer(), region->edgeActor.GetPointer()})
            if (actor && actor->GetVisibility() && region->visible)
                renderer->AddActor(printableCopy(actor));
    window->AddRenderer(renderer);
    window->Render();
    camera->SetParallelScale(float(parallelScale));

    auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
    window->GetPixelData(0, 0, width - 1, height - 1, 1, pixels);
    window->RemoveRenderer(renderer);

    // Rows come bottom first; the margins along the top and right are blanked.
    QImage image(width, height, QImage::Format_RGB888);
    const unsigned char* data = pixels->GetPointer(0);
    // Image row 0 is the top one and is read from pixel row 2349, the last. Going through scanLine
    // also respects any padding QImage gives its rows.
    for (int y = 0; y < height; ++y)
        std::copy(data + std::size_t(height - 1 - y) * width * 3, data + std::size_t(height - y) * width * 3,
                  image.scanLine(y));
    QPainter blank(&image);
    blank.fillRect(0, 0, width, 38, Qt::white);
    blank.fillRect(width - 16, 0, 16, height, Qt::white);
    blank.end();

    painter.drawImage(target, image);
    painter.end();
}

void MyQVTKWidget::measureFrameRate()
{
    vtkCamera* camera = mainRenderer->GetActiveCamera();
    double saved[3];
    camera->GetPosition(saved);
    QElapsedTimer clock;
    clock.start();
    double sum = 0;
    int frames = 0;
    while (sum < 360) {
        // Adds only the angle still owed at 360 degrees per second: at 0.1 s that is 36 degrees,
        // and at 0.25 s it is 90 - 36 = 54.
        const double angle = clock.nsecsElapsed() / 1e9 * 360 - sum;
        sum += angle;
        // Azimuth moves only the camera's position, so putting that back ends the spin without
        // rounding left over from the steps.
        if (sum >= 360)
            camera->SetPosition(saved);
        else
            camera->Azimuth(angle);
        mainRenderer->ResetCameraClippingRange();
        renderWindow()->Render();
        repaint();
        ++frames;
    }
    const float fps = float(frames / (clock.nsecsElapsed() / 1e9));
    QMessageBox::information(parentWidget(), "Frame Rate", QString::asprintf("%f Frames per second", fps),
                             QMessageBox::Ok);
}
