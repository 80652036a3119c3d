#pragma once

#include "db/cell.h"
#include "db/database_provider.h"
#include "util/ordered_json.h"

#include <QCoroTask>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

// One stored sync job (table `job`). A job with extra destinations is one top-level row and
// one child row per extra destination; the parent lists its children's ids.
struct Job
{
    Cell<qint64> id;
    Cell<QString> title;
    Cell<qint64> type; // 7 one-way, 8 two-way
    Cell<QString> lastUpdated;
    Cell<QString> lastExecution;
    Cell<QString> created;
    Cell<QString> srcRemote;
    Cell<QString> srcPath;
    Cell<QString> dstRemote;
    Cell<QString> dstPath;
    Cell<QString> configJson;
    Cell<QString> anotherAddTargetList; // JSON array of child ids; null in a child
    Cell<QString> isChildJob;           // "true" / "false"
    Cell<QString> parentId;             // decimal text in a child
    Cell<QString> connectionName;

    static constexpr int kOneWay = 7;
    static constexpr int kTwoWay = 8;

    // The column names in table order.
    static const QStringList& fields();

    // No cell set: what a lookup of a missing id gives.
    bool isEmpty() const;
    bool isChild() const { return isChildJob.value == QStringLiteral("true"); }
    // The set cells as a row; unset cells are left out.
    SqlRow toRow() const;
    static Job fromRow(const SqlRow& row);
    // The cell named after `column`: its value (a null QVariant when null or unset).
    QVariant valueOf(const QString& column) const;
    bool setValue(const QString& column, const QVariant& value);
    // All 15 fields in table order, null where unset: one element of the export file.
    OrderedJsonObject toJson() const;
    QString toString() const;
    bool operator==(const Job&) const = default;

    // ---- Operations, all on the database worker -------------------------------------------
    static QCoro::Task<QList<Job>> getAll();
    // The row, or an empty record when none has this id.
    static QCoro::Task<Job> get(qint64 id);
    static QCoro::Task<qint64> insert(Job job);
    static QCoro::Task<void> update(Job job);
    static QCoro::Task<void> deleteJob(qint64 id);
    // The children listed by the job, in list order; an empty record for a listed id without
    // a row; an empty list when the list cannot be read.
    static QCoro::Task<QList<Job>> getChildJobs(Job job);
    static QCoro::Task<void> updateParentId(qint64 childId, qint64 parentId);
    static QCoro::Task<void> deleteChildJobs(qint64 parentId);
    static QCoro::Task<void> deleteJobByConnectionName(QString connectionName);
    static QCoro::Task<void> updateConnectionName(QString oldName, QString newName);
    // How many stored jobs belong to a connection (the rows a deletion would remove); 0 when
    // the store cannot be read.
    static QCoro::Task<int> countJobsByConnectionName(QString connectionName);

    // Inserts top-level jobs and child jobs in one transaction, as new rows: `parents` first,
    // then `children`. `childParent[i]` is the index in `parents` of child i's parent (-1:
    // none); `parentChildren[j]` lists the indexes in `children` of parent j's children. Gives
    // the stored records (parents, then children). Nothing is stored when any insert fails.
    static QCoro::Task<QList<Job>> insertLinked(QList<Job> parents, QList<Job> children,
                                                QList<int> childParent, QList<QList<int>> parentChildren);
};

// A record hashes as its id.
inline size_t qHash(const Job& record, size_t seed = 0)
{
    return ::qHash(record.id.valueOr(0), seed);
}
