/*
 * Derives a smoothed speed from cumulative byte counts: start clears the state, and each accepted
 * update blends the slope between the oldest and newest sample into the average.
 */
#include "util/speed_calculator.h"

void SpeedCalculator::start(const QDateTime& time)
{
    startTime = time;
    lastBytes = 0;
    byteSamples.clear();
    timeSamples.clear();
    average = 0;
}

void SpeedCalculator::update(qint64 bytes, const QDateTime& now)
{
    if (!startTime)
        return;
    lastBytes = bytes;
    const qint64 elapsed = startTime->msecsTo(now);
    if (elapsed < kWarmUpMs)
        return;
    if (!timeSamples.isEmpty() && elapsed - timeSamples.last() < kSampleGapMs)
        return;
    byteSamples.append(bytes);
    timeSamples.append(elapsed);
    while (timeSamples.last() - timeSamples.first() > kWindowMs) {
        byteSamples.removeFirst();
        timeSamples.removeFirst();
    }
    if (timeSamples.size() < 2)
        return;
    // From 0 bytes at 3000 ms to 1,000,000 at 4000 ms, speed is 1,000,000 and average rises from 0
    // to 200,000.
    const qint64 span = timeSamples.last() - timeSamples.first();
    const double speed = span > 0 ? static_cast<double>(byteSamples.last() - byteSamples.first()) /
                                        (static_cast<double>(span) / 1000.0)
                                  : 0.0;
    average = speed * kWeight + average * (1.0 - kWeight);
}
