#pragma once

#include <QWidget>

#include <vector>

class PrimitivesDlg;
class Region;
class RegionGroup;

// The "CAD Regions" dock: owns the CAD groups (solids and shells) and loose CAD regions.
class CadDocWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CadDocWidget(QWidget* parent = nullptr);
    ~CadDocWidget() override;

    void rebuildTree();
    void refreshActors();

    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
    PrimitivesDlg* primitivesDlg = nullptr;
};
