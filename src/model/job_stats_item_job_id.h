#pragma once

#include "model/engine_identity.h"

#include <QString>

// The source and destination cells of a job table row. `source` and `destination` are the
// job's two sides as one text each; `fileName` is the file of a file row as the engine names it.
// Download and rename rows show the destination's folder (job) or its last segment (file); a
// file of a copy, move or upload is "(New)" at the destination, of a delete "(Delete)"; file
// rows show the file's path inside the job's source.
QString jobRowSourceCell(const QString& jobType, const QString& source, const QString& fileName,
                         bool isChild);
QString jobRowDestinationCell(const QString& jobType, const QString& destination, const QString& fileName,
                              bool isChild);

// Bytes per second with two decimals: "1.50 MB/s", "12.00 kB/s", "0.00 B/s".
QString formatTransferSpeed(double bytesPerSecond);

// One row of the Transferring table: a running job, or one of its files in flight.
struct JobStatsItemContent
{
    int jobId = 0;
    QString jobType = QStringLiteral("None"); // the label of the job's kind
    QString source;                           // the job's source as one text
    QString destination;
    qint64 bytes = 0;
    qint64 total = 0;
    double speed = 0; // bytes per second
    QString fileName; // file rows only
    bool isChild = false;
    bool expanded = true;
    EngineIdentity engine = {}; // the engine the job runs on

    bool operator==(const JobStatsItemContent&) const = default;

    QString receivedSize() const;
    QString displaySize() const;
    QString displaySpeed() const { return formatTransferSpeed(speed); }
    // "0%" without a total; else one decimal, above 100 when more arrived than announced.
    QString displayPercentage() const;
    // 0 to 1 (more when bytes exceed the total); 0 without a total.
    double getProgress() const;
    // "HH:MM:SS" at the current speed; 00:00:00 at a standstill or when nothing is left.
    QString getRemainingTime() const;
    QString getSrcRemotePath() const { return jobRowSourceCell(jobType, source, fileName, isChild); }
    QString getDstRemotePath() const
    {
        return jobRowDestinationCell(jobType, destination, fileName, isChild);
    }
};
