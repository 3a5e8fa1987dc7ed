/*
 * Cuts the visible regions with the dialog's own plane and turns each section curve into a CAD
 * wire. The first slot claims the shared cutting plane. The second takes the visible regions one
 * by one through addSectionWires, where VTK gives loose two-point segments, takeChain joins them
 * by point id and chainWire fits edges along each chain. Closed and open chains are fitted by
 * different routes. Creating wires does nothing unless the plane held by g_mainWidget is still the
 * one this dialog placed.
 */
#include "modeling/ModelingToolsDlg.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/vtkAxisHandleWidget.h"
#include "fitting/EdgeFitting.h"
#include "app/MainWindowAccess.h"
#include "fitting/NurbsFitter.h"
#include "modeling/ModelingHelpers.h"
#include "regions/CadDocWidget.h"
#include "regions/CadProgress.h"
#include "regions/Region.h"
#include "regions/VectorHelpers.h"

#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <deque>
#include <iostream>
#include <utility>
#include <vector>

namespace {

using Segment = std::pair<vtkIdType, vtkIdType>;

// Takes the chain grown from the first segment out of the segments: the first segment that
// shares an id with an end of the chain joins it, and the scan starts again.
std::vector<vtkIdType> takeChain(std::vector<Segment>& segments)
{
    // The list must not be empty. For segments (1,2), (5,6), (3,2), (1,3) the chain grows from 1,2
    // to 1,2,3 and then to 3,1,2,3, leaving (5,6) for the next call. A closed loop therefore shows
    // the same id at both ends, which chainWire tests for.
    std::deque<vtkIdType> chain = {segments.front().first, segments.front().second};
    segments.erase(segments.begin());
    bool grown = true;
    while (grown) {
        grown = false;
        for (auto it = segments.begin(); it != segments.end(); ++it) {
            if (chain.front() == it->first)
                chain.push_front(it->second);
            else if (chain.front() == it->second)
                chain.push_front(it->first);
            else if (chain.back() == it->first)
                chain.push_back(it->second);
            else if (chain.back() == it->second)
                chain.push_back(it->first);
            else
                continue;
            // Erasing invalidates the iterator, so the inner loop has to be left at once and the
            // scan restarted.
            segments.erase(it);
            grown = true;
            break;
        }
    }
    return {chain.begin(), chain.end()};
}

// Adds the edge to the wire; false for an edge that could not be fitted.
bool addEdge(BRepBuilderAPI_MakeWire& wire, const TopoDS_Shape& edge)
{
    // Callers combine this result into one flag, so a single missing edge discards the wire of the
    // whole chain.
    if (edge.IsNull())
        return false;
    wire.Add(TopoDS::Edge(edge));
    return true;
}

// The edges of an open chain: one edge per run between corners turning by the angle limit or more.
bool addOpenChainEdges(BRepBuilderAPI_MakeWire& wire, const std::vector<vtkIdType>& ids, vtkPoints* points,
                       double angleLimit)
{
    std::vector<Point3D> p(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        double xyz[3];
        points->GetPoint(ids[i], xyz);
        p[i] = {xyz[0], xyz[1], xyz[2]};
    }
    // The count returned replaces the vector's size from here on: p keeps its old length, but only
    // its first m points are read. The angle passed here is in degrees, whereas angleLimit is in
    // radians.
    const int m = NurbsFitter::removeClosePoints(static_cast<int>(p.size()), p.data(), false, dihedralAngle());
    if (m < 2) {
        std::cerr << "section chain too short\n";
        return false;
    }
    bool complete = true;
    // The run in progress always holds at least two points. With five points and a corner at p[2],
    // the loop adds an edge for p[0] to p[2], restarts with p[2] and p[3], and leaves p[2] to p[4]
    // for the call after the loop.
    std::vector<Point3D> polyline = {p[0], p[1]};
    for (int i = 1; i + 1 < m; ++i) {
        const double in[3] = {p[i].x - p[i - 1].x, p[i].y - p[i - 1].y, p[i].z - p[i - 1].z};
        const double out[3] = {p[i + 1].x - p[i].x, p[i + 1].y - p[i].y, p[i + 1].z - p[i].z};
        double angle = 0.0;
        angleBetweenVectors(in, out, angle);
        if (angleLimit > angle) {
            polyline.push_back(p[i + 1]);
            continue;
        }
        complete &= addEdge(
            wire, fitEdgeToPolyline(static_cast<int>(polyline.size()), polyline.data(), false, edgeTolerance()));
        // The corner point ends one run and begins the next, so that neighbouring edges meet and
        // the wire can connect them.
        polyline = {p[i], p[i + 1]};
    }
    // The loop adds an edge only on reaching a corner, so the last run is still pending here. For
    // a chain of two points this is the only edge.
    complete &= addEdge(wire,
                        fitEdgeToPolyline(static_cast<int>(polyline.size()), polyline.data(), false, edgeTolerance()));
    return complete;
}

// The wire of one chain of section points; null when its edges do not make one.
TopoDS_Shape chainWire(NurbsFitter& fitter, const std::vector<vtkIdType>& ids, vtkPoints* points, double angleLimit)
{
    // A modeller exception ends in the same null shape as an incomplete wire, so one bad chain
    // does not stop the others.
    try {
        BRepBuilderAPI_MakeWire wire;
        bool complete = true;
        // In a closed chain the joining point is counted twice, and the repeated id is passed on
        // to the fitter.
        if (ids.front() == ids.back()) {
            for (const TopoDS_Shape& edge : fitter.fitBoundaryEdges(static_cast<vtkIdType>(ids.size()), ids.data(),
                                                                    points)) {
                // The curve is looked up only for the message; a periodic edge is still added to
                // the wire.
                double first = 0.0;
                double last = 0.0;
                Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge), first, last);
                if (!curve.IsNull() && curve->IsPeriodic())
                    std::cerr << "occEdge periodic\n";
                complete &= addEdge(wire, edge);
            }
        } else {
            complete = addOpenChainEdges(wire, ids, points, angleLimit);
        }
        // With no edges at all, complete is still true, but IsDone() is false and the result is
        // null.
        if (complete && wire.IsDone())
            return wire.Wire();
    } catch (const Standard_Failure&) {
    }
    std::cerr << "mw not done\n";
    return TopoDS_Shape();
}

// The wires of the section of the region by the plane, added to the CAD document's loose regions.
// The progress moves from `done` to `done + share` as the segments are used; false once cancelled.
bool addSectionWires(Region* region, vtkPlane* plane, NurbsFitter& fitter, double angleLimit, CadProgress& progress,
                     double done, double share)
{
    // A region without geometry counts as finished. Returning false would make the caller stop as
    // if the user had cancelled.
    if (!region->points || !region->polys)
        return true;
    vtkNew<vtkPolyData> surface;
    surface->SetPoints(region->points);
    surface->SetPolys(region->polys);
    vtkNew<vtkCutter> cutter;
    cutter->SetCutFunction(plane);
    cutter->SetInputData(surface);
    cutter->Update();
    vtkPolyData* section = cutter->GetOutput();
    vtkCellArray* lines = section->GetLines();
    if (!lines || lines->GetNumberOfCells() == 0)
        return true;
    // Only the first two ids of a line cell are used, and these ids index the points of the
    // section, not those of the region.
    std::vector<Segment> segments;
    vtkNew<vtkIdList> cell;
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        lines->GetCellAtId(c, cell);
        if (cell->GetNumberOfIds() >= 2)
            segments.emplace_back(cell->GetId(0), cell->GetId(1));
    }
    // The starting count is kept because the list shrinks. With done 0.5, share 0.25 and 50 of 200
    // segments left, the progress is 0.5 + 0.25 * 0.75 = 0.6875.
    const double total = static_cast<double>(segments.size());
    while (!segments.empty()) {
        if (!progress.advance(done + share * (1.0 - segments.size() / total)))
            return false;
        // Every call removes at least one segment, so the loop ends even when no chain gives a
        // wire.
        const std::vector<vtkIdType> chain = takeChain(segments);
        const TopoDS_Shape wire = chainWire(fitter, chain, section->GetPoints(), angleLimit);
        if (wire.IsNull())
            continue;
        auto* wireRegion = new Region(wire);
        wireRegion->name = "Wire";
        g_mainWindow->cadDoc->regions.push_back(wireRegion);
    }
    return true;
}

} // namespace

void ModelingToolsDlg::on_wireCuttingPlaneButton_clicked()
{
    // The order matters: this dialog's earlier plane goes first, then the main window's, and
    // whatever is still set after that belongs to another tool.
    removeCuttingPlane();
    QAction* cuttingPlaneAction = g_mainWindow->cuttingPlaneAction;
    if (cuttingPlaneAction->isChecked()) {
        // setChecked() does not emit triggered(), so the handler is called explicitly, after the
        // action has been unchecked.
        cuttingPlaneAction->setChecked(false);
        g_mainWidget->onCreateCuttingPlane();
    }
    if (g_mainWidget->cuttingPlaneWidget || g_mainWidget->clipPlane) {
        showErrorBox("Another tool's cutting plane is in use.");
        return;
    }
    ui.stackedWidget->setCurrentIndex(1);
    cuttingPlaneAction->setEnabled(false);

    g_mainWidget->placeCuttingPlaneWidget(1);
    ownPlaneWidget = g_mainWidget->cuttingPlaneWidget;
    // One vtkPlane object is shared by this dialog, g_mainWidget and the region mappers, so a
    // change to it affects the clipping and the next section alike.
    ownClipPlane = vtkSmartPointer<vtkPlane>::New();
    g_mainWidget->clipPlane = ownClipPlane;
    g_mainWidget->updateCuttingPlane();
    for (Region* region : g_mainWindow->getRegionList())
        if (region->actor && region->actor->GetMapper())
            region->actor->GetMapper()->AddClippingPlane(ownClipPlane);
    g_mainWidget->mainRenderer->ResetCameraClippingRange();
    renderView();
}

void ModelingToolsDlg::on_createWireButton_clicked()
{
    // Compares identity, not position: if the plane was removed or replaced since it was placed,
    // the press is ignored.
    if (!ownClipPlane || g_mainWidget->clipPlane != ownClipPlane)
        return;
    if (edgeTolerance() <= 0.0) {
        showErrorBox("Invalid Edge Tolerance Value in Preferences Dialog.");
        return;
    }
    // The preference is in degrees; 30 becomes about 0.524 radians.
    const double angleLimit = dihedralAngle() * radiansPerDegree;
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    // The regions are collected before any wire is added, so the new wire regions are not cut in
    // the same pass.
    std::vector<Region*> cut;
    for (Region* region : g_mainWindow->getRegionList())
        if (region->visible)
            cut.push_back(region);
    {
        // A dense section takes a while to fit; the wires made before a Cancel stay.
        CadProgress progress("Creating wires from the section");
        // Each region gets an equal part of the progress: with four regions, the third starts at
        // 0.5 and covers 0.25. With none the loop never runs, so nothing is divided by zero.
        for (size_t i = 0; i < cut.size(); ++i)
            if (!addSectionWires(cut[i], ownClipPlane, fitter, angleLimit, progress, double(i) / cut.size(),
                                 1.0 / cut.size()))
                break;
    }
    // Reached after a Cancel too, so that the wires already added are shown.
    refreshCadDocument();
    renderView();
}
