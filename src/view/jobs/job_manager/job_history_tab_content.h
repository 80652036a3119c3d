#pragma once

#include "util/notifier.h"
#include "view/jobs/job_manager/job_manager_texts.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QTableView;

// One recorded run as the history table shows it.
struct JobHistoryRow
{
    qint64 id = 0;
    std::optional<qint64> executionType; // 1 scheduled, otherwise by hand
    std::optional<QString> startTime;
    std::optional<qint64> elapsedTime; // seconds
    QString status;
    std::optional<qint64> numBytes;
    std::optional<qint64> numFiles;
    QString failureDetails; // why a failed run failed, in the engine's words
    bool operator==(const JobHistoryRow&) const = default;
};

// The job whose runs a history tab shows.
struct JobHistoryTarget
{
    qint64 id = 0;
    QString title;
    qint64 type = 7; // 7 one-way, 8 two-way
    QString dstRemote;
    QString dstPath;
    QString label() const { return dstRemote + u':' + dstPath; }
};

// Where the history tables read and delete runs.
struct JobHistorySource
{
    std::function<QCoro::Task<QList<JobHistoryRow>>(qint64 jobId, std::optional<QDateTime> from,
                                                    std::optional<QDateTime> to)>
        read;
    std::function<void(qint64 historyId)> remove;
    std::function<void(qint64 jobId)> removeAll;
};

using DateRangeNotifier = Notifier<DateRange>;

// The runs of one job: nine columns, sortable by any column but the last (times, sizes, speeds,
// counts and start times by their values, the others by their texts), the sort kept when the
// rows are read again.
class JobHistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ExecutionType,
        StartTime,
        ElapsedTime,
        Status,
        NumBytes,
        Speed,
        NumFiles,
        JobType,
        Delete,
        ColumnCount
    };

    explicit JobHistoryTableModel(QObject* parent = nullptr);
    void setJobType(qint64 type);
    // Takes the rows as the store read them; a long history is handed over, not copied.
    void setRows(QList<JobHistoryRow> rows);
    const QList<JobHistoryRow>& rows() const { return m_rows; }
    QString cellText(const JobHistoryRow& row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // What a column sorts by: a value where the cell shows one, else the cell's text.
    struct SortKey
    {
        bool hasValue = false;
        double value = 0;
        QString text;
        bool operator<(const SortKey& other) const
        {
            if (hasValue != other.hasValue)
                return !hasValue;
            return hasValue ? value < other.value : text < other.text;
        }
    };
    SortKey sortKey(const JobHistoryRow& row, int column) const;
    void applySort();
    QList<JobHistoryRow> m_rows;
    qint64 m_jobType = 7;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// One tab of the job history dialog: the table of the job's runs in the published date range.
class JobHistoryTabContent : public QWidget
{
    Q_OBJECT
public:
    JobHistoryTabContent(JobHistoryTarget job, DateRangeNotifier* range, JobHistorySource source,
                         QWidget* parent = nullptr);

    const JobHistoryTarget& job() const { return m_job; }
    JobHistoryTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    std::optional<qint64> selectedRunId() const { return m_selected; }

    // Takes the notifier's range and reads the rows again.
    void reloadHistory();
    // Deletes one run (no question asked) and reads the rows again.
    void deleteRun(int row);

signals:
    // Each time an answer replaced the rows.
    void rowsRead();

private:
    QCoro::Task<void> readHistory();

    JobHistoryTarget m_job;
    DateRangeNotifier* m_range;
    JobHistorySource m_source;
    JobHistoryTableModel* m_model;
    QTableView* m_table;
    DateRange m_current;
    std::optional<qint64> m_selected;
    int m_readGeneration = 0;
};
