#pragma once

#include <QDateTime>
#include <QString>

// The outcome of one engine request in the job state log.
enum class OperationStatus { success, failed, exception };

QString operationStatusText(OperationStatus status); // "OperationStatus.success", ...

// The kind of a tracked engine job.
enum class JobGroupType { copy, move, download, delete_, sync, upload, rename, newFolder };

QString jobGroupTypeLabel(JobGroupType type); // "Copy", "Move", ...
QString jobGroupTypeText(JobGroupType type);  // "JobGroupType.copy", ...

struct JobStateLogItem
{
    QDateTime timestamp;
    QString eventType; // "INFO" or "ERROR"
    QString jobType;
    OperationStatus operationStatus = OperationStatus::success;
    QString details;
};
