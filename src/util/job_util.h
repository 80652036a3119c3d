#pragma once

#include "db/job.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

// ---- Job export and import -----------------------------------------------------------------
// The file is one compact JSON array of job rows as Job::toJson writes them.

// A file that cannot be imported; the message says why.
class JobImportError : public std::runtime_error
{
public:
    explicit JobImportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Writes the jobs to a new file in `folder` (the system temporary folder when empty),
// "rclone_jobs_" and the local time; its path, or the empty text when anything failed.
QCoro::Task<QString> exportJobsToTempFile(QList<Job> jobs, QString folder = {});

// The file name for an export at `time`: "rclone_jobs_2024-05-01_12-34-56-789.json".
QString exportFileName(const QDateTime& time);

// Sets all 15 fields of `job` from the element; a missing key gives null, except
// "lastUpdated" and "created", which become the local time now. False (and `error` set) for
// a value of another type, a type other than 7 or 8, a remote name starting with "-", or
// schedule fields outside their ranges.
bool applyJsonValuesToJob(Job& job, const QJsonObject& element, QString* error);

// Imports every job of the file as a new row, children linked to their new parents, in one
// transaction: the imported records, top-level jobs first. Throws JobImportError (nothing
// stored) for a file that is not a valid job list, naming the first bad element.
QCoro::Task<QList<Job>> importJobsFromFile(QString path);
