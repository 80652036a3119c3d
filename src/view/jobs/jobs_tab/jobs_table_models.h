#pragma once

#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "model/job_state_log_item.h"
#include "model/job_stats_item_job_id.h"
#include "model/transferred_job_content.h"
#include "view/jobs/jobs_tab/jobs_table.h"

// The image of a job type label ("Copy", "Move", ...); the copy image for any other label.
QString getImagePathForJobType(const QString& jobType);

// The Transferring table's rows: per monitored job that the pane shows, its row and, when it
// is expanded, one row per file in flight. Feeds each job's speed calculator once.
QList<JobStatsItemContent> buildTransferringRows(const QList<JobStatsItemJobId>& jobs);
// The Completed table's rows: per finished-files entry that the pane shows, its job row and,
// when it is expanded, one row per finished file.
QList<TransferredJobContent> buildCompletedRows(const QList<TransferredJob>& jobs);

// The Log table's message for an entry.
QString jobStateLogMessage(const JobStateLogItem& item);
// The entry's time as "2024-05-01 10:00:00.123".
QString jobStateLogTime(const JobStateLogItem& item);

class TransferringTableModel : public JobsTableModel
{
    Q_OBJECT
public:
    enum Column {
        Expand,
        Job,
        Source,
        Destination,
        ReceivedSize,
        Speed,
        Progress,
        Percentage,
        TimeLeft,
        JobId,
        Cancel
    };
    using JobsTableModel::JobsTableModel;

    void setRows(QList<JobStatsItemContent> rows);
    const QList<JobStatsItemContent>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<JobStatsItemContent> m_rows;
};

class CompletedTableModel : public JobsTableModel
{
    Q_OBJECT
public:
    enum Column {
        Expand,
        Job,
        Source,
        Destination,
        Status,
        StartedAt,
        TimeSpent,
        Files,
        Size,
        Speed,
        JobId,
        Delete
    };
    using JobsTableModel::JobsTableModel;

    void setRows(QList<TransferredJobContent> rows);
    const QList<TransferredJobContent>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TransferredJobContent> m_rows;
};

// The job state log, in the log's order or sorted by time; the sort stays when the rows are
// replaced.
class JobStateLogTableModel : public JobsTableModel
{
    Q_OBJECT
public:
    enum Column { Time, EventType, JobType, Message, Details };
    using JobsTableModel::JobsTableModel;

    void setRows(QList<JobStateLogItem> rows);
    const QList<JobStateLogItem>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Only the Time column sorts.
    void sort(int column, Qt::SortOrder order) override;
    // Back to the log's own order.
    void clearSort();
    std::optional<Qt::SortOrder> sortOrder() const { return m_sortOrder; }

private:
    void applySort();
    QList<JobStateLogItem> m_source;
    QList<JobStateLogItem> m_rows;
    std::optional<Qt::SortOrder> m_sortOrder;
};
