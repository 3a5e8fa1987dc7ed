#pragma once

#include "ui_UserDefinedRegionsDialog.h"

#include <QDialog>

#include <functional>
#include <vector>

class PolyDocWidget;
class QCloseEvent;
class Region;
class RegionGroup;
class vtkAxisHandleWidget;
class vtkImplicitFunction;
class vtkProp;

// True while the region dividing dialog is open: the view's picks go to it.
extern bool g_divideRegionsMode;

// The modeless dialog that divides polygonal regions by sharp edges, curvature, surface angle,
// the cutting plane, an area of the view or facets picked one by one.
class UserDefinedRegionsDlg : public QDialog
{
    Q_OBJECT
public:
    // The pages of the form's stacked widget, in its order.
    enum Page { choosePage = 0, cuttingPlanePage = 1, areaPage = 2, directPickPage = 3 };

    explicit UserDefinedRegionsDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Turns the dividing mode on and shows the choice of methods; called before every show.
    void startDividing();
    // Splits the selected regions by the area after "Select Area"; false when not armed.
    bool splitSelectedByArea(vtkImplicitFunction* frustum);
    // Marks the picked facet while facets are picked one by one; true when a facet was marked.
    bool pickFacet(vtkProp* actor, double x, double y, double z);
    // Escape closes through here: it runs the close steps, so the dividing mode never stays on.
    void reject() override;

    Ui::UserDefinedRegionsDialog ui;
    bool areaSelectArmed = false;

public slots:
    void closeEvent(QCloseEvent* event) override;
    void on_closeButton_clicked();
    void on_sharpEdgesButton_clicked();
    void on_areaSelectButton_clicked();
    void on_cuttingPlaneButton_clicked();
    void on_cutButton_clicked();
    void on_curvatureButton_clicked();
    void on_surfaceAngleButton_clicked();
    void on_directPickButton_clicked();
    void turnOnFacetColoring(Region* region);
    void on_backButton_clicked();
    void on_createButton_clicked();
    void on_startOverButton_clicked();

private:
    using RegionTest = std::function<bool(Region* region, RegionGroup* group, bool itemSelected)>;
    using RegionAction = std::function<void(Region* region, RegionGroup* group)>;

    // Hands each region that passes the test to the action, with its group (null for a loose
    // region) and whether its tree item or its group's item is selected; the regions of a group,
    // and the loose regions, from the last to the first when asked. Returns whether any passed.
    bool forEachRegion(const RegionTest& test, const RegionAction& action, bool groupsBackwards,
                       bool looseBackwards);
    // Takes each region that passes the test out of its list and the renderer, splits it and
    // destroys it unless the split kept it.
    bool replaceRegions(const RegionTest& test, const RegionAction& split);
    bool splitSelectedByFeatureAngle(int mode);
    bool guardSelection();
    // Runs the split of the selected regions (true when it changed any) so that running out of
    // memory is told and leaves the region it was splitting whole; the document is shown again
    // when it changed.
    void splitUnderGuard(const std::function<bool()>& split);
    void removeCutPlane();
    void removeCuttingPlaneWidget();
    void refresh();
    void showPage(Page page);
    std::vector<Region*> allRegions() const;
    PolyDocWidget* polyDoc() const;

    // The view's cutting-plane widget while it is the one this dialog made for its cut, else null.
    vtkAxisHandleWidget* ownPlaneWidget = nullptr;
};
