#pragma once

#include "db/cell.h"
#include "db/database_provider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <optional>

// The engine process a run was started on (table `run_engine`), kept while the run is "running".
struct RunEngine
{
    qint64 engineJobId = -1;
    qint64 pid = 0;       // the engine's process id
    QString processStart; // when that process started (platform::processStartTime); empty when
                          // the engine is not on this machine
    bool operator==(const RunEngine&) const = default;
};

struct RunningRun;

// One run of a stored job (table `history`).
struct History
{
    Cell<qint64> id;
    Cell<qint64> jobId;
    Cell<QString> startTime; // local ISO-8601 text with milliseconds
    Cell<qint64> elapsedTime;
    Cell<QString> status; // "running", "completed", "error"
    Cell<qint64> numFiles;
    Cell<qint64> numBytes;
    Cell<qint64> executionType; // 1 scheduled, 0 by hand
    Cell<QString> failureDetails;

    static const QStringList& fields();
    bool isEmpty() const;
    SqlRow toRow() const;
    static History fromRow(const SqlRow& row);
    QString toString() const;
    bool operator==(const History&) const = default;

    // A local time as stored in `startTime`: milliseconds always, microseconds when not 0.
    static QString isoText(const QDateTime& local);

    // The new row id; -1 when the insert failed.
    static QCoro::Task<qint64> insert(History record);
    // A run that is no longer "running" lets go of its engine record.
    static QCoro::Task<void> update(History record);
    // Records the engine process that runs the run of this row.
    static QCoro::Task<void> recordEngine(qint64 historyId, RunEngine engine);
    // Every run left "running", oldest first.
    static QCoro::Task<QList<RunningRun>> runningRuns();
    static QCoro::Task<std::optional<History>> getHistory(qint64 id);
    static QCoro::Task<QList<History>> getHistoryOfJob(qint64 jobId);
    // Runs started between the bounds (both included); a missing bound is 2000-01-01 or
    // 2100-01-01 local midnight.
    static QCoro::Task<QList<History>>
    getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> from, std::optional<QDateTime> to);
    // The newest run, or an empty record.
    static QCoro::Task<History> getLatestHistoryOfJob(qint64 jobId);
    static QCoro::Task<void> updateJobId(qint64 oldJobId, qint64 newJobId);
    static QCoro::Task<void> deleteHistory(qint64 id);
    static QCoro::Task<void> deleteAll(qint64 jobId);
    // Runs that an earlier process left "running" and that cannot end any more, all but those
    // in `except`: they become "error" with `reason` as their failure, keeping the figures last
    // written, and their jobs' last execution becomes `lastExecution`. The number of rows closed.
    static QCoro::Task<int> closeStaleRuns(QList<qint64> except, QString reason, QString lastExecution);
};

// A run left "running", with the engine it was started on when that was recorded.
struct RunningRun
{
    History run;
    std::optional<RunEngine> engine;
};

// A record hashes as its id.
inline size_t qHash(const History& record, size_t seed = 0)
{
    return ::qHash(record.id.valueOr(0), seed);
}
