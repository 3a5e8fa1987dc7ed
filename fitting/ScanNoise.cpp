#include "fitting/ScanNoise.h"

#include "fitting/CellGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Calibrated on uniform noise over smooth meshes: the median spread of the offsets is this
// share of the noise's standard deviation.
constexpr double medianSpreadPerNoise = 0.86;
// A smooth mesh, even one a CAD program wrote coarsely round its fillets, spreads its offsets
// by less than this share of its edges' length (a machined part's coarse regions by up to half
// a per cent); a scanner's noise by more (a hundredth of its sides' length by about 0.8 %).
constexpr double smoothShare = 0.008;

double median(std::vector<double>& values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

double scanNoise(vtkPoints* points, vtkCellArray* polys)
{
    if (!points || !polys)
        return 0.0;
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<std::set<vtkIdType>> neighbours(static_cast<size_t>(count));
    std::vector<int> cellsAround(size_t(count), 0);
    std::vector<gp_XYZ> normals(size_t(count), gp_XYZ(0.0, 0.0, 0.0));
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polys->GetNumberOfCells(); ++k) {
        polys->GetCellAtId(k, npts, pts);
        if (npts < 3)
            continue;
        const gp_XYZ area = doubleAreaVector(points, npts, pts).XYZ();
        for (vtkIdType i = 0; i < npts; ++i) {
            const size_t p = size_t(pts[i]);
            neighbours[p].insert(pts[(i + 1) % npts]);
            neighbours[p].insert(pts[(i + npts - 1) % npts]);
            ++cellsAround[p];
            // Cells written the other way round still add to the same side.
            normals[p] += normals[p].Dot(area) < 0.0 ? area.Reversed() : area;
        }
    }
    // An inner point is ringed by as many cells as it has neighbours; a boundary point's
    // neighbours lie to one side and its offset is the surface's bend, not noise.
    std::vector<double> offsets(size_t(count), 0.0);
    std::vector<bool> inner(size_t(count), false);
    for (vtkIdType p = 0; p < count; ++p) {
        const std::set<vtkIdType>& ring = neighbours[size_t(p)];
        const double length = normals[size_t(p)].Modulus();
        if (ring.size() < 3 || int(ring.size()) != cellsAround[size_t(p)] || !(length > 0.0))
            continue;
        gp_XYZ centre(0.0, 0.0, 0.0);
        for (vtkIdType q : ring)
            centre += pointOf(points, q).XYZ() / double(ring.size());
        offsets[size_t(p)] = (pointOf(points, p).XYZ() - centre).Dot(normals[size_t(p)] / length);
        inner[size_t(p)] = true;
    }
    std::vector<double> spreads, shares;
    for (vtkIdType p = 0; p < count; ++p) {
        if (!inner[size_t(p)])
            continue;
        double sum = 0.0, length = 0.0;
        int counted = 0;
        for (vtkIdType q : neighbours[size_t(p)]) {
            if (!inner[size_t(q)])
                continue;
            const bool alike = normals[size_t(p)].Dot(normals[size_t(q)]) >= 0.0;
            sum += alike ? offsets[size_t(q)] : -offsets[size_t(q)];
            length += (pointOf(points, q).XYZ() - pointOf(points, p).XYZ()).Modulus();
            ++counted;
        }
        if (counted < 3)
            continue;
        const double spread = std::abs(offsets[size_t(p)] - sum / counted);
        spreads.push_back(spread);
        shares.push_back(spread * counted / length);
    }
    if (spreads.empty() || !(median(shares) > smoothShare))
        return 0.0;
    return median(spreads) / medianSpreadPerNoise;
}
