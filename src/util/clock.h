#pragma once

#include <QDateTime>
#include <chrono>

// The source of the local time for code that acts at given times; tests put a fixed one in.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // For measuring how long something lasts: never goes back, whatever the local time does.
    virtual std::chrono::steady_clock::time_point steadyNow() const
    {
        return std::chrono::steady_clock::now();
    }

    static const Clock& system()
    {
        static const Clock clock;
        return clock;
    }
};
