#pragma once

#include <QCoroTask>
#include <QList>
#include <chrono>

// Stops engine jobs and waits for their end: before a stored job runs again, so the new run
// never writes to the same destination as the old one, and before the program ends its
// engine, so no transfer is cut off halfway with its unfinished file left behind.
struct EngineJobStopper
{
    std::chrono::milliseconds timeout{15000};
    std::chrono::milliseconds pollInterval{250};

    // Asks the engine to stop every job, then polls each until the engine reports it
    // finished (or no longer knows it). The ids that were still not finished when the
    // timeout passed, in the given order; empty when all stopped.
    QCoro::Task<QList<int>> stopAndWait(QList<int> engineJobIds) const;
    // Every job of the selected engine that has not finished, stopped as the user's Cancel
    // stops it (nothing runs it again), then waited for as stopAndWait does.
    QCoro::Task<QList<int>> stopAllRunning() const;

private:
    QCoro::Task<QList<int>> waitForEnd(QList<int> engineJobIds) const;
};
