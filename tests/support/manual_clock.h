#pragma once

#include "util/clock.h"

#include <chrono>

// A clock for measured durations that moves only when the test moves it: by `advance`, and by
// `step` at every reading (so that each poll of a watch lasts that long).
class ManualClock : public Clock
{
public:
    explicit ManualClock(std::chrono::milliseconds step = {}) : m_step(step) {}
    std::chrono::steady_clock::time_point steadyNow() const override
    {
        const auto now = m_now;
        m_now += m_step;
        return now;
    }
    void advance(std::chrono::milliseconds by) { m_now += by; }
    void setStep(std::chrono::milliseconds step) { m_step = step; }
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now.time_since_epoch());
    }

private:
    std::chrono::milliseconds m_step;
    mutable std::chrono::steady_clock::time_point m_now{};
};
