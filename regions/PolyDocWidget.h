#pragma once

#include <QWidget>

#include <vector>

class Region;
class RegionGroup;

// The "Polygonal Regions" dock: owns the polygonal groups, loose regions and point clouds.
class PolyDocWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PolyDocWidget(QWidget* parent = nullptr);
    ~PolyDocWidget() override;

    void rebuildTree();
    void refreshActors();

    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
};
