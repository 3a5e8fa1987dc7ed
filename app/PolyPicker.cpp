/*
 * Finds the cell, point and normal where a pick ray meets an actor. IntersectActorWithLine
 * searches through a locator built on the data set if there is one, and otherwise cell by cell,
 * with IntersectPolygonFan testing polygonal data. A hit nearer than GlobalTMin is then written to
 * the inherited pick fields. Cell and PointIds are scratch shared by these steps, so each step
 * relies on what the one before it loaded.
 */
#include "app/PolyPicker.h"

#include <vtkAbstractCellLocator.h>
#include <vtkActor.h>
#include <vtkCollection.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkLODProp3D.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTexture.h>
#include <vtkTriangle.h>

#include <vector>

vtkStandardNewMacro(PolyPicker);

PolyPicker::PolyPicker()
{
    Tolerance = 1e-6;
}

int PolyPicker::Pick3DRay(double selectionPt[3], double orient[4], vtkRenderer* renderer)
{
    return vtkPicker::Pick3DRay(selectionPt, orient, renderer);
}

bool PolyPicker::IntersectPolygonFan(vtkCell* cell, const double p1[3], const double p2[3],
                                     double tol, double& t, double x[3], double pcoords[3],
                                     int& subId)
{
    subId = 0;
    pcoords[2] = 0.0;
    vtkNew<vtkTriangle> triangle;
    vtkPoints* points = cell->GetPoints();
    const vtkIdType n = cell->GetNumberOfPoints();
    double p0[3];
    if (n >= 3)
        points->GetPoint(0, p0);
    // A four-point polygon gives (P0, P1, P2) and (P0, P2, P3). With fewer than three points the
    // loop does not run, so lines and vertices report no hit.
    for (vtkIdType i = 1; i + 1 < n; ++i) {
        double pi[3], pj[3];
        points->GetPoint(i, pi);
        points->GetPoint(i + 1, pj);
        double a[3], b[3], normal[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = pj[k] - pi[k];
            b[k] = p0[k] - pi[k];
        }
        vtkMath::Cross(a, b, normal);
        // Normalize returns the former length; zero means the three points span no plane, as when
        // two of them coincide.
        if (vtkMath::Normalize(normal) == 0.0)
            continue;
        // The plane test refuses parameters outside [0, 1]; the caller's range test
        // decides those, so only a parallel line skips the triangle here.
        vtkPlane::IntersectWithLine(p1, p2, normal, p0, t, x);
        if (t >= VTK_DOUBLE_MAX)
            continue;
        triangle->GetPoints()->SetPoint(0, p0);
        triangle->GetPoints()->SetPoint(1, pi);
        triangle->GetPoints()->SetPoint(2, pj);
        double closest[3], local[3], dist2, weights[3];
        int triangleSubId;
        const int inside = triangle->EvaluatePosition(x, closest, triangleSubId, local, dist2, weights);
        // EvaluatePosition returns 1 only for a point inside the triangle. Its distance comes
        // squared, hence tol * tol.
        if (inside == 1 && dist2 <= tol * tol) {
            pcoords[0] = local[0];
            pcoords[1] = local[1];
            return true;
        }
    }
    pcoords[0] = 0.0;
    pcoords[1] = 0.0;
    return false;
}

// Loads Cell anew, because the search reuses it for each candidate and leaves the last one tested
// there. PointIds must be filled before GetSubCell reads them.
void PolyPicker::fetchCell(vtkDataSet* data, vtkIdType cellId, int subCell)
{
    const int cellType = data->GetCellType(cellId);
    if (HasSubCells(cellType)) {
        data->GetCellPoints(cellId, PointIds);
        GetSubCell(data, PointIds, subCell, cellType, Cell);
    } else {
        data->GetCell(cellId, Cell);
    }
}

void PolyPicker::recordTexture(vtkProp3D* prop)
{
    if (auto* actor = vtkActor::SafeDownCast(prop)) {
        Texture = actor->GetTexture();
    } else if (auto* lod = vtkLODProp3D::SafeDownCast(prop)) {
        lod->GetLODTexture(lod->GetPickLODID(), &Texture);
    }
}

void PolyPicker::recordTexturePick(vtkDataSet* data, const double* weights)
{
    vtkImageData* image = Texture->GetInput();
    DataSet = image;
    int extent[6];
    image->GetExtent(extent);
    int dimensions[3];
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
        dimensions[i] = extent[2 * i + 1] - extent[2 * i] + 1;
        valid = valid && dimensions[i] > 0;
    }
    double tcoord[3];
    if (valid && ComputeSurfaceTCoord(data, Cell, weights, tcoord)) {
        double x[3];
        // Pixel centres lie at whole indices, hence the - 0.5. In an extent of 0 to 255, a texture
        // coordinate of 0.5 gives 0 + 0.5 * 256 - 0.5 = 127.5, the middle of the image.
        for (int i = 0; i < 3; ++i)
            x[i] = extent[2 * i] + tcoord[i] * dimensions[i] - 0.5;
        SetImageDataPickInfo(x, extent);
    }
}

// Returns the parameter of the hit along p1-p2, or VTK_DOUBLE_MAX for a miss. t1 and t2 bound the
// stretch of the line that counts.
double PolyPicker::IntersectActorWithLine(const double p1[3], const double p2[3], double t1,
                                          double t2, double tol, vtkProp3D* prop,
                                          vtkMapper* mapper)
{
    vtkDataSet* data = vtkDataSet::SafeDownCast(mapper->GetInputDataObject(0, 0));
    if (!data)
        return VTK_DOUBLE_MAX;
    const bool polygonal = vtkPolyData::SafeDownCast(data) != nullptr;

    vtkAbstractCellLocator* locator = nullptr;
    Locators->InitTraversal();
    while (vtkObject* item = Locators->GetNextItemAsObject()) {
        auto* candidate = static_cast<vtkAbstractCellLocator*>(item);
        if (candidate->GetDataSet() == data) {
            locator = candidate;
            break;
        }
    }

    const bool clipped = t1 != 0.0 || t2 != 1.0;
    double q1[3], q2[3];
    for (int k = 0; k < 3; ++k) {
        q1[k] = clipped ? p1[k] * (1.0 - t1) + p2[k] * t1 : p1[k];
        q2[k] = clipped ? p1[k] * (1.0 - t2) + p2[k] * t2 : p2[k];
    }
    // Maps a parameter on the shortened line q1-q2 back to p1-p2, so that hits can be compared.
    // With t1 = 0.2 and t2 = 0.8, 0.25 becomes 0.2 * 0.75 + 0.8 * 0.25 = 0.35.
    auto stretch = [&](double t) { return clipped ? t1 * (1.0 - t) + t2 * t : t; };

    double tMin = VTK_DOUBLE_MAX;
    double best[3] = {0.0, 0.0, 0.0};
    double bestPCoords[3] = {0.0, 0.0, 0.0};
    vtkIdType bestCellId = -1;
    int bestSubId = -1;
    int bestSubCell = -1;

    if (locator) {
        double t;
        if (!locator->IntersectWithLine(q1, q2, tol, t, best, bestPCoords, bestSubId, bestCellId, Cell))
            return VTK_DOUBLE_MAX;
        tMin = stretch(t);
        if (HasSubCells(Cell->GetCellType()))
            SubCellFromCell(Cell, bestSubId);
    } else {
        double pDistMin = VTK_DOUBLE_MAX;
        const vtkIdType cellCount = data->GetNumberOfCells();
        for (vtkIdType cellId = 0; cellId < cellCount; ++cellId) {
            const int cellType = data->GetCellType(cellId);
            const bool hasSubCells = HasSubCells(cellType) != 0;
            int subCells = 1;
            if (hasSubCells) {
                data->GetCellPoints(cellId, PointIds);
                subCells = GetNumberOfSubCells(PointIds, cellType);
            } else {
                data->GetCell(cellId, Cell);
            }
            for (int subCell = 0; subCell < subCells; ++subCell) {
                if (hasSubCells)
                    GetSubCell(data, PointIds, subCell, cellType, Cell);
                double t, x[3], pcoords[3];
                int subId;
                bool hit;
                if (polygonal) {
                    // The fan test gets the whole line, so its t needs no stretching; the range
                    // test below confines it to t1 to t2.
                    hit = IntersectPolygonFan(Cell, p1, p2, tol, t, x, pcoords, subId);
                } else {
                    hit = Cell->IntersectWithLine(q1, q2, tol, t, x, pcoords, subId) != 0;
                    t = stretch(t);
                }
                if (!hit || t > tMin + Tolerance || t < t1 || t > t2)
                    continue;
                const double pDist = Cell->GetParametricDistance(pcoords);
                // The smaller parametric distance wins among hits no more than Tolerance behind
                // the best: after one at t = 0.4 with distance 0.01, one at 0.4000005 with
                // distance 0 replaces it. At equal distances the smaller t wins.
                if (pDist < pDistMin || (pDist == pDistMin && t < tMin)) {
                    tMin = t;
                    pDistMin = pDist;
                    for (int k = 0; k < 3; ++k) {
                        best[k] = x[k];
                        bestPCoords[k] = pcoords[k];
                    }
                    bestCellId = cellId;
                    bestSubId = hasSubCells ? subCell : subId;
                    bestSubCell = hasSubCells ? subCell : -1;
                }
            }
        }
    }

    // GlobalTMin is the nearest hit recorded so far in this pick. A hit that is no nearer is still
    // returned, but leaves the recorded pick alone.
    if (bestCellId < 0 || tMin >= GlobalTMin)
        return tMin;

    ResetPickInfo();
    if (!locator)
        fetchCell(data, bestCellId, bestSubCell);
    // Sized only now, because the cell just loaded decides how many weights EvaluateLocation
    // writes.
    std::vector<double> weights(static_cast<size_t>(Cell->GetNumberOfPoints()));
    double location[3];
    Cell->EvaluateLocation(bestSubId, bestPCoords, location, weights.data());
    Mapper = mapper;
    recordTexture(prop);

    if (PickTextureData && Texture) {
        recordTexturePick(data, weights.data());
    } else {
        DataSet = data;
        CellId = bestCellId;
        SubId = bestSubId;
        for (int k = 0; k < 3; ++k)
            PCoords[k] = bestPCoords[k];
        // Later points overwrite earlier ones: weights 0.7, 0.2 and 0.1 record the third point,
        // and 0.7, 0.3 and 0 the second.
        for (vtkIdType i = 0; i < Cell->GetNumberOfPoints(); ++i) {
            if (weights[static_cast<size_t>(i)] > 0.0)
                PointId = Cell->GetPointId(i);
        }
    }

    for (int k = 0; k < 3; ++k)
        MapperPosition[k] = best[k];
    // Without a surface normal, the direction back along the ray towards p1 takes its place.
    if (!ComputeSurfaceNormal(data, Cell, weights.data(), MapperNormal)) {
        for (int k = 0; k < 3; ++k)
            MapperNormal[k] = p1[k] - p2[k];
        vtkMath::Normalize(MapperNormal);
    }
    return tMin;
}
