#pragma once

#include "db/job.h"
#include "model/job_config.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <optional>
#include <vector>

// The rows of the job manager: top-level jobs, each followed by its children when expanded.
class JobListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Expand,
        JobName,
        Source,
        Destination,
        UpcomingSchedule,
        LastExecution,
        Created,
        History,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;
    ~JobListModel() override;

    // `destinations`: the destination remote of every stored job by id, for the icon line of
    // a parent whose children are not shown.
    void setRows(std::vector<Job> rows, QSet<qint64> expanded, qint64 selectedId,
                 QHash<qint64, QString> destinations);
    void setSelectedId(qint64 selectedId);
    const std::vector<Job>& rows() const { return m_rows; }
    // The child ids a row lists; empty for a child row or an unreadable list.
    static QList<qint64> childIds(const Job& job);
    // Whether a listed row's job has its schedule on (its option record read once per listing).
    bool showsSchedule(const Job& job) const;
    // The remotes of a top-level row's icon line: source, destination, then the destination of
    // each listed child that is stored.
    QStringList iconRemotes(const Job& job) const;
    QString cellText(const Job& job, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // What a row shows of its schedule. Decoding the option record and finding the next run
    // cost more than a paint may: each is done once per listing, the next run again once it
    // has passed.
    struct ScheduleFacts
    {
        bool scheduled = false;
        bool readable = true;
        QString upcoming;
        qint64 upcomingUntilMs = 0; // when the next run shown has come
    };
    const ScheduleFacts& scheduleFacts(const Job& job) const;

    std::vector<Job> m_rows;
    mutable QHash<qint64, ScheduleFacts> m_scheduleFacts; // by job id, for the rows listed
    QHash<qint64, QString> m_destinations;
    QSet<qint64> m_expanded;
    qint64 m_selectedId = -1;
};

// The option record of a job; no value when it cannot be read.
std::optional<JobConfigReader> configOf(const Job& job);
