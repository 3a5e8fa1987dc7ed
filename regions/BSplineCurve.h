#pragma once

// A working record over a caller's B-spline curve, filled per row and per column
// while a control net is drawn. It owns nothing.
struct BSplineCurve
{
    // Splits the curve into its Bézier segments by knot insertion. The control
    // points are first made homogeneous in place (x, y, z multiplied by w), and the
    // caller's curve keeps them so. Spans shorter than 1e-4 give no segment.
    // out receives, segment after segment, `order` points of four doubles; the caller
    // sizes it for (pointCount − order + 1) · order points.
    void decomposeToBezier(int* segmentCount, double* out);

    // Rewrites the degree + 1 points in output slot `slot` into the Bézier form of
    // span `span`, or sets *empty and leaves them when the span is shorter than 1e-4.
    static void convertSpanToBezier(const double* knots, int degree, int span, int slot, double* out,
                                    int* empty);

    int order = 0;
    double* knots = nullptr;
    int knotCount = 0;
    double* points = nullptr; // x, y, z, w per control point
    int pointCount = 0;
};
