#pragma once

#include <QWidget>

#include <vector>

class Region;
class RegionGroup;
class UserDefinedRegionsDlg;
class vtkImplicitFunction;
class vtkProp;

// The "Polygonal Regions" dock: owns the polygonal groups, loose regions and point clouds.
class PolyDocWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PolyDocWidget(QWidget* parent = nullptr);
    ~PolyDocWidget() override;

    void rebuildTree();
    void refreshActors();
    // The view's pick of an actor at (x, y, z); true when the pick was used.
    bool selectActorItem(vtkProp* actor, double x, double y, double z);
    // The view's area pick: selects the visible regions with a point inside the frustum.
    void selectRegionsInArea(vtkImplicitFunction* frustum);

    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
    UserDefinedRegionsDlg* userDefinedRegionsDlg = nullptr;
};
