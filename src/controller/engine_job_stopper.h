#pragma once

#include <QCoroTask>
#include <QList>
#include <chrono>

// Stops engine jobs before a stored job runs again, so the new run never writes to the same
// destination as the old one.
struct EngineJobStopper
{
    std::chrono::milliseconds timeout{15000};
    std::chrono::milliseconds pollInterval{250};

    // Asks the engine to stop every job, then polls each until the engine reports it
    // finished (or no longer knows it). The ids that were still not finished when the
    // timeout passed, in the given order; empty when all stopped.
    QCoro::Task<QList<int>> stopAndWait(QList<int> engineJobIds) const;
};
