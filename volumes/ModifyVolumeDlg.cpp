#include "volumes/ModifyVolumeDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "regions/Region.h"
#include "volumes/DeformVolume.h"
#include "volumes/PlanePointItem.h"
#include "volumes/VolumePlane.h"
#include "volumes/VolumeSnapshot.h"

#include <QCloseEvent>
#include <QDoubleValidator>
#include <QSignalBlocker>
#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkImplicitFunction.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkScalarBarWidget.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool g_volumeEditMode = false;

namespace {

const char* const colorArrayName = "colorbydef";

// Direction (1 S, 2 T, 3 U) and number from 1 of a plane, from its name.
void parsePlaneName(const QString& name, int* direction, int* number)
{
    const QString prefix = name.left(8);
    *direction = prefix == "S Plane " ? 1 : prefix == "T Plane " ? 2 : 3;
    *number = name.mid(8).toInt();
}

} // namespace

ModifyVolumeDlg::ModifyVolumeDlg(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    undoButton->setIcon(QIcon(":/Karvello/images/undo32.png"));
    undoButton->setToolTip("Undo");
    colorByDefButton->setIcon(QIcon(":/Karvello/images/colorContour32.png"));
    redoButton->setIcon(QIcon(":/Karvello/images/redo32.png"));

    controls[Translate][0] = {xtrans, xtransSlider, xtransMin, xtransMax, xtransSlave};
    controls[Translate][1] = {ytrans, ytransSlider, ytransMin, ytransMax, ytransSlave};
    controls[Translate][2] = {ztrans, ztransSlider, ztransMin, ztransMax, ztransSlave};
    controls[Rotate][0] = {xrot, xrotSlider, xrotMin, xrotMax, xrotSlave};
    controls[Rotate][1] = {yrot, yrotSlider, yrotMin, yrotMax, yrotSlave};
    controls[Rotate][2] = {zrot, zrotSlider, zrotMin, zrotMax, zrotSlave};
    controls[Scale][0] = {xscale, xscaleSlider, xscaleMin, xscaleMax, xscaleSlave};
    controls[Scale][1] = {yscale, yscaleSlider, yscaleMin, yscaleMax, yscaleSlave};
    controls[Scale][2] = {zscale, zscaleSlider, zscaleMin, zscaleMax, zscaleSlave};

    auto* validator = new QDoubleValidator(this);
    for (auto& tab : controls)
        for (AxisControls& axis : tab)
            for (QLineEdit* field : {axis.value, axis.min, axis.max})
                field->setValidator(validator);
    insertBetweenRadioButton->setChecked(true);
    tabWidget->setCurrentIndex(Translate);

    connect(groupsTreeWidget, &QTreeWidget::itemSelectionChanged, this, &ModifyVolumeDlg::selectionChanged);
    connect(tabWidget, &QTabWidget::currentChanged, this, &ModifyVolumeDlg::tabChanged);
    connect(volumeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ModifyVolumeDlg::volumeSelectionChanged);

    using Slot = void (ModifyVolumeDlg::*)();
    using PositionSlot = void (ModifyVolumeDlg::*)(int);
    const PositionSlot sliderSlots[3][3] = {
        {&ModifyVolumeDlg::xTransSliderMoved, &ModifyVolumeDlg::yTransSliderMoved, &ModifyVolumeDlg::zTransSliderMoved},
        {&ModifyVolumeDlg::xRotateSliderMoved, &ModifyVolumeDlg::yRotateSliderMoved, &ModifyVolumeDlg::zRotateSliderMoved},
        {&ModifyVolumeDlg::xScaleSliderMoved, &ModifyVolumeDlg::yScaleSliderMoved, &ModifyVolumeDlg::zScaleSliderMoved}};
    const Slot rangeSlots[3][3] = {
        {&ModifyVolumeDlg::xTransRangeChanged, &ModifyVolumeDlg::yTransRangeChanged, &ModifyVolumeDlg::zTransRangeChanged},
        {&ModifyVolumeDlg::xRotateRangeChanged, &ModifyVolumeDlg::yRotateRangeChanged, &ModifyVolumeDlg::zRotateRangeChanged},
        {&ModifyVolumeDlg::xScaleRangeChanged, &ModifyVolumeDlg::yScaleRangeChanged, &ModifyVolumeDlg::zScaleRangeChanged}};
    const Slot valueSlots[3][3] = {
        {&ModifyVolumeDlg::xTransChanged, &ModifyVolumeDlg::yTransChanged, &ModifyVolumeDlg::zTransChanged},
        {&ModifyVolumeDlg::xRotChanged, &ModifyVolumeDlg::yRotChanged, &ModifyVolumeDlg::zRotChanged},
        {&ModifyVolumeDlg::xScaleChanged, &ModifyVolumeDlg::yScaleChanged, &ModifyVolumeDlg::zScaleChanged}};
    for (int tab = Translate; tab <= Scale; ++tab)
        for (int axis = 0; axis < 3; ++axis) {
            const AxisControls& c = controls[tab][axis];
            connect(c.slider, &QSlider::sliderMoved, this, sliderSlots[tab][axis]);
            connect(c.slider, &QSlider::sliderReleased, this, &ModifyVolumeDlg::updateUndo);
            if (tab != Translate)
                connect(c.slider, &QSlider::sliderPressed, this, &ModifyVolumeDlg::calcCenterOfCPs);
            connect(c.min, &QLineEdit::returnPressed, this, rangeSlots[tab][axis]);
            connect(c.max, &QLineEdit::returnPressed, this, rangeSlots[tab][axis]);
            connect(c.value, &QLineEdit::returnPressed, this, valueSlots[tab][axis]);
        }
}

ModifyVolumeDlg::~ModifyVolumeDlg() = default;

bool ModifyVolumeDlg::loadVolumes()
{
    DeformVolume* volume = currentVolume();
    if (!volume) {
        showErrorBox("There are no Orvex Volumes");
        return false;
    }
    g_volumeEditMode = true;
    groupsTreeWidget->setHeaderLabel("Groups");
    fillPlaneTree();
    resetFields();

    savedVolumes.clear();
    for (DeformVolume* each : g_mainWindow->volumes)
        savedVolumes.push_back({each, std::unique_ptr<VolumeSnapshot>(each->makeSnapshot())});

    {
        const QSignalBlocker blocker(volumeComboBox);
        volumeComboBox->clear();
        const std::vector<DeformVolume*>& volumes = g_mainWindow->volumes;
        for (DeformVolume* each : volumes)
            volumeComboBox->addItem(each->name);
        volumeComboBox->setCurrentIndex(
            static_cast<int>(std::find(volumes.begin(), volumes.end(), volume) - volumes.begin()));
    }

    tabWidget->setTabEnabled(InsertRemove, !volume->frozen);
    if (volume->frozen) {
        resetFields();
        volume->saveBasePositions();
    }
    const bool onInsertTab = tabWidget->currentIndex() == InsertRemove;
    if (onInsertTab || g_mainWidget->latticePickable)
        g_mainWidget->setLatticePickable(onInsertTab);
    g_mainWindow->translateCPAction->setEnabled(true);
    g_mainWindow->scaleCPAction->setEnabled(true);
    return true;
}

void ModifyVolumeDlg::fillPlaneTree()
{
    DeformVolume* volume = currentVolume();
    if (volume && showsPlanesOf(volume)) {
        groupsTreeWidget->clearSelection();
        return;
    }
    clearPlaneTree();
    if (!volume)
        return;
    QList<QTreeWidgetItem*> items;
    for (const VolumePlane* plane : volume->planes) {
        auto* item = new QTreeWidgetItem(QStringList(plane->name));
        QList<QTreeWidgetItem*> points;
        points.reserve(plane->pointCount);
        for (int k = 0; k < plane->pointCount; ++k)
            points.append(new PlanePointItem(plane->pointIndices[k] + 1));
        item->addChildren(points);
        items.append(item);
    }
    groupsTreeWidget->addTopLevelItems(items);
}

void ModifyVolumeDlg::clearPlaneTree()
{
    // The items leave the view in one step and are deleted outside it: a view told of each item
    // that goes, or comes, takes seconds for the points of a large lattice.
    qDeleteAll(groupsTreeWidget->invisibleRootItem()->takeChildren());
}

bool ModifyVolumeDlg::showsPlanesOf(const DeformVolume* volume) const
{
    if (groupsTreeWidget->topLevelItemCount() != static_cast<int>(volume->planes.size()))
        return false;
    for (int i = 0; i < groupsTreeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = groupsTreeWidget->topLevelItem(i);
        const VolumePlane* plane = volume->planes[i];
        if (item->text(0) != plane->name || item->childCount() != plane->pointCount)
            return false;
    }
    return true;
}

void ModifyVolumeDlg::selectionChanged()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    std::memset(volume->selected, 0, volume->pointCount());
    // The tree may still show planes of an older lattice: only indices inside this one count.
    const int planeCount = std::min(groupsTreeWidget->topLevelItemCount(), static_cast<int>(volume->planes.size()));
    for (int i = 0; i < planeCount; ++i) {
        const QTreeWidgetItem* item = groupsTreeWidget->topLevelItem(i);
        const VolumePlane* plane = volume->planes[i];
        const int count = std::min(item->childCount(), plane->pointCount);
        for (int k = 0; k < count; ++k)
            if (item->isSelected() || item->child(k)->isSelected())
                volume->selected[plane->pointIndices[k]] = 1;
    }
    resetFields();
    volume->saveBasePositions();
    volume->buildControlPointActors();
    renderView();
}

void ModifyVolumeDlg::volumeSelectionChanged(int index)
{
    const QSignalBlocker blocker(groupsTreeWidget);
    g_mainWindow->setCurrentVolume(index);
    fillPlaneTree();
    DeformVolume* volume = currentVolume();
    if (volume && volume->frozen) {
        tabWidget->setTabEnabled(InsertRemove, false);
        tabChanged();
    } else {
        tabWidget->setTabEnabled(InsertRemove, true);
    }
    g_mainWidget->refreshVolumes();
    renderView();
}

void ModifyVolumeDlg::tabChanged()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    resetFields();
    volume->saveBasePositions();
    if (tabWidget->currentIndex() == InsertRemove)
        g_mainWidget->setLatticePickable(true);
    else if (g_mainWidget->latticePickable)
        g_mainWidget->setLatticePickable(false);
}

void ModifyVolumeDlg::endEditing()
{
    MyApplication* window = g_mainWindow;
    if (window->translateCPAction->isChecked() || window->scaleCPAction->isChecked())
        g_mainWidget->setOrbitMode();
    window->translateCPAction->setEnabled(false);
    window->scaleCPAction->setEnabled(false);
    accept();
}

void ModifyVolumeDlg::on_doneButton_clicked()
{
    g_volumeEditMode = false;
    clearPlaneTree();
    g_mainWidget->setLatticePickable(false);
    if (DeformVolume* volume = currentVolume())
        volume->buildControlPointActors();
    renderView();
    endEditing();
}

void ModifyVolumeDlg::on_cancelButton_clicked()
{
    g_volumeEditMode = false;
    clearPlaneTree();
    const std::vector<DeformVolume*>& volumes = g_mainWindow->volumes;
    for (const SavedVolume& saved : savedVolumes) {
        // Volumes deleted since the load are gone; a frozen volume keeps its dimensions,
        // which its bound points refer to.
        if (std::find(volumes.begin(), volumes.end(), saved.volume) == volumes.end())
            continue;
        DeformVolume* volume = saved.volume;
        const VolumeSnapshot* snapshot = saved.snapshot.get();
        if (volume->frozen && (snapshot->nu != volume->nu || snapshot->nv != volume->nv || snapshot->nw != volume->nw))
            continue;
        volume->restoreSnapshot(snapshot);
        volume->updateDisplay();
    }
    g_mainWindow->updateFrozenNodes();
    g_mainWidget->setLatticePickable(false);
    g_mainWidget->ResetCameraClippingRange();
    renderView();
    endEditing();
}

void ModifyVolumeDlg::closeEvent(QCloseEvent* event)
{
    on_doneButton_clicked();
    event->accept();
}

void ModifyVolumeDlg::selectPointsInArea(vtkImplicitFunction* area)
{
    DeformVolume* volume = currentVolume();
    if (!volume || !area)
        return;
    bool any = false;
    {
        const QSignalBlocker blocker(groupsTreeWidget);
        const int planeCount = std::min({volume->nu, groupsTreeWidget->topLevelItemCount(),
                                         static_cast<int>(volume->planes.size())});
        for (int u = 0; u < planeCount; ++u) {
            const VolumePlane* plane = volume->planes[u];
            QTreeWidgetItem* item = groupsTreeWidget->topLevelItem(u);
            const int count = std::min(item->childCount(), plane->pointCount);
            for (int k = 0; k < count; ++k) {
                const int index = plane->pointIndices[k];
                if (volume->selected[index])
                    continue;
                const Point3D& p = volume->controlPoints[index];
                if (area->EvaluateFunction(p.x, p.y, p.z) < 0.0) {
                    item->child(k)->setSelected(true);
                    any = true;
                }
            }
        }
    }
    if (any)
        selectionChanged();
}

void ModifyVolumeDlg::selectNearestControlPoint(double x, double y, double z)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    double best = 3.402823466e38;
    int nearest = -1;
    for (int i = 0; i < volume->pointCount(); ++i) {
        const Point3D& p = volume->controlPoints[i];
        const double d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0)
        return;
    QTreeWidgetItem* plane = groupsTreeWidget->topLevelItem(nearest % volume->nu);
    QTreeWidgetItem* point = plane ? plane->child(nearest / volume->nu) : nullptr;
    if (point)
        point->setSelected(true);
}

void ModifyVolumeDlg::refreshAfterPlaneEdit()
{
    {
        const QSignalBlocker blocker(groupsTreeWidget);
        fillPlaneTree();
    }
    g_mainWidget->refreshVolumes();
    renderView();
}

void ModifyVolumeDlg::on_insertButton_clicked()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    struct Choice
    {
        int direction;
        int position;
    };
    std::vector<Choice> chosen;
    const bool between = insertBetweenRadioButton->isChecked();
    const int count = groupsTreeWidget->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = groupsTreeWidget->topLevelItem(i);
        if (!item->isSelected())
            continue;
        int direction, number;
        parsePlaneName(item->text(0), &direction, &number);
        chosen.push_back({direction, insertBeforeRadioButton->isChecked() ? number - 1 : number});
        // Between two planes: the next plane of the same direction is the pair's other half.
        if (between && i + 1 < count) {
            int nextDirection, nextNumber;
            parsePlaneName(groupsTreeWidget->topLevelItem(i + 1)->text(0), &nextDirection, &nextNumber);
            if (nextDirection == direction)
                ++i;
        }
    }
    // All the planes go in, or none: a lattice cut short would not be what was chosen.
    long long grown[3] = {volume->nu, volume->nv, volume->nw};
    for (const Choice& choice : chosen)
        if (choice.direction >= 1 && choice.direction <= 3)
            ++grown[choice.direction - 1];
    if (!DeformVolume::validCounts(grown[0], grown[1], grown[2])) {
        showErrorBox(DeformVolume::controlPointLimitText() + " The planes were not inserted.");
        return;
    }
    for (auto choice = chosen.rbegin(); choice != chosen.rend(); ++choice)
        volume->insertPlane(static_cast<char>(choice->direction), choice->position, 0.5f);
    refreshAfterPlaneEdit();
}

void ModifyVolumeDlg::on_removeButton_clicked()
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    for (int i = groupsTreeWidget->topLevelItemCount() - 1; i >= 0; --i) {
        const QTreeWidgetItem* item = groupsTreeWidget->topLevelItem(i);
        if (!item->isSelected())
            continue;
        int direction, number;
        parsePlaneName(item->text(0), &direction, &number);
        volume->removePlane(static_cast<char>(direction), number - 1);
    }
    refreshAfterPlaneEdit();
}

void ModifyVolumeDlg::insertPlaneAtPick(double x, double y, double z)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    const float p[3] = {float(x), float(y), float(z)};
    float best = 3.4028235e38f;
    int bestDirection = 0;
    int bestPosition = 0;
    float bestT = 0.0f;
    const int counts[3] = {volume->nu, volume->nv, volume->nw};
    for (int direction = 0; direction < 3; ++direction) {
        int step[3] = {0, 0, 0};
        step[direction] = 1;
        for (int w = 0; w + step[2] < counts[2]; ++w)
            for (int v = 0; v + step[1] < counts[1]; ++v)
                for (int u = 0; u + step[0] < counts[0]; ++u) {
                    const Point3D& a = volume->controlPoints[u + counts[0] * (v + counts[1] * w)];
                    const Point3D& b = volume->controlPoints[(u + step[0])
                                                             + counts[0] * ((v + step[1]) + counts[1] * (w + step[2]))];
                    const float av[3] = {float(a.x), float(a.y), float(a.z)};
                    const float d[3] = {float(b.x - a.x), float(b.y - a.y), float(b.z - a.z)};
                    int axis = 0;
                    if (std::fabs(d[1]) > std::fabs(d[axis]))
                        axis = 1;
                    if (std::fabs(d[2]) > std::fabs(d[0]) && std::fabs(d[2]) > std::fabs(d[1]))
                        axis = 2;
                    if (d[axis] == 0.0f)
                        continue;
                    const float t = std::fabs((p[axis] - av[axis]) / d[axis]);
                    if (t < 0.0f || t > 1.0f)
                        continue;
                    float distance = 0.0f;
                    for (int k = 0; k < 3; ++k) {
                        const float q = av[k] + t * d[k];
                        distance += (q - p[k]) * (q - p[k]);
                    }
                    if (distance < best) {
                        best = distance;
                        bestDirection = direction + 1;
                        bestPosition = (direction == 0 ? u : direction == 1 ? v : w) + 1;
                        bestT = t;
                    }
                }
    }
    if (bestDirection) {
        if (!volume->insertPlane(static_cast<char>(bestDirection), bestPosition, bestT)) {
            showErrorBox(DeformVolume::controlPointLimitText() + " The plane was not inserted.");
            return;
        }
    } else {
        std::memset(volume->selected, 0, volume->pointCount());
        volume->saveBasePositions();
    }
    refreshAfterPlaneEdit();
}

void ModifyVolumeDlg::on_undoButton_clicked()
{
    stepHistory(false);
}

void ModifyVolumeDlg::on_redoButton_clicked()
{
    stepHistory(true);
}

void ModifyVolumeDlg::stepHistory(bool forward)
{
    DeformVolume* volume = currentVolume();
    if (!volume)
        return;
    resetFields();
    if (forward) {
        volume->redo();
        // The restored dimensions may differ.
        volume->buildPlanes();
    } else {
        volume->undo();
    }
    g_mainWindow->updateFrozenNodes();
    volume->updateDisplay();
    fillPlaneTree();
    g_mainWidget->ResetCameraClippingRange();
    renderView();
}

void ModifyVolumeDlg::on_colorByDefButton_clicked()
{
    const bool on = colorByDefButton->isChecked();
    g_mainWidget->scalarBar->SetEnabled(on);
    for (Region* region : g_mainWindow->getRegionList()) {
        if (!region->actor || !region->polyData || !region->points)
            continue;
        vtkMapper* mapper = region->actor->GetMapper();
        vtkPointData* pointData = region->polyData->GetPointData();
        if (on) {
            vtkNew<vtkFloatArray> distances;
            distances->SetName(colorArrayName);
            distances->SetNumberOfTuples(region->points->GetNumberOfPoints());
            distances->FillValue(0.0f);
            pointData->AddArray(distances);
            pointData->SetActiveScalars(colorArrayName);
            mapper->SetScalarModeToUsePointData();
            mapper->SetScalarRange(0.0, 8.0);
            mapper->SetLookupTable(g_mainWidget->lookupTable);
            mapper->ScalarVisibilityOn();
            region->actor->GetProperty()->SetAmbient(0.25);
        } else {
            region->actor->GetProperty()->SetAmbient(0.6);
            pointData->RemoveArray(colorArrayName);
            mapper->ScalarVisibilityOff();
        }
    }
    if (on)
        g_mainWindow->updateFrozenNodes();
    renderView();
}
