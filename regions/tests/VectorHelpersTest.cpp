#include "regions/VectorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct AngleCase
{
    const char* name;
    double a[3];
    double b[3];
    bool unitForm;
    double expected;
};

TEST(VectorHelpers, AnglesClampTheCosine)
{
    const AngleCase cases[] = {
        {"equal unit vectors", {0.6, 0.0, 0.8}, {0.6, 0.0, 0.8}, true, 0.0},
        {"opposite unit vectors", {1, 0, 0}, {-1, 0, 0}, true, M_PI},
        {"unit vectors nearly parallel", {1, 0, 0}, {0.9999995, 0.001, 0}, true, 0.0},
        {"perpendicular of any length", {2, 0, 0}, {0, 3, 0}, false, M_PI / 2},
        {"opposite of any length", {0, 0, 5}, {0, 0, -0.5}, false, M_PI},
        {"nearly parallel of any length", {1, 0, 0}, {1, 0.0001, 0}, false, 0.0},
        {"45 degrees of any length", {3, 0, 0}, {2, 2, 0}, false, M_PI / 4},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        double out = -1.0;
        const double angle = c.unitForm ? angleBetweenUnitVectors(c.a, c.b, out) : angleBetweenVectors(c.a, c.b, out);
        EXPECT_NEAR(angle, c.expected, 1e-12);
        EXPECT_EQ(out, angle);
    }
}

TEST(VectorHelpers, CrossProductNormalisationAndDistance)
{
    const float x[3] = {1, 0, 0};
    const float y[3] = {0, 1, 0};
    float z[3] = {};
    unitCrossProduct(x, y, z);
    EXPECT_FLOAT_EQ(z[0], 0.0f);
    EXPECT_FLOAT_EQ(z[1], 0.0f);
    EXPECT_FLOAT_EQ(z[2], 1.0f);

    const float a[3] = {0, 3, 0};
    const float b[3] = {0, 0, -2};
    unitCrossProduct(a, b, z);
    EXPECT_FLOAT_EQ(z[0], -1.0f);
    EXPECT_FLOAT_EQ(z[1], 0.0f);
    EXPECT_FLOAT_EQ(z[2], 0.0f);

    // Parallel vectors have no direction: the zero vector, never NaN.
    const float twiceX[3] = {2, 0, 0};
    unitCrossProduct(x, twiceX, z);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_EQ(z[1], 0.0f);
    EXPECT_EQ(z[2], 0.0f);

    double v[3] = {3, 0, 4};
    const std::array<double, 3> copy = normalizeVector(v);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[1], 0.0);
    EXPECT_DOUBLE_EQ(v[2], 0.8);
    EXPECT_EQ(copy, (std::array<double, 3>{v[0], v[1], v[2]}));

    const double p[3] = {1, 2, 3};
    const double q[3] = {-1, 4, 3.5};
    EXPECT_DOUBLE_EQ(squaredDistance(p, q), 8.25);
}

} // namespace
