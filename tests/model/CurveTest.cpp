#include "model/Curve.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Curve, CalcLengthDropsRepeatedPoints)
{
    CCurve c;
    c.m_pPoints = {{5, 5}, {5, 5}, {5, 5}, {45, 35}};
    c.CalcLength();
    EXPECT_EQ(c.m_pPoints, (std::vector<Point>{{5, 5}, {45, 35}}));
    EXPECT_EQ(c.m_dLength, 50.0);
}
