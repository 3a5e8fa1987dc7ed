#pragma once

#include <vtkType.h>

#include <cstddef>
#include <vector>

class DeformVolume;
struct FrozenNode;

// What a frozen lattice adds to its bound points: the Bezier form of the control points' moves
// since the points were bound, for the spans that a moved control point touches. Evaluating it
// costs one term per moved Bezier point of the span, or one tensor contraction when more moved.
class DisplacementField
{
public:
    // From the volume's control points against its binding lattice (equal sizes).
    explicit DisplacementField(const DeformVolume& volume);

    // True when no control point moved: nothing is displaced.
    bool empty() const { return shifts.empty(); }
    // The displacement at (u, v, w) of span into d; false, with d untouched, when the span did
    // not move or lies outside the lattice.
    bool at(int span, double u, double v, double w, double d[3]) const;
    // Adds the displacement of each node to its point in xyz (x, y, z per point, float or double),
    // in parallel: a set holds each bound point once, so no two nodes write the same point.
    // Nodes whose point index is not below limit are skipped.
    template <typename Value> void addTo(Value* xyz, const FrozenNode* nodes, std::size_t count, vtkIdType limit) const;

private:
    struct SpanShift
    {
        // x, y, z and 0 of each local Bezier point's move, u fastest.
        double moves[64][4];
        // Local indices of the points that moved.
        unsigned char moved[64];
        int movedCount = 0;
    };

    int degreeU;
    int degreeV;
    int degreeW;
    // Index into shifts per span, -1 for a span nothing moved.
    std::vector<int> slots;
    std::vector<SpanShift> shifts;
};
