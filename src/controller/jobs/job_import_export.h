#pragma once

#include "db/job.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

// ---- Job export and import -----------------------------------------------------------------
// The file is one compact JSON array of job rows as Job::toJson writes them.

// What an import takes: a file of at most 320 MB (a job with every exclude pattern ticked takes
// about 4.5 KB in the file, its option record written as an escaped text, so some 70,000 of
// them), job names of at most 80 characters (the sync-job dialog's own limit), remotes and paths
// of at most 4096. The export writes no larger file.
inline constexpr qint64 kMaxImportFileBytes = 320 * 1024 * 1024;
inline constexpr qsizetype kMaxImportedTitleLength = 80;
inline constexpr qsizetype kMaxImportedLocationLength = 4096;

// A file that cannot be imported; the message says why.
class JobImportError : public std::runtime_error
{
public:
    explicit JobImportError(const QString& message, bool tooLarge = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_tooLarge(tooLarge)
    {}
    const QString& message() const { return m_message; }
    // The file is larger than kMaxImportFileBytes: it was refused before it was read.
    bool tooLarge() const { return m_tooLarge; }

private:
    QString m_message;
    bool m_tooLarge = false;
};

// The outcome of an export: the file's path, or the empty path and why nothing was written.
struct JobExport
{
    QString path;
    QString error;
};

// Writes the jobs to a new file in `folder` (the system temporary folder when empty),
// "rclone_jobs_" and the local time: its path, or the empty path and the reason when anything
// failed (the file system's text with the path) or the file would be larger than an import
// reads (kMaxImportFileBytes). The records are written and the file saved on a worker thread.
QCoro::Task<JobExport> exportJobsToTempFile(QList<Job> jobs, QString folder = {});

// The file name for an export at `time`: "rclone_jobs_2024-05-01_12-34-56-789.json".
QString exportFileName(const QDateTime& time);

// Sets all 15 fields of `job` from the element; a missing key gives null, except
// "lastUpdated" and "created", which become the local time now. False (and `error` set) for
// a value of another type, a type other than 7 or 8, a remote name starting with "-", a
// missing source, destination or option record, a name, remote or path with a control
// character or beyond its length, or schedule fields outside their ranges.
bool applyJsonValuesToJob(Job& job, const QJsonObject& element, QString* error);

// Imports every job of the file as a new row, children linked to their new parents, in one
// transaction: the imported records, top-level jobs first. Throws JobImportError (nothing
// stored) for a file that is not a valid job list, naming the first bad element, or that is
// larger than kMaxImportFileBytes (refused before it is read, with tooLarge() set). The file is
// read and checked on a worker thread.
QCoro::Task<QList<Job>> importJobsFromFile(QString path);
