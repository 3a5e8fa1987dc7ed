/*
 * Turns the translate, rotate and scale controls, and mouse drags, into new positions for the
 * selected control points of the current volume. The per-axis slots pass a tab and an axis number
 * to three shared handlers for slider, range and typed value; slider and typed value go on to
 * moveSelected, then updateChain. Positions are computed from basePositions, not from where the
 * points stand, so successive steps of one drag replace each other instead of adding up. Rotation
 * and scaling also read centerOfCPs, which calcCenterOfCPs must have set for the present
 * selection. Typed values and updateUndo push a snapshot; slider and mouse steps do not.
 */
#include "volumes/ModifyVolumeDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "volumes/DeformVolume.h"

#include <vtkRenderWindow.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Text that is no number reads as 0.
float fieldValue(const QLineEdit* field)
{
    return field->text().toFloat();
}

QString fieldText(double value)
{
    // Six significant digits: 1234567 becomes 1.23457e+06, so a value read back from its field can
    // differ slightly from the one written.
    return QString::number(value, 'g', 6);
}

// Rotation by degrees about axis 0, 1 or 2 (right-handed, for column vectors).
void axisRotation(int axis, double degrees, double r[3][3])
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The two axes that turn, in cyclic order, which keeps the sign right for all three: about
    // axis 1 they are 2 and 0, and 90 degrees about axis 2 takes x to y.
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row][col] = row == col ? 1.0 : 0.0;
    r[i][i] = c;
    r[i][j] = -s;
    r[j][i] = s;
    r[j][j] = c;
}

// m = m * r
void multiply(double m[3][3], const double r[3][3])
{
    // The product needs its own buffer, because each row of m is still being read while its new
    // values are worked out.
    double out[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row][col] = m[row][0] * r[0][col] + m[row][1] * r[1][col] + m[row][2] * r[2][col];
    std::copy(&out[0][0], &out[0][0] + 9, &m[0][0]);
}

// The slider's position for a value within min ... max; a range of no width puts it at 0.
int sliderPosition(float value, float min, float max)
{
    if (value > max)
        return 100;
    // Testing the width here keeps the division below from dividing by zero, as for 0 in 0 ... 0.
    if (value < min || !(max > min))
        return 0;
    // The cast drops the fraction. 90 in -180 ... 180 gives 270 / 360 * 100 = 75.
    return static_cast<int>((value - min) / (max - min) * 100.0f);
}

} // namespace

void ModifyVolumeDlg::resetFields()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    // The three minima come first, then the three maxima. The array belongs to the caller and is
    // freed at the end.
    const double* bounds = volume->controlPointBounds();
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = bounds[axis + 3] - bounds[axis];
        const AxisControls& t = controls[Translate][axis];
        t.slider->setValue(50);
        // The range is a quarter of the volume's extent each way: an extent of 40 gives -10 ...
        // 10, with no offset at the slider's middle.
        t.min->setText(fieldText(-0.25 * extent));
        t.max->setText(fieldText(0.25 * extent));
        t.value->setText("0.0");
        const AxisControls& r = controls[Rotate][axis];
        r.slider->setValue(50);
        r.min->setText("-180.0");
        r.max->setText("180.0");
        r.value->setText("0.0");
        const AxisControls& s = controls[Scale][axis];
        // Position 20 stands for the neutral factor: 1 / 5 * 100 in the range 0 ... 5.
        s.slider->setValue(20);
        s.min->setText("0.0");
        s.max->setText("5.0");
        s.value->setText("1.0");
    }
    delete[] bounds;
}

void ModifyVolumeDlg::updateChain(bool resetClippingRange)
{
    updateWindowFrozenNodes();
    if (DeformVolume* volume = currentVolume())
        volume->updateDisplay();
    // Moved points may lie beyond the old near and far planes and would be cut off in the view.
    if (resetClippingRange)
        g_mainWidget->ResetCameraClippingRange();
    g_mainWidget->renderWindow()->Render();
}

void ModifyVolumeDlg::moveSelected(Tab tab, int axis, float amount, bool useSlaves)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    bool moves[3] = {false, false, false};
    moves[axis] = true;
    if (useSlaves)
        for (int b = 0; b < 3; ++b)
            moves[b] = moves[b] || controls[tab][b].slave->isChecked();

    double rotation[3][3];
    if (tab == Rotate) {
        // Builds Rx * Ry * Rz, so a point turns about z first and x last. The axis being changed
        // takes amount; the other two take the angles in their fields, so earlier turns survive
        // although the points start from base again.
        axisRotation(0, axis == 0 ? amount : fieldValue(controls[Rotate][0].value), rotation);
        for (int b = 1; b < 3; ++b) {
            double r[3][3];
            axisRotation(b, axis == b ? amount : fieldValue(controls[Rotate][b].value), r);
            multiply(rotation, r);
        }
        // Each slave axis adds a turn by the same amount, on top of its field's angle. Being
        // multiplied on the right, it acts before the turns already in the matrix.
        for (int b = 0; b < 3; ++b)
            if (b != axis && moves[b]) {
                double r[3][3];
                axisRotation(b, amount, r);
                multiply(rotation, r);
            }
    }
    const double* c = centerOfCPs;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* base = volume->basePositions + 3 * i;
        const Point3D& now = volume->controlPoints[i];
        // Starting from the present position lets axes that do not move keep an earlier
        // translation or scaling; a rotation overwrites all three coordinates.
        double p[3] = {now.x, now.y, now.z};
        if (tab == Rotate) {
            const double d[3] = {base[0] - c[0], base[1] - c[1], base[2] - c[2]};
            for (int k = 0; k < 3; ++k)
                p[k] = c[k] + rotation[k][0] * d[0] + rotation[k][1] * d[1] + rotation[k][2] * d[2];
        } else {
            for (int k = 0; k < 3; ++k)
                if (moves[k])
                    p[k] = tab == Translate ? base[k] + amount : c[k] + (base[k] - c[k]) * amount;
        }
        volume->setControlPoint(i, p[0], p[1], p[2]);
    }
}

void ModifyVolumeDlg::sliderMoved(Tab tab, int axis, int position)
{
    if (!currentVolume())
        return;
    // controls has rows for the first three tabs only, so InsertRemove must not be passed in.
    const AxisControls& c = controls[tab][axis];
    const float min = fieldValue(c.min);
    const float max = fieldValue(c.max);
    // The rotate sliders reach both ends of their range; the others stop one step short of max.
    const double steps = tab == Rotate ? 99.0 : 100.0;
    // For -10 ... 10 on the translate tab, position 75 gives -10 + 20 * 0.75 = 5.
    const float value = static_cast<float>(min + (max - min) * (position / steps));
    c.value->setText(fieldText(value));
    if (tab == Rotate && axis == 0)
        std::cerr << "xslidermoved" << std::endl;
    moveSelected(tab, axis, value, true);
    updateChain(true);
}

void ModifyVolumeDlg::rangeChanged(Tab tab, int axis)
{
    const AxisControls& c = controls[tab][axis];
    float min = fieldValue(c.min);
    float max = fieldValue(c.max);
    // Factors stay at 0 or above, and a max below min is raised to it: 3 ... 2 becomes 3 ... 3.
    if (tab == Scale) {
        if (min < 0.0f) {
            c.min->setText("0.0");
            min = 0.0f;
        }
        if (max < min) {
            c.max->setText(c.min->text());
            max = min;
        }
    } else {
        // Offsets and angles must keep 0, the neutral value, inside the range: 5 ... 10 becomes 0
        // ... 10.
        if (max < 0.0f) {
            c.max->setText("0.0");
            max = 0.0f;
        }
        if (min > 0.0f) {
            c.min->setText("0.0");
            min = 0.0f;
        }
    }
    // Only the slider follows the new range; the value field and the points stay as they are.
    c.slider->setValue(sliderPosition(fieldValue(c.value), min, max));
}

void ModifyVolumeDlg::valueEntered(Tab tab, int axis)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    const AxisControls& c = controls[tab][axis];
    // Must come before moveSelected, which turns and scales about this centre.
    if (tab != Translate)
        calcCenterOfCPs();
    const float min = fieldValue(c.min);
    const float max = fieldValue(c.max);
    const float typed = fieldValue(c.value);
    // With -180 ... 180, a typed 200 becomes 180. Should min exceed max, min wins.
    const float value = std::max(std::min(typed, max), min);
    if (tab != Translate && value != typed)
        c.value->setText(fieldText(value));
    if (tab == Rotate)
        c.slider->setValue(sliderPosition(value, min, max));
    moveSelected(tab, axis, value, tab != Translate);
    // Pushed after the move, so the snapshot is taken with the new positions in place.
    volume->pushSnapshot();
    updateChain(true);
}

// Takes the middle of the selected points' bounding box, not their mean: x values 0, 1 and 10 give
// 5. Base positions are used, so a move in progress does not shift the centre. With nothing
// selected the previous centre stays.
void ModifyVolumeDlg::calcCenterOfCPs()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    float low[3], high[3];
    bool any = false;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        for (int k = 0; k < 3; ++k) {
            const float c = static_cast<float>(p[k]);
            // The first selected point seeds both limits, which hold no value before it.
            low[k] = any ? std::min(low[k], c) : c;
            high[k] = any ? std::max(high[k], c) : c;
        }
        any = true;
    }
    if (!any)
        return;
    for (int k = 0; k < 3; ++k)
        centerOfCPs[k] = low[k] + (high[k] - low[k]) * 0.5f;
}

void ModifyVolumeDlg::updateUndo()
{
    if (DeformVolume* volume = currentVolume())
        volume->pushSnapshot();
}

// The offsets count from the base positions, so a caller passes the whole drag so far, not the
// step since the last call.
void ModifyVolumeDlg::mouseTranslate(float dx, float dy, float dz)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        volume->setControlPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    updateChain(false);
}

// The centre is used as it stands, so calcCenterOfCPs has to run before the drag. A factor of 1
// gives the base positions back, and 0 draws the points together at the centre.
void ModifyVolumeDlg::mouseScale(float factor)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    const double* c = centerOfCPs;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        volume->setControlPoint(i, c[0] + (p[0] - c[0]) * factor, c[1] + (p[1] - c[1]) * factor,
                                c[2] + (p[2] - c[2]) * factor);
    }
    updateChain(true);
}

// The slots' arguments carry neither tab nor axis, hence one slot per control; 0, 1 and 2 are x, y
// and z.
void ModifyVolumeDlg::xTransSliderMoved(int position) { sliderMoved(Translate, 0, position); }
void ModifyVolumeDlg::yTransSliderMoved(int position) { sliderMoved(Translate, 1, position); }
void ModifyVolumeDlg::zTransSliderMoved(int position) { sliderMoved(Translate, 2, position); }
void ModifyVolumeDlg::xTransRangeChanged() { rangeChanged(Translate, 0); }
void ModifyVolumeDlg::yTransRangeChanged() { rangeChanged(Translate, 1); }
void ModifyVolumeDlg::zTransRangeChanged() { rangeChanged(Translate, 2); }
void ModifyVolumeDlg::xTransChanged() { valueEntered(Translate, 0); }
void ModifyVolumeDlg::yTransChanged() { valueEntered(Translate, 1); }
void ModifyVolumeDlg::zTransChanged() { valueEntered(Translate, 2); }
void ModifyVolumeDlg::xRotateSliderMoved(int position) { sliderMoved(Rotate, 0, position); }
void ModifyVolumeDlg::yRotateSliderMoved(int position) { sliderMoved(Rotate, 1, position); }
void ModifyVolumeDlg::zRotateSliderMoved(int position) { sliderMoved(Rotate, 2, position); }
void ModifyVolumeDlg::xRotateRangeChanged() { rangeChanged(Rotate, 0); }
void ModifyVolumeDlg::yRotateRangeChanged() { rangeChanged(Rotate, 1); }
void ModifyVolumeDlg::zRotateRangeChanged() { rangeChanged(Rotate, 2); }
void ModifyVolumeDlg::xRotChanged() { valueEntered(Rotate, 0); }
void ModifyVolumeDlg::yRotChanged() { valueEntered(Rotate, 1); }
void ModifyVolumeDlg::zRotChanged() { valueEntered(Rotate, 2); }
void ModifyVolumeDlg::xScaleSliderMoved(int position) { sliderMoved(Scale, 0, position); }
void ModifyVolumeDlg::yScaleSliderMoved(int position) { sliderMoved(Scale, 1, position); }
void ModifyVolumeDlg::zScaleSliderMoved(int position) { sliderMoved(Scale, 2, position); }
void ModifyVolumeDlg::xScaleRangeChanged() { rangeChanged(Scale, 0); }
void ModifyVolumeDlg::yScaleRangeChanged() { rangeChanged(Scale, 1); }
void ModifyVolumeDlg::zScaleRangeChanged() { rangeChanged(Scale, 2); }
// Under the initial range 0 ... 5, a typed factor of 7 is applied, and shown, as 5.
void ModifyVolumeDlg::xScaleChanged() { valueEntered(Scale, 0); }
void ModifyVolumeDlg::yScaleChanged() { valueEntered(Scale, 1); }
void ModifyVolumeDlg::zScaleChanged() { valueEntered(Scale, 2); }
