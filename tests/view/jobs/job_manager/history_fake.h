/*
 * Replaces the stored job history in tests of the history tables and offers builders for its rows
 * and pictures. Tests fill the runs by job, hand source() to the code under test, and then inspect
 * the recorded reads and calls. An optional delay makes an answer arrive late.
 */
#pragma once

#include "view/jobs/job_manager/job_history_tab_content.h"

#include <QCoroTimer>
#include <QDir>
#include <QMap>
#include <QWidget>
#include <chrono>

// An in-memory history store behind the history tables: runs by job, filtered by start-time
// text as the real store compares them, every call recorded.
struct HistoryFake
{
    struct Read
    {
        qint64 jobId;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
    };
    QMap<qint64, QList<JobHistoryRow>> runs;
    QList<Read> reads;
    QList<QString> calls; // "read 1", "remove 7", "removeAll 2" in call order
    std::chrono::milliseconds delay{0};

    // The fixed width down to milliseconds makes text order equal time order. An end of 23:59:59
    // becomes "23:59:59.000", so a run at 23:59:59.500 lies after it.
    static QString iso(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

    // The functions capture this object, so it must outlive the widgets that hold the source.
    JobHistorySource source()
    {
        JobHistorySource s;
        s.read = [this](qint64 jobId, std::optional<QDateTime> from,
                        std::optional<QDateTime> to) -> QCoro::Task<QList<JobHistoryRow>> {
            reads.append({jobId, from, to});
            calls.append(QStringLiteral("read %1").arg(jobId));
            // An open end becomes a bare year that sorts before or after the dates in use:
            // "2026-03-01..." lies between "2000" and "2100". Runs without a start time pass every
            // range.
            const QString lo = from ? iso(*from) : QStringLiteral("2000");
            const QString hi = to ? iso(*to) : QStringLiteral("2100");
            QList<JobHistoryRow> found;
            for (const JobHistoryRow& row : runs.value(jobId))
                if (!row.startTime || (*row.startTime >= lo && *row.startTime <= hi))
                    found.append(row);
            // The rows are already chosen here, so a delayed answer carries the state at the time
            // of the call.
            if (delay.count() > 0)
                co_await QCoro::sleepFor(delay);
            co_return found;
        };
        s.remove = [this](qint64 id) {
            calls.append(QStringLiteral("remove %1").arg(id));
            // Only the run's id is given, so every job is searched.
            for (auto& list : runs)
                list.removeIf([id](const JobHistoryRow& r) { return r.id == id; });
        };
        s.removeAll = [this](qint64 jobId) {
            calls.append(QStringLiteral("removeAll %1").arg(jobId));
            runs.remove(jobId);
        };
        return s;
    }
};

inline JobHistoryRow run(qint64 id, const QString& start, QString status = QStringLiteral("completed"),
                         std::optional<qint64> elapsed = 10, std::optional<qint64> bytes = 2048,
                         std::optional<qint64> files = 2, qint64 executionType = 0)
{
    return JobHistoryRow{id, executionType, start, elapsed, std::move(status), bytes, files};
}

inline void saveHistoryShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-job-manager-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}
