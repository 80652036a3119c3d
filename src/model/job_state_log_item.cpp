/*
 * Maps the two enums of the job state log to fixed texts, one switch per function and no shared
 * state. The switches have no default label, so a compiler that warns about unhandled enumerators
 * points at a kind added without its text.
 */
#include "model/job_state_log_item.h"

QString operationStatusText(OperationStatus status)
{
    switch (status) {
    case OperationStatus::success: return QStringLiteral("OperationStatus.success");
    case OperationStatus::failed: return QStringLiteral("OperationStatus.failed");
    case OperationStatus::exception: return QStringLiteral("OperationStatus.exception");
    }
    // Reached only by a value outside the enumerators, such as a bad cast; the caller then gets a
    // null QString.
    return {};
}

// The job table's cells compare a row's jobType with these spellings, "Download" and "Rename"
// among them, so a label changed here must change there too.
QString jobGroupTypeLabel(JobGroupType type)
{
    switch (type) {
    case JobGroupType::copy: return QStringLiteral("Copy");
    case JobGroupType::move: return QStringLiteral("Move");
    case JobGroupType::download: return QStringLiteral("Download");
    case JobGroupType::delete_: return QStringLiteral("Delete");
    case JobGroupType::sync: return QStringLiteral("Sync");
    case JobGroupType::upload: return QStringLiteral("Upload");
    case JobGroupType::rename: return QStringLiteral("Rename");
    case JobGroupType::newFolder: return QStringLiteral("New Folder");
    }
    return {};
}

QString jobGroupTypeText(JobGroupType type)
{
    switch (type) {
    case JobGroupType::copy: return QStringLiteral("JobGroupType.copy");
    case JobGroupType::move: return QStringLiteral("JobGroupType.move");
    case JobGroupType::download: return QStringLiteral("JobGroupType.download");
    // The enumerator ends in an underscore because delete is a keyword; the text drops it.
    case JobGroupType::delete_: return QStringLiteral("JobGroupType.delete");
    case JobGroupType::sync: return QStringLiteral("JobGroupType.sync");
    case JobGroupType::upload: return QStringLiteral("JobGroupType.upload");
    case JobGroupType::rename: return QStringLiteral("JobGroupType.rename");
    case JobGroupType::newFolder: return QStringLiteral("JobGroupType.newFolder");
    }
    return {};
}
