#pragma once

#include "model/job_stats_item_job_id.h"
#include "model/transferred_item.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// One row of the Completed table: a job whose finished files are known, or one of those files.
struct TransferredJobContent
{
    int jobId = 0;
    QString jobType = QStringLiteral("None");
    QString source;
    QString destination;
    qint64 bytes = 0;      // file rows: the file's bytes
    qint64 totalBytes = 0; // the job's total
    QDateTime startTime;
    QString elapsedTime;
    std::optional<double> speed = 0.0; // bytes per second; none for a run too short to tell
    QString error;                     // file rows: the file's error
    QString fileName;                  // file rows only
    bool isChild = false;
    bool expanded = false;
    qint64 transferredCount = 0;
    qint64 totalCount = 0;
    // Job rows: whether the job went wrong (its final status, its statistics or one of its
    // files), and the engine's own error text when its final status carried one.
    bool failed = false;
    QString jobError;
    // Job rows of a run that was tried again: why each earlier attempt failed, as the Log says.
    QStringList earlierFailures = {};
    // The job ended because the user cancelled it: it, and its files the cancel stopped, read as
    // cancelled rather than as the engine's error.
    bool cancelled = false;
    EngineIdentity engine = {}; // the engine the job ran on

    bool operator==(const TransferredJobContent&) const = default;

    // A file row of `item` under the job row `job`.
    static TransferredJobContent fileRow(const TransferredJobContent& job, const TransferredItem& item);

    QString getSrcRemotePath() const { return jobRowSourceCell(jobType, source, fileName, isChild); }
    QString getDstRemotePath() const
    {
        return jobRowDestinationCell(jobType, destination, fileName, isChild);
    }
    QString displaySpeed() const { return speed ? formatTransferSpeed(*speed) : QStringLiteral("-"); }
    // "0" for nothing, else the readable size of the file's bytes or the job's total.
    QString displaySize() const;
    // "-" when both counts are 0, else "transferred/total".
    QString getFiles() const;
    QString getFormattedStartTime() const;
    // "Error" or "Success" for a job; "Success" or the file's error for a file; the catalogue's
    // "Cancelled" for a cancelled job and the files its cancel stopped.
    QString statusText() const;
    // The whole status for its tooltip: a failed job's engine error when there is one, then the
    // failures of the run's earlier attempts.
    QString statusDetail() const;
    // Whether a file's error is the one the engine gives the files a cancel stopped.
    static bool isCancelError(const QString& error);
};
