#pragma once

#include <QDateTime>

// The source of the local time for code that acts at given times; tests put a fixed one in.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }

    static const Clock& system()
    {
        static const Clock clock;
        return clock;
    }
};
