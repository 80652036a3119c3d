#pragma once

#include <QDateTime>
#include <QList>
#include <optional>

// Turns a growing byte count, reported now and then, into a smoothed speed in bytes per
// second: ignores the first 3 s, samples at most once a second over a 10 s window and
// smooths exponentially (the newest speed weighs 0.2).
class SpeedCalculator
{
public:
    static constexpr qint64 kWarmUpMs = 3000;
    static constexpr qint64 kWindowMs = 10000;
    static constexpr qint64 kSampleGapMs = 1000;
    static constexpr double kWeight = 0.2;

    SpeedCalculator() { start(QDateTime::currentDateTime()); }

    void start(const QDateTime& startTime);
    // Feeds the cumulative byte count, timed now.
    void update(qint64 bytes) { update(bytes, QDateTime::currentDateTime()); }
    void update(qint64 bytes, const QDateTime& now);

    std::optional<QDateTime> startTime;
    qint64 lastBytes = 0;
    QList<qint64> byteSamples;
    QList<qint64> timeSamples; // milliseconds since startTime
    double average = 0;
};
