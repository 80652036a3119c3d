/*
 * Feeds a SpeedCalculator byte counts at chosen moments and checks its average and its two
 * parallel sample lists. Clocked starts the calculator at a fixed time and places each count by
 * milliseconds since then, so no test waits for a real clock. Sampling begins three seconds after
 * the start; from then on the speed between the oldest and newest sample in the window is blended
 * into the average.
 */
#include "util/speed_calculator.h"

#include <gtest/gtest.h>

namespace {
struct Clocked
{
    QDateTime t0 = QDateTime::fromString("2024-05-01T10:00:00", Qt::ISODate);
    SpeedCalculator calc;
    Clocked() { calc.start(t0); }
    void at(qint64 ms, qint64 bytes) { calc.update(bytes, t0.addMSecs(ms)); }
};
} // namespace

TEST(SpeedCalculator, WarmUpSamplingAndSmoothing)
{
    Clocked c;
    c.at(0, 500);
    c.at(2999, 900);
    EXPECT_EQ(c.calc.average, 0);
    EXPECT_TRUE(c.calc.timeSamples.isEmpty());
    EXPECT_EQ(c.calc.lastBytes, 900);

    c.at(3000, 0);
    c.at(4000, 1'000'000); // 1,000,000 B/s
    // A fifth of the new speed plus four fifths of the old average: 0.2 * 1,000,000 + 0.8 * 0. One
    // second later it is 0.2 * 1,000,000 + 0.8 * 200,000 = 360,000.
    EXPECT_DOUBLE_EQ(c.calc.average, 200'000);
    c.at(5000, 2'000'000); // 2,000,000 over 2 s
    EXPECT_DOUBLE_EQ(c.calc.average, 360'000);

    c.at(5500, 9'000'000); // too soon: only the last count moves
    EXPECT_EQ(c.calc.lastBytes, 9'000'000);
    EXPECT_EQ(c.calc.timeSamples.size(), 3);
    EXPECT_DOUBLE_EQ(c.calc.average, 360'000);
}

TEST(SpeedCalculator, WindowDropsOldSamplesAndKeepsExactTenSeconds)
{
    Clocked c;
    for (qint64 s = 3; s <= 13; ++s)
        c.at(s * 1000, (s - 3) * 1000);
    EXPECT_EQ(c.calc.timeSamples.first(), 3000); // span exactly 10,000 ms stays
    c.at(14000, 11000);
    EXPECT_EQ(c.calc.timeSamples.first(), 4000); // span 11,000 ms: the 3.0 s sample goes
    EXPECT_EQ(c.calc.timeSamples.size(), c.calc.byteSamples.size());
    EXPECT_EQ(c.calc.timeSamples.last() - c.calc.timeSamples.first(), 10000);
}

TEST(SpeedCalculator, FallingCountLowersTheAverageAndStartResets)
{
    Clocked c;
    c.at(3000, 1000);
    c.at(4000, 101'000);
    const double before = c.calc.average;
    // The speed is (0 - 1000) / 2 s = -500, so the average falls from 20,000 to 15,900.
    c.at(5000, 0); // below the oldest sample: negative speed
    EXPECT_LT(c.calc.average, before);

    const QDateTime restart = c.t0.addMSecs(6000);
    c.calc.start(restart);
    EXPECT_EQ(c.calc.average, 0);
    EXPECT_TRUE(c.calc.byteSamples.isEmpty());
    // The three-second warm-up counts from the new start: 2999 ms adds no sample, 3000 ms does.
    c.calc.update(5, restart.addMSecs(2999));
    EXPECT_TRUE(c.calc.byteSamples.isEmpty());
    c.calc.update(5, restart.addMSecs(3000));
    EXPECT_EQ(c.calc.byteSamples.size(), 1);
}
