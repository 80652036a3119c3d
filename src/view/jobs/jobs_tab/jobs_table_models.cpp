/*
 * Flattens the jobs of the pane into table rows and serves rows to the views through three
 * read-only models. The two build functions put a job's row first and, when it is expanded, its
 * file rows straight after it, so a tree is shown with a plain table. Their lists have the types
 * that setRows of the transferring and completed models take; setRows swaps the whole list through
 * replaceRows, and data() then answers per role from the stored row. The log model also keeps its
 * entries in arrival order, so that a sort can be changed or dropped later. Columns must be set
 * before a view asks for data, since alignment is looked up in the column list.
 */
#include "view/jobs/jobs_tab/jobs_table_models.h"

#include "controller/job_group_info.h"
#include "l10n/app_localizations.h"
#include "model/json_read.h"
#include "util/ansi_parser.h"
#include "util/file_size_formatter.h"

#include <algorithm>

namespace {

// Complete resource paths, handed out as they are for JobsRole::Button. The job type images
// differ: their path comes without the ":/" prefix and data() adds it.
const QString kExpandIcon = QStringLiteral(":/assets/images/icons/circle_plus.svg");
const QString kCollapseIcon = QStringLiteral(":/assets/images/icons/circle_minus.svg");
const QString kCancelIcon = QStringLiteral(":/assets/images/icons/circle_cancel.svg");
const QString kDeleteIcon = QStringLiteral(":/assets/images/icons/trash.svg");

// Reads the column list without a range check, so the column must exist in the list given to
// setColumns. The flags are combined into an int because the variant carries a plain number for
// this role.
QVariant alignmentOf(const JobsTableModel& model, int column)
{
    return int(model.columns()[column].alignment | Qt::AlignVCenter);
}

} // namespace

// The lookup is exact and case-sensitive: "Sync" gives assets/images/job_content_sync_64.png,
// while "sync" or an unknown type falls back to the copy image. Callers that load it from the
// resources put ":/" in front.
QString getImagePathForJobType(const QString& jobType)
{
    static const QHash<QString, QString> images{
        {QStringLiteral("Copy"), QStringLiteral("copy")},
        {QStringLiteral("Move"), QStringLiteral("move")},
        {QStringLiteral("Download"), QStringLiteral("download")},
        {QStringLiteral("Delete"), QStringLiteral("delete")},
        {QStringLiteral("Sync"), QStringLiteral("sync")},
        {QStringLiteral("Upload"), QStringLiteral("upload")},
        {QStringLiteral("Rename"), QStringLiteral("rename")},
    };
    return QStringLiteral("assets/images/job_content_%1_64.png")
        .arg(images.value(jobType, QStringLiteral("copy")));
}

// Keeps the order of the jobs. An expanded job is followed by one child row for each file in
// flight, and a hidden job is left out together with its files.
QList<JobStatsItemContent> buildTransferringRows(const QList<JobStatsItemJobId>& jobs)
{
    QList<JobStatsItemContent> rows;
    rows.reserve(jobs.size());
    for (const JobStatsItemJobId& entry : jobs) {
        // The row's own record: another engine's job of the same id has its own.
        const JobGroupInfoPtr info = entry.info ? entry.info : getJobGroupInfo(jobGroupKey(entry.jobId));
        // Only a record that says so hides a job; a job without a record still gets its row.
        if (info && !info->jobGroupVisible)
            continue;
        const double speed = calculateSpeed(info, entry.stats);
        JobStatsItemContent job;
        job.jobId = entry.jobId;
        job.engine = entry.engine;
        job.jobType = jobGroupTypeName(info);
        job.source = jobGroupSrcRemotePath(info);
        job.destination = jobGroupDstRemotePath(info);
        job.bytes = entry.stats.bytes.value_or(0);
        job.total = entry.stats.totalBytes.value_or(0);
        job.speed = speed;
        job.expanded = entry.expanded;
        rows.append(job);
        // The file list is optional in the statistics, so an expanded job without one shows its
        // own row alone. This check must come before the dereference below.
        if (!entry.expanded || !entry.stats.transferring)
            continue;
        const QList<TransferringItem>& files = *entry.stats.transferring;
        for (const TransferringItem& file : files) {
            // Starts from the job's row so that the file inherits its id, engine, type and paths;
            // the sizes, speed and name are then replaced by the file's own.
            JobStatsItemContent row = job;
            row.bytes = file.bytes.value_or(0);
            row.total = file.size;
            // A lone file takes the job's speed, so the two rows show the same figure. With two or
            // more files each shows its own, or 0 while none is reported.
            row.speed = files.size() == 1 ? speed : file.speed.value_or(0);
            row.fileName = file.name;
            row.isChild = true;
            row.expanded = true;
            rows.append(std::move(row));
        }
    }
    return rows;
}

// One row per visible job, with the work of earlier attempts added in. Under an expanded job come
// its transferred files, then those still in flight when it ended.
QList<TransferredJobContent> buildCompletedRows(const QList<TransferredJob>& jobs)
{
    QList<TransferredJobContent> rows;
    rows.reserve(jobs.size());
    for (const TransferredJob& entry : jobs) {
        // The entry's own record: another engine's job of the same id has its own.
        const JobGroupInfoPtr registered =
            entry.jobGroupInfo ? entry.jobGroupInfo : getJobGroupInfo(jobGroupKey(entry.jobId));
        // An attempt of a run that was tried again: the run's row is its last attempt's.
        if (registered && (!registered->jobGroupVisible || registered->triedAgain))
            continue;
        const JobGroupInfoPtr info = registered;
        // Without a record an empty value stands in, so the sums below need no null check of their
        // own for the earlier attempts.
        const JobGroupInfo::EarlierAttempts earlier =
            info ? info->earlierAttempts : JobGroupInfo::EarlierAttempts{};
        TransferredJobContent job;
        job.jobId = entry.jobId;
        job.engine = entry.engine;
        job.jobType = jobGroupTypeName(info);
        job.source = jobGroupSrcRemotePath(info);
        job.destination = jobGroupDstRemotePath(info);
        // Files that failed are the job's files too, though the engine counts them nowhere.
        const qsizetype failedFiles =
            std::count_if(entry.transferredItems.begin(), entry.transferredItems.end(),
                          [](const TransferredItem& item) { return item.error && !item.error->isEmpty(); });
        // Any sign of failure makes the job an error: a file's error, the errors its statistics
        // counted, or the engine's final status.
        const bool fileError = failedFiles > 0;
        job.failed = fileError || (info && (info->errors > 0 || !info->finalError.isEmpty()));
        job.jobError = info ? AnsiParser::plainText(info->finalError) : QString();
        job.earlierFailures = earlier.failures;
        // A cancel request alone is not enough: a job that still ended without any error counts as
        // completed, not cancelled.
        job.cancelled = job.failed && info && info->cancelRequested;
        // A job that did not end well moved less than it planned (rclone 1.60 plans the whole sync):
        // its size is what it moved.
        job.totalBytes = info ? (job.failed ? info->bytes : info->totalBytes) : 0;
        // The bytes the run's record holds, as its history row does: its speed is taken from them.
        const qint64 recordedBytes = job.totalBytes + earlier.bytes;
        // Runs after recordedBytes is taken, so the size found here never enters the speed. With 0
        // recorded bytes and files of 300 and 200, the size becomes 500 while the speed is still
        // worked out from the recorded bytes. Missing or negative file sizes count as 0.
        if (job.totalBytes <= 0) {
            // A job that ended before its statistics were first read: its files tell its size.
            for (const TransferredItem& item : entry.transferredItems)
                job.totalBytes += std::max<qint64>(0, item.bytes.value_or(0));
        }
        // Added only after the fallback above, which would otherwise be skipped whenever an
        // earlier attempt had moved something. Last attempt 0 bytes, its files 500, earlier
        // attempts 1000: the size is 1500 and recordedBytes 1000.
        job.totalBytes += earlier.bytes;
        // Without a record a fixed date in 2000 fills the job's start time.
        job.startTime = registered ? registered->startTime : QDateTime(QDate(2000, 1, 1), QTime(0, 12, 12));
        // Every attempt's time: a short run shows no speed, by the one rule the history uses too.
        const double seconds = (info ? info->transferTime : 0) + earlier.seconds;
        // Only the shown time goes through the conversion, with 0 when it yields no value; the
        // speed below uses the seconds with their fraction.
        job.elapsedTime = formatHms(jsonread::truncated(seconds).value_or(0));
        job.speed = info ? FileSizeFormatter::runSpeed(recordedBytes, seconds) : 0.0;
        job.expanded = entry.expanded;
        // Both counts include the earlier attempts. With 8 files done of 10 announced, 2 failed
        // and 3 from earlier attempts, this is 8 + 3 = 11 and the total is 10 + 2 + 3 = 15.
        job.transferredCount = registered ? registered->transfers + earlier.files : 0;
        // Never fewer announced than done (the count of done files comes with them).
        job.totalCount = registered ? std::max(registered->totalTransfers, registered->transfers) +
                                          failedFiles + earlier.files
                                    : 0;
        rows.append(job);
        if (!entry.expanded)
            continue;
        // The job's row is already in the list, so a start time changed on this copy reaches the
        // file rows only.
        TransferredJobContent parent = job;
        if (!registered)
            parent.startTime = QDateTime::currentDateTime();
        for (const TransferredItem& item : entry.transferredItems)
            rows.append(TransferredJobContent::fileRow(parent, item));
        for (const TransferredItem& item : entry.unfinishedItems) {
            TransferredJobContent row = TransferredJobContent::fileRow(parent, item);
            row.transferredCount = 0; // in flight when the job ended: not transferred
            row.totalCount = 1;
            rows.append(std::move(row));
        }
    }
    return rows;
}

QString jobStateLogMessage(const JobStateLogItem& item)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // Without a default case, a status not listed here also ends in the error text below.
    switch (item.operationStatus) {
    case OperationStatus::success:
        return l10n.operationSuccess(item.jobType);
    case OperationStatus::failed:
    case OperationStatus::exception:
        break;
    }
    // The catalogue has no sentence for a failed request: its kind and "Error"; the details
    // column carries the status code or the error.
    return item.jobType + QStringLiteral(": ") + l10n.error();
}

// For display only; the log is sorted by the timestamp itself, not by this text.
QString jobStateLogTime(const JobStateLogItem& item)
{
    return item.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ---- Transferring -----------------------------------------------------------------------------

void TransferringTableModel::setRows(QList<JobStatsItemContent> rows)
{
    // Both counts are read before the lambda moves the list. Going from 5 rows to 5 reports
    // changed data for rows 0 to 4; going from 5 to 6 resets the model, which makes views drop
    // their selection.
    replaceRows(int(m_rows.size()), int(rows.size()), [&] { m_rows = std::move(rows); });
}

int TransferringTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children. File rows are
    // ordinary rows marked with isChild.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TransferringTableModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a shorter list was set can point past the end, hence the row
    // check.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStatsItemContent& row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(*this, column);
    if (role == JobsRole::Button) {
        // File rows have no buttons in any column; the empty path tells the delegate to draw none.
        // The expand button shows what a click does: minus on an open job, plus on a closed one.
        if (row.isChild)
            return QString();
        if (column == Expand)
            return row.expanded ? kCollapseIcon : kExpandIcon;
        if (column == Cancel)
            return kCancelIcon;
        return {};
    }
    if (role == JobsRole::Image)
        return column == Job && !row.isChild ? QStringLiteral(":/") + getImagePathForJobType(row.jobType)
                                             : QVariant();
    if (role == JobsRole::Progress)
        return column == Progress ? QVariant(row.getProgress()) : QVariant();
    // From here on, display and tooltip share the same texts, so a value cut with an ellipsis can
    // be read in full in its tooltip.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case Job:
        return row.isChild ? QString() : row.jobType;
    case Source:
        return row.getSrcRemotePath();
    case Destination:
        return row.getDstRemotePath();
    case ReceivedSize:
        return row.receivedSize() + QStringLiteral("/ ") + row.displaySize();
    case Speed:
        return row.displaySpeed();
    case Percentage:
        return row.displayPercentage();
    case TimeLeft:
        return row.getRemainingTime();
    case JobId:
        return row.isChild ? QString() : QString::number(row.jobId);
    default:
        // Columns without text show an empty string but give no tooltip value at all.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
}

// ---- Completed --------------------------------------------------------------------------------

void CompletedTableModel::setRows(QList<TransferredJobContent> rows)
{
    replaceRows(int(m_rows.size()), int(rows.size()), [&] { m_rows = std::move(rows); });
}

int CompletedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CompletedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TransferredJobContent& row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(*this, column);
    if (role == JobsRole::Button) {
        if (row.isChild)
            return QString();
        if (column == Expand)
            return row.expanded ? kCollapseIcon : kExpandIcon;
        if (column == Delete)
            return kDeleteIcon;
        return {};
    }
    if (role == JobsRole::Image)
        return column == Job && !row.isChild ? QStringLiteral(":/") + getImagePathForJobType(row.jobType)
                                             : QVariant();
    // Unlike in the transferring table, tooltips have their own branch: the status column gives a
    // fuller text than its cell, the two paths repeat theirs, and the other columns have none.
    if (role == Qt::ToolTipRole) {
        if (column == Status)
            return row.statusDetail();
        if (column == Source)
            return row.getSrcRemotePath();
        if (column == Destination)
            return row.getDstRemotePath();
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Job:
        return row.isChild ? QString() : row.jobType;
    case Source:
        return row.getSrcRemotePath();
    case Destination:
        return row.getDstRemotePath();
    case Status:
        return row.statusText();
    case StartedAt:
        return row.getFormattedStartTime();
    case TimeSpent:
        return row.elapsedTime;
    case Files:
        return row.getFiles();
    case Size:
        return row.displaySize();
    case Speed:
        return row.displaySpeed();
    case JobId:
        return row.isChild ? QString() : QString::number(row.jobId);
    default:
        return QString();
    }
}

// ---- Log --------------------------------------------------------------------------------------

void JobStateLogTableModel::setRows(QList<JobStateLogItem> rows)
{
    // The arrival order is kept apart from the shown rows, and the chosen sort stays in force for
    // each new list.
    m_source = std::move(rows);
    QList<JobStateLogItem> shown = m_source;
    if (m_sortOrder) {
        const bool ascending = *m_sortOrder == Qt::AscendingOrder;
        // Entries with equal timestamps keep their arrival order in both directions, because
        // descending swaps the comparison instead of reversing the result. With A and B at 10:00
        // and C at 10:01, descending gives C, A, B.
        std::stable_sort(shown.begin(), shown.end(),
                         [ascending](const JobStateLogItem& a, const JobStateLogItem& b) {
                             return ascending ? a.timestamp < b.timestamp : b.timestamp < a.timestamp;
                         });
    }
    replaceRows(int(m_rows.size()), int(shown.size()), [&] { m_rows = std::move(shown); });
}

void JobStateLogTableModel::applySort()
{
    // The list is passed by value, so setRows receives a copy and can move it back into m_source.
    setRows(m_source);
}

void JobStateLogTableModel::sort(int column, Qt::SortOrder order)
{
    // Only the time column sorts; a request for another column leaves the current order as it is.
    if (column != Time)
        return;
    // Must be set before applySort, which reads it through setRows.
    m_sortOrder = order;
    applySort();
}

void JobStateLogTableModel::clearSort()
{
    // With no order set, setRows shows the entries as they arrived.
    m_sortOrder.reset();
    applySort();
}

int JobStateLogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JobStateLogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStateLogItem& row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(*this, column);
    // Only the message and details columns offer a tooltip, with the same text as the cell; the
    // other columns return an empty variant for that role.
    const bool tip = role == Qt::ToolTipRole;
    if (role != Qt::DisplayRole && !tip)
        return {};
    switch (column) {
    case Time:
        return tip ? QVariant() : QVariant(jobStateLogTime(row));
    case EventType:
        return tip ? QVariant() : QVariant(row.eventType);
    case JobType:
        return tip ? QVariant() : QVariant(row.jobType);
    case Message:
        return jobStateLogMessage(row);
    case Details:
        // The engine's own words; rclone 1.75 colours some of them.
        return AnsiParser::plainText(row.details);
    default:
        return {};
    }
}
