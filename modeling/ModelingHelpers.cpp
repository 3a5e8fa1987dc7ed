/*
 * Holds the small steps that the modelling tools share: reading numbers from widgets, turning a
 * shape into a CAD group and finding the nearest of some points. appendCadGroup changes only the
 * document's list of groups, so a caller can add several and then call refreshCadDocument once to
 * bring tree and view up to date.
 */
#include "modeling/ModelingHelpers.h"

#include "app/MainWindowAccess.h"
#include "regions/CadDocWidget.h"
#include "regions/RegionGroup.h"

#include <QLineEdit>
#include <QSpinBox>
#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <vtkRenderWindow.h>

#include <memory>

double fieldValue(const QLineEdit* edit)
{
    return edit->text().toFloat();
}

float spinBoxAngle(const QSpinBox* spinBox)
{
    // 90 degrees give 90 / 360 * 6.28318530718, about 1.5708.
    return static_cast<float>(static_cast<float>(spinBox->value()) / 360.0 * 6.28318530718);
}

RegionGroup* appendCadGroup(const TopoDS_Shape& shape, const QString& name)
{
    if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_FACE).More())
        return nullptr;
    std::unique_ptr<RegionGroup> group;
    try {
        group = std::make_unique<RegionGroup>(shape);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
    if (group->regions.empty())
        return nullptr;
    group->name = name;
    // The group is released only once it is in the list, so it is still freed if the append
    // throws.
    cadDocument()->groups.push_back(group.get());
    return group.release();
}

void refreshCadDocument()
{
    cadDocument()->rebuildTree();
    cadDocument()->refreshActors();
}

int nearestPoint(const std::vector<std::array<double, 3>>& points, const double p[3])
{
    int nearest = -1;
    float best = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float delta = static_cast<float>(points[i][static_cast<size_t>(k)] - p[k]);
            d += delta * delta;
        }
        // Squared distances order the points as well as true ones do, so no root is taken.
        if (nearest < 0 || d < best) {
            nearest = static_cast<int>(i);
            best = d;
        }
    }
    return nearest;
}
