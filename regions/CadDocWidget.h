#pragma once

#include <QWidget>

#include <vector>

class Region;
class RegionGroup;
class vtkImplicitFunction;
class vtkProp3D;

// The "CAD Regions" dock: owns the CAD groups (solids and shells) and loose CAD regions.
class CadDocWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CadDocWidget(QWidget* parent = nullptr);
    ~CadDocWidget() override;

    void rebuildTree();
    void refreshActors();
    // The view's pick of a prop; true when it is a region's actor.
    bool selectActorItem(vtkProp3D* actor);
    // The view's area pick: selects the visible regions with a point inside the frustum.
    void selectRegionsInArea(vtkImplicitFunction* frustum);

    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
};
