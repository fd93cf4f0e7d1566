// The machine's motion model against trapezoids worked out by hand, and the simulated machine's
// head along them. Every case: 40 pulses per mm, every tool at 50 cm/s, 3000 mm/s² and a junction
// deviation of 0.05 mm. Getting up to 500 mm/s from a stop takes 1/6 s and 41.667 mm.
#include "Motion.h"
#include "link/MachineMotion.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

constexpr int32_t kMm = 40;

MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 50;
    para.headStopPlace = 1; // the head stays at (0, 0) after the page
    return para;
}

double RunSeconds(const std::vector<WireRecord>& records)
{
    return PageMotion(records, {}, {}, Machine()).Seconds();
}

// 100 mm from a stop to a stop: up in 1/6 s over 41.667 mm, on for 16.667 mm at 500 mm/s
// (1/30 s), down in 1/6 s.
constexpr double kHundredMm = 1.0 / 6 + 1.0 / 30 + 1.0 / 6;
// A 90 degree corner: sin(45°) = 0.70711, v² = 3000 · 0.05 · 0.70711 / 0.29289 = 362.13, so
// 19.030 mm/s. 100 mm from a stop into that corner: up in 1/6 s, down from 500 to 19.030 mm/s in
// 0.160323 s over 41.606 mm, the 16.727 mm between at 500 mm/s in 0.033454 s.
constexpr double kCornerSpeed = 19.0298;
constexpr double kHundredMmIntoCorner = 1.0 / 6 + 0.160323 + 0.033454;

} // namespace

TEST(Motion, TrapezoidsByHand)
{
    const struct {
        const char* what;
        std::vector<WireRecord> records;
        double seconds;
    } cases[] = {
        {"one long move", {{100 * kMm, 0, 'M'}, {0, 0, 'M'}}, 2 * kHundredMm},
        // 10 mm never reach the speed: up to sqrt(3000 · 10) = 173.21 mm/s and down, 0.11547 s.
        {"one short move", {{10 * kMm, 0, 'M'}, {0, 0, 'M'}}, 2 * 0.115470},
        // A move split in two along a straight line is the same move.
        {"straight on", {{50 * kMm, 0, 'M'}, {100 * kMm, 0, 'M'}, {0, 0, 'M'}}, 2 * kHundredMm},
        // Twenty 1 mm moves in a line: 20 mm to sqrt(3000 · 20) = 244.95 mm/s and down, 0.163299 s.
        {"many short moves", {}, 0.163299 + 0.163299},
        // Back where it came from: the head stops to reverse.
        {"reversal", {{100 * kMm, 0, 'M'}, {0, 0, 'M'}, {100 * kMm, 0, 'M'}, {0, 0, 'M'}}, 4 * kHundredMm},
        // The tool changes: the head stops between the move and the cut, and again before it
        // travels the 200 mm back (116.667 mm of them at 500 mm/s, 0.233333 s).
        {"tool change", {{100 * kMm, 0, 'M'}, {200 * kMm, 0, 'F'}, {0, 0, 'M'}}, 2 * kHundredMm + 1.0 / 3 + 0.233333},
        // The second side leaves the corner as the first came in; the 141.421 mm back to the
        // start are 58.088 mm at 500 mm/s (0.116176 s) between the two ramps.
        {"square corner",
         {{100 * kMm, 0, 'F'}, {100 * kMm, 100 * kMm, 'F'}, {0, 0, 'M'}},
         2 * kHundredMmIntoCorner + 1.0 / 3 + 0.116176},
    };
    for (const auto& c : cases) {
        std::vector<WireRecord> records = c.records;
        if (records.empty()) {
            for (int k = 1; k <= 20; ++k)
                records.push_back({k * kMm, 0, 'P'});
            records.push_back({0, 0, 'M'});
        }
        EXPECT_NEAR(RunSeconds(records), c.seconds, 2e-6) << c.what;
    }
}

// The two sides of the corner meet at its speed, and each move is a trapezoid the acceleration
// can run: up to 500 mm/s, down to the corner.
TEST(Motion, CornerSpeedJoinsTheMoves)
{
    const std::vector<WireRecord> records = {{100 * kMm, 0, 'F'}, {100 * kMm, 100 * kMm, 'F'}};
    const PageMotion motion(records, {}, {}, Machine());
    ASSERT_EQ(motion.Moves(), 3u);
    const Trapezoid in = motion.Move(0).profile;
    const Trapezoid out = motion.Move(1).profile;
    EXPECT_NEAR(in.exit, kCornerSpeed, 1e-4);
    EXPECT_EQ(in.exit, out.entry);
    EXPECT_EQ(in.cruise, 500.0);
    EXPECT_EQ(motion.Move(2).profile.entry, 0.0); // the tool changes for the move to the stop place
}

// The simulated head along a 100 mm move: after 0.1 s it has covered 3000 · 0.1² / 2 = 15 mm,
// after 0.2 s 41.667 + 500 · (0.2 - 1/6) = 58.333 mm; halfway in time it is halfway along.
TEST(Motion, SimulatedHeadFollowsTheTrapezoid)
{
    const std::vector<WireRecord> records = {{100 * kMm, 0, 'M'}};
    MachinePara para = Machine();
    para.headStopPlace = 0; // the stop place is the last point: no move after it
    const PageMotion motion(records, {}, {}, para);
    const sim::Path path = sim::PathOf(motion, {});
    EXPECT_NEAR(path.Duration(), kHundredMm, 1e-9);
    const struct {
        double seconds;
        int32_t x;
    } moments[] = {{0.0, 0}, {0.1, 15 * kMm}, {0.2, 2333}, {kHundredMm / 2, 50 * kMm}, {1.0, 100 * kMm}};
    for (const auto& m : moments) {
        EXPECT_NEAR(path.At(m.seconds).x, m.x, 1) << m.seconds;
        EXPECT_EQ(path.At(m.seconds).y, 0) << m.seconds;
    }
}
