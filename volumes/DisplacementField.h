#pragma once

#include <vector>

class DeformVolume;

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
