#pragma once

#include <cstring>

// Four doubles handled as one: a control point's x, y, z and weight, or a move and 0. Each lane
// gets exactly the operations of its own scalar sum, so the results are those of summing
// coordinate by coordinate, whatever vector width the code is compiled for.
typedef double Quad __attribute__((vector_size(32)));

// The sums of a polynomial Bezier volume's points in three stages, u first. Each stage starts
// from 0 and adds in index order, so that evaluations sharing a stage (the corners of a search
// box, the steps of a difference quotient) get the same values as evaluating each on its own.
// The control points are quadruples, u index fastest; quadruples are passed by pointer, not by
// value, so that the calling convention does not depend on the vector width.
namespace BernsteinSum {

// True when the processor has 256-bit vectors and the system keeps their state.
inline bool wideVectors()
{
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    return wide;
}

// Runs work with everything it calls compiled into it, for 256-bit vectors when the processor has
// them. Neither copy fuses a multiply with its add, so both give the same results.
template <typename Work> __attribute__((target("avx"), flatten)) void runWide(const Work& work)
{
    work();
}

template <typename Work> __attribute__((flatten)) void runNarrow(const Work& work)
{
    work();
}

template <typename Work> inline void run(const Work& work)
{
    if (wideVectors())
        runWide(work);
    else
        runNarrow(work);
}

// lines[j + countV k] = sum over i of bu[i] P(i, j, k), for the lineCount = countV countW lines.
inline void alongU(const double* points, int countU, int lineCount, const double bu[4], Quad* lines)
{
    for (int l = 0; l < lineCount; ++l) {
        Quad line = {0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < countU; ++i, points += 4) {
            Quad p;
            std::memcpy(&p, points, sizeof p);
            line += bu[i] * p;
        }
        lines[l] = line;
    }
}

// planes[k] = sum over j of bv[j] lines[j + countV k].
inline void alongV(const Quad* lines, int countV, int countW, const double bv[4], Quad* planes)
{
    for (int k = 0; k < countW; ++k) {
        Quad plane = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j < countV; ++j)
            plane += bv[j] * lines[j + countV * k];
        planes[k] = plane;
    }
}

// The first three lanes of the sum over k of bw[k] planes[k].
inline void alongW(const Quad* planes, int countW, const double bw[4], double sum[3])
{
    Quad total = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < countW; ++k)
        total += bw[k] * planes[k];
    sum[0] = total[0];
    sum[1] = total[1];
    sum[2] = total[2];
}

// The polynomial volume's point from the Bernstein values of each direction.
inline void point(const double* points, int countU, int countV, int countW, const double bu[4], const double bv[4],
                  const double bw[4], double sum[3])
{
    Quad lines[16];
    Quad planes[4];
    alongU(points, countU, countV * countW, bu, lines);
    alongV(lines, countV, countW, bv, planes);
    alongW(planes, countW, bw, sum);
}

} // namespace BernsteinSum
