/*
 * Builds a deformation lattice either in one go, as a regular grid round the visible scene, or
 * plane by plane from cuts through the scene. On the second path setup resets the state,
 * nextPressed opens the cutting plane, and each accepted Ctrl press cuts the regions and turns the
 * section's box into a layer of control points. Planes count from one in planeCount and
 * currentPlane but from zero in the lattice, where a point's index is layer + nu * (j + nv * i).
 * The two matrices describe the last section taken, so converting points between frames has to
 * follow it.
 */
#include "volumes/volumeBuilderDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/vtkAxisHandleWidget.h"
#include "regions/Region.h"
#include "regions/VectorHelpers.h"
#include "volumes/DeformVolume.h"
#include "volumes/DrawArea.h"
#include "volumes/ModifyVolumeDlg.h"
#include "volumes/VolumePlane.h"
#include "volumes/numInsertPlanesDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QSpinBox>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>

bool g_volumeBuilderActive = false;

namespace {

// Largest finite float. As a start value for a minimum, or negated for a maximum, it gives way to
// the ordinary coordinates that follow.
constexpr float floatMax = 3.4028235e38f;

// The number comes from the length of the volume list, not from the names in use: with three
// volumes in the list, "Volume " gives "Volume 4".
QString numberedName(const char* prefix)
{
    return prefix + QString::number(g_mainWindow->volumes.size() + 1);
}

// Multiplies the point as (x, y, z, 1) and drops the fourth result without dividing by it, so m
// has to be an affine matrix. The result goes through a local array before it reaches out.
void transform(vtkMatrix4x4* m, double x, double y, double z, double out[3])
{
    const double in[4] = {x, y, z, 1.0};
    double result[4];
    m->MultiplyPoint(in, result);
    std::copy(result, result + 3, out);
}

// Box of every section point: maximum x, y, z, then minimum x, y, z; the start values
// remain when there is no point.
void sectionBox(const QVector<intLines*>& sections, float box[6])
{
    for (int k = 0; k < 3; ++k) {
        box[k] = -floatMax;
        box[k + 3] = floatMax;
    }
    for (const intLines* section : sections)
        for (vtkIdType i = 0; i < section->points->GetNumberOfPoints(); ++i) {
            const double* p = section->points->GetPoint(i);
            for (int k = 0; k < 3; ++k) {
                // Both tests run for each coordinate, with no else between them, because the first
                // point has to replace the start maximum and the start minimum alike.
                if (p[k] > box[k])
                    box[k] = static_cast<float>(p[k]);
                if (p[k] < box[k + 3])
                    box[k + 3] = static_cast<float>(p[k]);
            }
        }
}

// Each axis of the box scaled about its centre.
void scaleBox(float box[6], float scale)
{
    // Works on centre and half-width, so the centre stays put. A side from 2 to 10 with scale 1.5
    // has centre 6 and half-width 6 and becomes 0 to 12.
    for (int k = 0; k < 3; ++k) {
        const float c = (box[k] + box[k + 3]) * 0.5f;
        const float h = (box[k] - box[k + 3]) * scale * 0.5f;
        box[k] = c + h;
        box[k + 3] = c - h;
    }
}

// Layer point (j, i) of a box in the plane frame: on its maximum x, a regular grid over y and z.
void layerPosition(const float box[6], int j, int i, int nv, int nw, float out[3])
{
    // The grid includes both edges of the box: with nv = 3 and y from 0 to 10, j = 0, 1, 2 gives
    // 0, 5 and 10. The divisions need nv and nw to be at least 2.
    out[0] = box[0];
    out[1] = box[4] + j * (box[1] - box[4]) / (nv - 1);
    out[2] = box[5] + i * (box[2] - box[5]) / (nw - 1);
}

// The surface and edge mappers of every region, which the builder's plane clips.
std::vector<vtkMapper*> regionMappers()
{
    // The list is collected afresh on each call, so no mapper pointer is kept while regions come
    // and go.
    std::vector<vtkMapper*> mappers;
    for (Region* region : g_mainWindow->getRegionList())
        for (vtkActor* actor : {region->actor.Get(), region->edgeActor.Get()})
            if (actor && actor->GetMapper())
                mappers.push_back(actor->GetMapper());
    return mappers;
}

} // namespace

volumeBuilderDlg::volumeBuilderDlg(QWidget* parent)
    : QDialog(parent)
    , planeMatrix(vtkSmartPointer<vtkMatrix4x4>::New())
    , inverseMatrix(vtkSmartPointer<vtkMatrix4x4>::New())
{
    // setupUi also connects the slots named on_<object>_<signal> by name, which is why the create,
    // arrow and series buttons have no connect call below. Adding one would run their slots twice
    // per click.
    setupUi(this);
    bboxImgLabel->setPixmap(QPixmap(":/Karvello/images/boundBox2.png"));
    cutPlaneImgLabel->setPixmap(QPixmap(":/Karvello/images/crossSection.jpg"));
    // Created without a parent; inserting it into the layout hands it to the dialog's widget tree,
    // which then deletes it.
    drawArea = new DrawArea;
    drawArea->owner = this;
    verticalLayout_4->insertWidget(1, drawArea);
    const QSize iconSize(32, 32);
    deleteLastPlaneButton->setIcon(QIcon(":/Karvello/images/redo32.png"));
    moveLeftButton->setIcon(QIcon(":/Karvello/images/leftArrow32.png"));
    moveRightButton->setIcon(QIcon(":/Karvello/images/rightArrow32.png"));
    for (QPushButton* button : {deleteLastPlaneButton, moveLeftButton, moveRightButton})
        button->setIconSize(iconSize);

    connect(nextButton, &QPushButton::clicked, this, &volumeBuilderDlg::nextPressed);
    connect(deleteLastPlaneButton, &QPushButton::clicked, this, &volumeBuilderDlg::deleteLastPlanePressed);
    connect(reverseCPButton, &QPushButton::clicked, this, &volumeBuilderDlg::reverseCPPressed);
    connect(cancelPushButton, &QPushButton::clicked, this, &volumeBuilderDlg::cancelPressed);
    connect(donePushButton, &QPushButton::clicked, this, &volumeBuilderDlg::donePressed);
    for (QSpinBox* box : {sSpinBox, tSpinBox, uSpinBox, TSpinBox, USpinBox})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &volumeBuilderDlg::showControlPointLimit);
    // valueChanged fires on a change only, so the tips for the initial counts need this direct
    // call.
    showControlPointLimit();
}

void volumeBuilderDlg::showControlPointLimit()
{
    const QString limit = DeformVolume::controlPointLimitText();
    // The first factor is widened before multiplying, so the product is formed in 64 bits and
    // large counts do not overflow int.
    const long long total = static_cast<long long>(sSpinBox->value()) * tSpinBox->value() * uSpinBox->value();
    const QString box = QString("%1 x %2 x %3 = %4 control points%5. ")
                            .arg(sSpinBox->value())
                            .arg(tSpinBox->value())
                            .arg(uSpinBox->value())
                            .arg(total)
                            .arg(total > DeformVolume::maxControlPoints ? ", too many" : "")
                        + limit;
    for (QWidget* widget : std::initializer_list<QWidget*>{sSpinBox, tSpinBox, uSpinBox, createButton})
        widget->setToolTip(box);
    // Points in one plane of the plane-by-plane path. The limit divided by this, rounded down, is
    // the number of planes that fit.
    const long long layer = static_cast<long long>(TSpinBox->value()) * USpinBox->value();
    const QString layers = QString("With %1 points per plane, the volume can have at most %2 planes. ")
                               .arg(layer)
                               .arg(DeformVolume::maxControlPoints / layer)
                           + limit;
    TSpinBox->setToolTip(layers);
    USpinBox->setToolTip(layers);
}

bool volumeBuilderDlg::roomForLayers(int count)
{
    // Before the first plane there is no lattice to outgrow, so the answer is yes. The sum is
    // taken in 64 bits so that a large count cannot wrap round.
    if (!volume || DeformVolume::validCounts(static_cast<long long>(volume->nu) + count, volume->nv, volume->nw))
        return true;
    // Whole planes that fit, less those already there. If the limit were 1000, a lattice with 4 x
    // 5 points per plane and 48 planes would have room for 1000 / 20 - 48 = 2 more.
    const long long room = DeformVolume::maxControlPoints / (static_cast<long long>(volume->nv) * volume->nw) - volume->nu;
    showErrorBox(DeformVolume::controlPointLimitText()
                 + QString(" This volume has %1 planes of %2 points; %3 more can be added.")
                       .arg(volume->nu)
                       .arg(volume->nv * volume->nw)
                       .arg(room));
    return false;
}

volumeBuilderDlg::~volumeBuilderDlg() = default;

DeformVolume* volumeBuilderDlg::builtVolume()
{
    const std::vector<DeformVolume*>& volumes = g_mainWindow->volumes;
    // The pointer is only compared with the list and not followed, since the object may already be
    // gone. The counts and the drawing are reset with it, because their indices refer to that
    // lattice. Slots call this before they read planeCount or use volume.
    if (volume && std::find(volumes.begin(), volumes.end(), volume) == volumes.end()) {
        volume = nullptr;
        planeCount = 0;
        currentPlane = 0;
        drawArea->clearPoints();
        drawArea->clearSections();
        drawArea->update();
    }
    return volume;
}

float volumeBuilderDlg::scaleFactor()
{
    const float scale = scaleFactorLineEdit->text().toFloat();
    // Text that is no number converts to 0 and fails the first test. Writing it as a negated
    // comparison also rejects NaN, and isfinite rejects infinity.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        showErrorBox("The Scale Factor must be a number above 0.");
        return 0.0f;
    }
    return scale;
}

void volumeBuilderDlg::setup()
{
    // A session still on the cutting-plane page ends first, so its plane does not stay behind.
    if (insertEnabled)
        endSession();
    // Only the builder's pointer is dropped; a volume completed earlier stays in the main window's
    // list.
    volume = nullptr;
    planeCount = 0;
    currentPlane = 0;
    // Has to come after the endSession call above, which clears this flag.
    g_volumeBuilderActive = true;
    scaleFactorLabel->setText("Scale Factor");
    finalLabel->setText(" ");
    stackedWidget->setCurrentIndex(0);
    TSpinBox->setValue(2);
    USpinBox->setValue(2);
    drawArea->clearPoints();
    volumeNameLineEdit->setText(numberedName("Volume "));
    insertEnabled = false;
    drawArea->clearSections();
}

void volumeBuilderDlg::on_createButton_clicked()
{
    const int s = sSpinBox->value();
    const int t = tSpinBox->value();
    const int u = uSpinBox->value();
    // Checked before anything is allocated or added to the list, so a refusal leaves the scene as
    // it was.
    if (!DeformVolume::validCounts(s, t, u)) {
        showErrorBox(
            QString("%1 x %2 x %3 is %4 control points. ").arg(s).arg(t).arg(u).arg(static_cast<long long>(s) * t * u)
            + DeformVolume::controlPointLimitText());
        return;
    }
    double bounds[6];
    g_mainWidget->mainRenderer->ComputeVisiblePropBounds(bounds);
    // With nothing visible the renderer gives bounds whose minimum exceeds the maximum. The
    // negated form also catches NaN.
    if (!(bounds[0] <= bounds[1]) || !(bounds[2] <= bounds[3]) || !(bounds[4] <= bounds[5])) {
        showErrorBox("There is nothing visible to build an Orvex Volume around.");
        return;
    }
    auto* built = new DeformVolume(s, t, u);
    built->name = numberedName("Volume ");
    double low[3], step[3];
    const int counts[3] = {s, t, u};
    for (int k = 0; k < 3; ++k) {
        const double lo = bounds[2 * k];
        const double hi = bounds[2 * k + 1];
        // A small margin keeps the scene strictly inside the lattice, and its constant part gives
        // a flat axis some thickness. For 0 to 10 the low side becomes -0.020001 and the high side
        // about 10.020041; three points are then about 5.020021 apart.
        low[k] = lo - (0.002 * (hi - lo) + 1e-6);
        const double high = hi + (0.002 * (hi - low[k]) + 1e-6);
        step[k] = (high - low[k]) / (counts[k] - 1);
    }
    // The first direction runs fastest, then the second, then the third. With s = 4 and t = 3,
    // point (1, 2, 1) has index 1 + 4 * (2 + 3 * 1) = 21.
    for (int k = 0; k < u; ++k)
        for (int j = 0; j < t; ++j)
            for (int i = 0; i < s; ++i)
                built->setControlPoint(i + s * (j + t * k), low[0] + i * step[0], low[1] + j * step[1],
                                       low[2] + k * step[2]);
    built->pushSnapshot();
    MyApplication* window = g_mainWindow;
    // From here the main window's list holds the volume. It is appended at the end, so its index
    // is the new size less one.
    window->volumes.push_back(built);
    const int last = static_cast<int>(window->volumes.size()) - 1;
    ModifyVolumeDlg* editor = window->modifyVolume;
    if (g_volumeEditMode && editor)
        editor->loadVolumes();
    window->setCurrentVolume(last);
    if (g_volumeEditMode && editor)
        editor->volumeComboBox->setCurrentIndex(last);
    if (editor)
        editor->tabWidget->setTabEnabled(3, true);
    g_mainWidget->refreshVolumes();
    renderView();
    accept();
}

void volumeBuilderDlg::nextPressed()
{
    // An empty field is filled in before the comparison, so the generated name is checked for
    // duplicates too.
    if (volumeNameLineEdit->text().isEmpty())
        volumeNameLineEdit->setText(numberedName("Volume_"));
    const QString name = volumeNameLineEdit->text();
    for (const DeformVolume* each : g_mainWindow->volumes)
        if (each->name == name) {
            showErrorBox("Volume Name: " + name + ", is already in use.  Please entry a different name");
            return;
        }
    stackedWidget->setCurrentIndex(1);
    QAction* cuttingPlaneAction = g_mainWindow->cuttingPlaneAction;
    // The builder puts its plane in the same view fields as the ordinary cutting plane, so the
    // ordinary one is switched off first. Changing the check mark from code does not emit
    // triggered, hence the direct call. The action then stays disabled until endSession.
    if (cuttingPlaneAction->isChecked()) {
        cuttingPlaneAction->setChecked(false);
        g_mainWidget->onCreateCuttingPlane();
    }
    cuttingPlaneAction->setEnabled(false);
    finalLabel->setText("Pressed the <Ctrl> key to insert a plane.");
    setBuilderCuttingPlane(true);
    // Set once the plane is in place. It lets the Ctrl key insert planes and tells setup that
    // there is a session to end.
    insertEnabled = true;
    g_mainWidget->ResetCameraClippingRange();
    renderView();
}

void volumeBuilderDlg::setBuilderCuttingPlane(bool on)
{
    MyQVTKWidget* view = g_mainWidget;
    if (on) {
        auto* widget = vtkAxisHandleWidget::New();
        view->cuttingPlaneWidget = widget;
        widget->SetInteractor(view->interactor());
        double bounds[6];
        view->mainRenderer->ComputeVisiblePropBounds(bounds);
        // The plane starts at the low x side of the visible scene, centred in y and z, with its
        // normal along x. The bounds are read before the widget is enabled.
        widget->origin[0] = static_cast<float>(bounds[0]);
        widget->origin[1] = static_cast<float>((bounds[2] + bounds[3]) / 2.0);
        widget->origin[2] = static_cast<float>((bounds[4] + bounds[5]) / 2.0);
        widget->AddTranslateHandle(1, 0, 0);
        widget->AddRotateHandle(0, 1, 0);
        widget->AddRotateHandle(0, 0, 1);
        widget->CreatePlaneOutline(1, 0, 0);
        widget->SetEnabled(1);
        widget->ScaleToCamera();
        std::fill(view->planeOrigin, view->planeOrigin + 3, 0.0f);
        view->planeNormal[0] = 1.0f;
        view->planeNormal[1] = 0.0f;
        view->planeNormal[2] = 0.0f;
        view->clipPlane = vtkSmartPointer<vtkPlane>::New();
        view->updateCuttingPlane();
        for (vtkMapper* mapper : regionMappers())
            mapper->AddClippingPlane(view->clipPlane);
        return;
    }
    // The plane is taken off the mappers while the view still holds it, and only then released.
    // Both parts test for null, so switching off twice in a row does nothing the second time.
    if (view->clipPlane) {
        for (vtkMapper* mapper : regionMappers())
            mapper->RemoveClippingPlane(view->clipPlane);
        view->clipPlane = nullptr;
    }
    if (view->cuttingPlaneWidget) {
        view->cuttingPlaneWidget->SetEnabled(0);
        // Gives back the reference taken by New above, after the widget has been disabled.
        view->cuttingPlaneWidget->Delete();
        view->cuttingPlaneWidget = nullptr;
    }
}

void volumeBuilderDlg::reverseCPPressed()
{
    // The flag lives in the view and outlasts this dialog, so endSession sets it back to false.
    g_mainWidget->flipPlaneNormal = !g_mainWidget->flipPlaneNormal;
    g_mainWidget->updateCuttingPlane();
    renderView();
}

void volumeBuilderDlg::keyPressEvent(QKeyEvent* e)
{
    // Neither Escape nor Enter may close the dialog or press a button.
    if (e->key() == Qt::Key_Control)
        ctrlKeyPressed();
}

QVector<intLines*> volumeBuilderDlg::getIntersectionData()
{
    QVector<intLines*> sections;
    vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
    // An early return leaves both matrices as they were, so callers that find no section must not
    // convert points with them.
    if (!widget || !widget->outlineActor || !g_mainWidget->clipPlane)
        return sections;
    // A copy, not a reference: later moves of the widget do not alter the frame in which the
    // section and its layer points are expressed.
    planeMatrix->DeepCopy(widget->outlineActor->GetMatrix());
    vtkMatrix4x4::Invert(planeMatrix, inverseMatrix);
    inverseMatrix->Modified();
    for (Region* region : g_mainWindow->getRegionList()) {
        if (!region->visible || !region->actor || !region->points || !region->polys)
            continue;
        vtkNew<vtkPolyData> surface;
        surface->SetPoints(region->points);
        surface->SetPolys(region->polys);
        vtkNew<vtkCutter> cutter;
        cutter->SetCutFunction(g_mainWidget->clipPlane);
        cutter->SetInputData(surface);
        vtkNew<vtkStripper> stripper;
        // The cutter gives separate short segments; the stripper joins them into longer polylines.
        stripper->SetInputConnection(cutter->GetOutputPort());
        stripper->Update();
        vtkPolyData* cut = stripper->GetOutput();
        // A region that the plane misses adds no record, so an empty result means that no visible
        // region was cut.
        if (cut->GetNumberOfPoints() == 0)
            continue;
        auto* section = new intLines;
        region->actor->GetProperty()->GetColor(section->color);
        section->points = vtkPoints::New();
        section->points->DeepCopy(cut->GetPoints());
        section->lines = vtkCellArray::New();
        section->lines->DeepCopy(cut->GetLines());
        // Moves the section into the plane frame, where x runs along the normal and is therefore
        // close to 0, while y and z lie in the plane.
        for (vtkIdType i = 0; i < section->points->GetNumberOfPoints(); ++i) {
            const double* p = section->points->GetPoint(i);
            double local[3];
            transform(inverseMatrix, p[0], p[1], p[2], local);
            section->points->SetPoint(i, local);
        }
        sections.append(section);
    }
    return sections;
}

void volumeBuilderDlg::takeSection()
{
    // The records returned below belong to the drawing area, so the old ones are cleared before
    // the list is overwritten.
    drawArea->clearSections();
    drawArea->sections = getIntersectionData();
    float* box = drawArea->drawBounds;
    sectionBox(drawArea->sections, box);
    // A planar section is all but flat along x: it gets a thin box there.
    const float m = std::max({box[0], box[1], box[2]});
    // A maximum less than a thousandth of the largest one is raised to that thousandth. With
    // maxima 0, 50 and 20, m is 50 and x becomes 0.05, while y and z stay.
    for (int k = 0; k < 3; ++k)
        if (m > 1000.0f * box[k])
            box[k] = m * 0.001f;
    // Kept apart because drawBounds changes afterwards: insertCurrentPlane scales it and
    // editCurrentPlane widens it.
    std::copy(box, box + 6, drawArea->sectionBounds);
}

// Everything that can refuse the plane is tested before the lattice changes. A new plane goes
// last, whichever plane is selected at the time.
void volumeBuilderDlg::ctrlKeyPressed()
{
    if (!insertEnabled)
        return;
    // From the third plane on, each plane adds a layer to the lattice.
    if (builtVolume() && planeCount >= 2 && !roomForLayers(1))
        return;
    finalLabel->setText("You can move the control points below with the left mouse button.");
    // Called for its check and error box; insertCurrentPlane reads the field again without testing
    // it.
    if (scaleFactor() <= 0.0f)
        return;
    takeSection();
    if (drawArea->sections.isEmpty())
        return;
    insertCurrentPlane();
    // Raised after the insertion, because insertCurrentPlane takes the old count to tell the
    // first, second and later planes apart.
    ++planeCount;
    currentPlane = planeCount;
    drawArea->update();
}

// Needs a fresh, non-empty section from takeSection, both for the box and for planeMatrix. The
// lattice starts with two layers, so the first plane fills both, the second replaces layer 1, and
// from the third on a layer is appended.
void volumeBuilderDlg::insertCurrentPlane()
{
    const float scale = scaleFactorLineEdit->text().toFloat();
    float* box = drawArea->drawBounds;
    scaleBox(box, scale);
    const bool first = planeCount == 0;
    // The spin boxes decide the grid for the first plane only; later planes have to match the
    // lattice that exists.
    const int nv = first ? TSpinBox->value() : volume->nv;
    const int nw = first ? USpinBox->value() : volume->nw;
    if (first) {
        volume = new DeformVolume(2, nv, nw);
        volume->name = volumeNameLineEdit->text();
    } else if (planeCount >= 2) {
        volume->insertPlane(1, volume->nu, 0.5f);
    }
    // Read after insertPlane, since the added layer changes the stride between columns.
    const int nu = volume->nu;
    drawArea->points.assign(static_cast<size_t>(nv) * nw, LayerPoint());
    drawArea->pointCount = nv * nw;
    for (int i = 0; i < nw; ++i)
        for (int j = 0; j < nv; ++j) {
            LayerPoint& point = drawArea->points[j + nv * i];
            float p[3];
            layerPosition(box, j, i, nv, nw, p);
            point.x = p[0];
            point.y = p[1];
            point.z = p[2];
            double world[3];
            transform(planeMatrix, p[0], p[1], p[2], world);
            const int column = j + nv * i;
            if (first) {
                // Both layers get the same point, so the lattice has no thickness until the second
                // plane replaces layer 1.
                volume->setControlPoint(2 * column, world[0], world[1], world[2]);
                volume->setControlPoint(2 * column + 1, world[0], world[1], world[2]);
                point.index = 2 * column;
            } else {
                // For the third plane nu is 3 and the layer is 2. With nv = 3, point j = 1, i = 1
                // is column 4 and has index 2 + 3 * 4 = 14.
                point.index = (planeCount == 1 ? 1 : nu - 1) + nu * column;
                volume->setControlPoint(point.index, world[0], world[1], world[2]);
            }
        }
    if (first) {
        MyApplication* window = g_mainWindow;
        // An edit in progress is finished before the new volume becomes the current one. The two
        // actions below stay disabled until endSession.
        if (g_volumeEditMode && window->modifyVolume)
            window->modifyVolume->on_doneButton_clicked();
        window->freezeAction->setEnabled(false);
        window->modifyVolumeAction->setEnabled(false);
        volume->pushSnapshot();
        window->volumes.push_back(volume);
        window->setCurrentVolume(static_cast<int>(window->volumes.size()) - 1);
    }
    g_mainWidget->refreshVolumes();
    renderView();
}

void volumeBuilderDlg::deleteLastPlanePressed()
{
    // Called for its reset: if the volume has been deleted elsewhere, planeCount drops to 0 and
    // the next test returns.
    builtVolume();
    if (planeCount == 0)
        return;
    drawArea->clearSections();
    // The layer of the removed plane goes too: its indices may lie past the shortened lattice.
    drawArea->clearPoints();
    drawArea->update();
    if (planeCount == 1) {
        g_mainWindow->deleteVolume(volume);
        volume = nullptr;
    } else if (planeCount == 2) {
        // A lattice keeps two layers, so the second is not removed but laid back on the first: the
        // state that the first plane left. With nu = 2, column 4 copies point 8 to point 9.
        for (int column = 0; column < volume->nv * volume->nw; ++column) {
            double x, y, z;
            volume->getControlPoint(2 * column, &x, &y, &z);
            volume->setControlPoint(2 * column + 1, x, y, z);
        }
    } else {
        // From the second plane on, the lattice has one layer per plane, so planeCount - 1 is the
        // zero-based index of the last one.
        volume->removePlane(1, planeCount - 1);
    }
    --planeCount;
    currentPlane = planeCount;
    g_mainWidget->refreshVolumes();
    renderView();
}

// Describes the selected plane by the mean of its points, the mean unit normal of its cells and
// their mean edge along j. The results are zero when there is no such plane; if all cells are
// collapsed, only the origin is filled. The averaged vectors need not have unit length.
void volumeBuilderDlg::getCurrentPlaneData(double* origin, double* normal, double* upVector)
{
    std::fill(origin, origin + 3, 0.0);
    std::fill(normal, normal + 3, 0.0);
    std::fill(upVector, upVector + 3, 0.0);
    if (!builtVolume() || currentPlane < 1 || currentPlane > volume->nu)
        return;
    const VolumePlane* plane = volume->planes[currentPlane - 1];
    const int nv = volume->nv;
    const int nw = volume->nw;
    auto point = [&](int j, int i) { return volume->controlPoints[plane->pointIndices[j + nv * i]]; };
    for (int k = 0; k < plane->pointCount; ++k) {
        const Point3D& p = volume->controlPoints[plane->pointIndices[k]];
        origin[0] += p.x / plane->pointCount;
        origin[1] += p.y / plane->pointCount;
        origin[2] += p.z / plane->pointCount;
    }
    int cells = 0;
    for (int i = 0; i + 1 < nw; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            const Point3D p0 = point(j, i);
            const Point3D p1 = point(j + 1, i);
            const Point3D p2 = point(j, i + 1);
            const float e1[3] = {float(p1.x - p0.x), float(p1.y - p0.y), float(p1.z - p0.z)};
            const float e2[3] = {float(p2.x - p0.x), float(p2.y - p0.y), float(p2.z - p0.z)};
            // The order of the edges sets the sign of the normal: e1 = (0, 2, 0) and e2 = (0, 0,
            // 3) give (6, 0, 0), so y cross z points along x, as in the plane frame.
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            // A collapsed cell has no normal.
            if (cross[0] == 0.0f && cross[1] == 0.0f && cross[2] == 0.0f)
                continue;
            float unit[3];
            unitCrossProduct(e1, e2, unit);
            for (int k = 0; k < 3; ++k) {
                upVector[k] += e1[k];
                normal[k] += unit[k];
            }
            // Skipped cells are not counted, so they do not shorten the averages.
            ++cells;
        }
    if (cells == 0)
        return;
    for (int k = 0; k < 3; ++k) {
        normal[k] /= cells;
        upVector[k] /= cells;
    }
}

// Moves the cutting plane back to the selected layer, cuts the scene there and shows the layer's
// stored points over the section. The control points themselves are not changed.
void volumeBuilderDlg::editCurrentPlane()
{
    if (!builtVolume() || currentPlane < 1)
        return;
    double origin[3], normal[3], up[3];
    getCurrentPlaneData(origin, normal, up);
    vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
    if (!widget)
        return;
    widget->OrientToNormal(normal[0], normal[1], normal[2]);
    widget->AlignUpVector(up[0], up[1], up[2]);
    widget->MoveOriginTo(origin[0], origin[1], origin[2]);
    widget->ScaleToCamera();
    // Has to follow the widget moves, because it also refreshes inverseMatrix, which the loop
    // below uses to bring the points into the plane frame.
    takeSection();
    renderView();
    if (drawArea->sections.isEmpty()) {
        drawArea->update();
        return;
    }
    const int nu = volume->nu;
    const int nv = volume->nv;
    const int nw = volume->nw;
    drawArea->points.assign(static_cast<size_t>(nv) * nw, LayerPoint());
    drawArea->pointCount = nv * nw;
    float* box = drawArea->drawBounds;
    for (int i = 0; i < nw; ++i)
        for (int j = 0; j < nv; ++j) {
            const int index = (currentPlane - 1) + nu * (j + nv * i);
            const Point3D& p = volume->controlPoints[index];
            double local[3];
            transform(inverseMatrix, p.x, p.y, p.z, local);
            LayerPoint& point = drawArea->points[j + nv * i];
            point.x = static_cast<float>(local[0]);
            point.y = static_cast<float>(local[1]);
            point.z = static_cast<float>(local[2]);
            point.index = index;
            const float c[3] = {point.x, point.y, point.z};
            for (int k = 0; k < 3; ++k) {
                // Layer points can lie outside the section, for instance after scaling or
                // dragging, so the drawing box grows to take them in.
                box[k] = std::max(box[k], c[k]);
                box[k + 3] = std::min(box[k + 3], c[k]);
            }
        }
    drawArea->update();
}

void volumeBuilderDlg::on_moveLeftButton_clicked()
{
    if (currentPlane > 1) {
        --currentPlane;
        editCurrentPlane();
    }
}

void volumeBuilderDlg::on_moveRightButton_clicked()
{
    // With no planes both values are 0, so nothing happens.
    if (currentPlane != planeCount) {
        ++currentPlane;
        editCurrentPlane();
    }
}

void volumeBuilderDlg::on_seriesButton_clicked()
{
    builtVolume();
    // The series goes between the selected plane and the one before it, so the selection has to be
    // the second plane or a later one.
    if (planeCount > 1 && currentPlane > 1) {
        numInsertPlanesDlg dialog(this);
        dialog.owner = this;
        dialog.exec();
    } else if (planeCount <= 1) {
        showErrorBox("There needs to be at least two planes before you can insert a series of planes");
    } else {
        showErrorBox("You can't insert planes before the first plane.");
    }
}

// Interpolates the plane's pose between the two neighbours, cuts the scene at each step and fits a
// layer to each section. With numPlanes = 3 and plane 5 selected, the new planes become 5, 6 and
// 7, and the old plane 5 becomes 8.
void volumeBuilderDlg::insertPlaneSeries(int numPlanes)
{
    if (numPlanes < 1 || !builtVolume() || planeCount < 2 || currentPlane < 2 || !roomForLayers(numPlanes))
        return;
    const float scale = scaleFactor();
    if (scale <= 0.0f)
        return;
    const int nv = volume->nv;
    const int nw = volume->nw;
    double a[3][3], b[3][3];
    getCurrentPlaneData(a[0], a[1], a[2]);
    // The two layers, for a series plane whose section is empty: it lies between them.
    std::vector<Point3D> after, before;
    for (int column = 0; column < nv * nw; ++column)
        after.push_back(volume->controlPoints[(currentPlane - 1) + volume->nu * column]);
    // getCurrentPlaneData works on currentPlane, so it is lowered to read the plane before. It
    // stays there, and the loop raises it once per new plane.
    --currentPlane;
    getCurrentPlaneData(b[0], b[1], b[2]);
    for (int column = 0; column < nv * nw; ++column)
        before.push_back(volume->controlPoints[(currentPlane - 1) + volume->nu * column]);
    double delta[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            delta[r][k] = (a[r][k] - b[r][k]) / (numPlanes + 1);
    vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
    for (int step = 1; step <= numPlanes; ++step) {
        ++currentPlane;
        double pose[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                pose[r][k] = b[r][k] + step * delta[r][k];
        // Without a widget getIntersectionData returns nothing, so the layers are then
        // interpolated from the two neighbours.
        if (widget) {
            widget->OrientToNormal(pose[1][0], pose[1][1], pose[1][2]);
            widget->AlignUpVector(pose[2][0], pose[2][1], pose[2][2]);
            widget->MoveOriginTo(pose[0][0], pose[0][1], pose[0][2]);
        }
        QVector<intLines*> sections = getIntersectionData();
        float box[6];
        sectionBox(sections, box);
        // Noted before the list is handed over for release. When it is true, the box still holds
        // its start values and is not used.
        const bool empty = sections.isEmpty();
        DrawArea::releaseSections(sections);
        scaleBox(box, scale);
        // The fraction passed here does not last: the loop below sets each point of the new layer.
        // The old layers were copied beforehand because this call changes nu and shifts the later
        // indices.
        volume->insertPlane(1, currentPlane - 1, 0.5f);
        const int nu = volume->nu;
        // Share of the way from the earlier plane to the later one; the second of three planes
        // gets 2 / 4 = 0.5.
        const double f = double(step) / (numPlanes + 1);
        for (int i = 0; i < nw; ++i)
            for (int j = 0; j < nv; ++j) {
                const int column = j + nv * i;
                double world[3];
                if (empty) {
                    const Point3D& p = before[column];
                    const Point3D& q = after[column];
                    world[0] = p.x + f * (q.x - p.x);
                    world[1] = p.y + f * (q.y - p.y);
                    world[2] = p.z + f * (q.z - p.z);
                } else {
                    float p[3];
                    layerPosition(box, j, i, nv, nw, p);
                    transform(planeMatrix, p[0], p[1], p[2], world);
                }
                volume->setControlPoint((currentPlane - 1) + nu * column, world[0], world[1], world[2]);
            }
    }
    planeCount += numPlanes;
    // Moves on to the plane that was selected at the start, now numPlanes places later, so the
    // selection is unchanged for the user.
    ++currentPlane;
    editCurrentPlane();
    volume->updateDisplay();
    renderView();
}

// Leaves the volume alone: whether it is kept or deleted is up to the caller.
void volumeBuilderDlg::endSession()
{
    setBuilderCuttingPlane(false);
    g_volumeBuilderActive = false;
    MyApplication* window = g_mainWindow;
    window->cuttingPlaneAction->setEnabled(true);
    window->freezeAction->setEnabled(true);
    window->modifyVolumeAction->setEnabled(true);
    g_mainWidget->flipPlaneNormal = false;
    insertEnabled = false;
}

void volumeBuilderDlg::cancelPressed()
{
    // Asking builtVolume first avoids deleting a volume that another command has already removed.
    if (builtVolume()) {
        g_mainWindow->deleteVolume(volume);
        volume = nullptr;
    }
    donePressed();
}

// The volume is already in the main window's list, so keeping it takes no further step here.
void volumeBuilderDlg::donePressed()
{
    endSession();
    renderView();
    accept();
}

void volumeBuilderDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as Cancel, so the volume under construction is deleted.
    cancelPressed();
    event->accept();
}
