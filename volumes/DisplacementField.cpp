#include "volumes/DisplacementField.h"

#include "volumes/BernsteinSum.h"
#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"
#include "volumes/FrozenNode.h"

#include <vtkSMPTools.h>

#include <algorithm>

namespace {

// Nodes handed to one worker at a time: a displacement costs tens of nanoseconds.
constexpr vtkIdType displacementGrain = 8192;

} // namespace

DisplacementField::DisplacementField(const DeformVolume& volume)
    : degreeU(volume.orderU - 1)
    , degreeV(volume.orderV - 1)
    , degreeW(volume.orderW - 1)
{
    const int nu = volume.nu;
    const int nv = volume.nv;
    const int nw = volume.nw;
    const std::vector<Point3D>& now = volume.controlPoints;
    const std::vector<Point3D>& bound = volume.bindingLattice;
    if (bound.size() != now.size())
        return;
    const int mu = nu - degreeU;
    const int mv = nv - degreeV;
    const int mw = nw - degreeW;
    slots.assign(static_cast<size_t>(mu) * mv * mw, -1);

    // A lattice point (i, j, k) lies in the spans su = i - degreeU ... i (within the lattice), likewise v and w.
    bool anyMoved = false;
    for (int k = 0; k < nw; ++k)
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const size_t at = i + static_cast<size_t>(nu) * (j + static_cast<size_t>(nv) * k);
                if (now[at].x == bound[at].x && now[at].y == bound[at].y && now[at].z == bound[at].z)
                    continue;
                anyMoved = true;
                for (int sw = std::max(0, k - degreeW); sw <= std::min(mw - 1, k); ++sw)
                    for (int sv = std::max(0, j - degreeV); sv <= std::min(mv - 1, j); ++sv)
                        for (int su = std::max(0, i - degreeU); su <= std::min(mu - 1, i); ++su)
                            slots[su + static_cast<size_t>(mu) * (sv + static_cast<size_t>(mv) * sw)] = 0;
            }
    if (!anyMoved) {
        slots.clear();
        return;
    }

    // The Bezier form is linear in the control points: converting the moves gives the moves of the Bezier points.
    const int countU = degreeU + 1;
    const int countV = degreeV + 1;
    const int countW = degreeW + 1;
    const int localCount = countU * countV * countW;
    double local[64 * 4];
    for (int sw = 0; sw < mw; ++sw)
        for (int sv = 0; sv < mv; ++sv)
            for (int su = 0; su < mu; ++su) {
                int& slot = slots[su + static_cast<size_t>(mu) * (sv + static_cast<size_t>(mv) * sw)];
                if (slot < 0)
                    continue;
                double* p = local;
                for (int c = 0; c < countW; ++c)
                    for (int b = 0; b < countV; ++b)
                        for (int a = 0; a < countU; ++a, p += 4) {
                            const size_t at = (su + a) + static_cast<size_t>(nu) * ((sv + b) + static_cast<size_t>(nv) * (sw + c));
                            p[0] = now[at].x - bound[at].x;
                            p[1] = now[at].y - bound[at].y;
                            p[2] = now[at].z - bound[at].z;
                            p[3] = 0.0;
                        }
                volume.convertSpanToBezier(su, sv, sw, local);
                SpanShift shift;
                for (int m = 0; m < localCount; ++m) {
                    const double* q = local + 4 * m;
                    std::copy(q, q + 4, shift.moves[m]);
                    if (q[0] != 0.0 || q[1] != 0.0 || q[2] != 0.0)
                        shift.moved[shift.movedCount++] = static_cast<unsigned char>(m);
                }
                slot = static_cast<int>(shifts.size());
                shifts.push_back(shift);
            }
}

bool DisplacementField::at(int span, double u, double v, double w, double d[3]) const
{
    if (span < 0 || static_cast<size_t>(span) >= slots.size() || slots[span] < 0)
        return false;
    const SpanShift& shift = shifts[slots[span]];
    BernsteinSum::run([&] {
        double bu[4], bv[4], bw[4];
        BezierVolume::bernstein(degreeU, u, bu);
        BezierVolume::bernstein(degreeV, v, bv);
        BezierVolume::bernstein(degreeW, w, bw);
        const int countU = degreeU + 1;
        const int countV = degreeV + 1;
        const int countW = degreeW + 1;
        // A term per moved point costs about five operations; the contraction three per point and stage.
        if (5 * shift.movedCount <= 3 * (countU * countV * countW + countV * countW + countW)) {
            d[0] = d[1] = d[2] = 0.0;
            for (int m = 0; m < shift.movedCount; ++m) {
                const int local = shift.moved[m];
                const int a = local % countU;
                const int b = (local / countU) % countV;
                const int c = local / (countU * countV);
                const double weight = bu[a] * bv[b] * bw[c];
                const double* q = shift.moves[local];
                d[0] += weight * q[0];
                d[1] += weight * q[1];
                d[2] += weight * q[2];
            }
        } else {
            BernsteinSum::point(shift.moves[0], countU, countV, countW, bu, bv, bw, d);
        }
    });
    return true;
}

template <typename Value>
void DisplacementField::addTo(Value* xyz, const FrozenNode* nodes, size_t count, vtkIdType limit) const
{
    vtkSMPTools::For(vtkIdType(0), vtkIdType(count), displacementGrain, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType n = begin; n < end; ++n) {
            const FrozenNode& node = nodes[n];
            double d[3];
            if (node.pointIndex < 0 || node.pointIndex >= limit || !at(node.spanIndex, node.u, node.v, node.w, d))
                continue;
            Value* p = xyz + 3 * static_cast<size_t>(node.pointIndex);
            p[0] = static_cast<Value>(p[0] + d[0]);
            p[1] = static_cast<Value>(p[1] + d[1]);
            p[2] = static_cast<Value>(p[2] + d[2]);
        }
    });
}

template void DisplacementField::addTo(float*, const FrozenNode*, size_t, vtkIdType) const;
template void DisplacementField::addTo(double*, const FrozenNode*, size_t, vtkIdType) const;
