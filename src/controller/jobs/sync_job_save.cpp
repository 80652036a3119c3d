/*
 * Writes a parent job and its child jobs to the job table in one transaction and returns the
 * parent as stored. Child rows are settled first, because their ids, in the order of the save,
 * make up the list that the parent row carries. The parent is therefore written last, and a new
 * parent is inserted early only to give its children an id to point to. Listeners hear of the
 * change once the database work has succeeded; an exception skips the signal.
 */
#include "controller/jobs/sync_job_save.h"

#include "db/database_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

QCoro::Task<Job> saveSyncJob(SyncJobSave save)
{
    Database* db = co_await DatabaseProvider::instance().database();
    Job stored = co_await db->run<Job>([save](SqlConnection& c) mutable {
        Job parent = save.parent;
        c.transaction([&] {
            const bool edit = parent.id.isSet && parent.id.value.has_value();
            // The stored child rows that a child of the save replaces: each keeps its row, id,
            // last run and run history; the others go.
            QSet<qint64> kept;
            if (edit) {
                // Checked before any write, since an update that matches no row would otherwise
                // pass for a successful edit.
                if (c.query(QStringLiteral("SELECT id FROM job WHERE id = ?"), {parent.id.toVariant()})
                        .isEmpty())
                    throw DbError(QStringLiteral("The job to edit is no longer stored."));
                const QList<SqlRow> stored =
                    c.query(QStringLiteral("SELECT id FROM job WHERE isChildJob = ? AND parentId = ?"),
                            {QStringLiteral("true"), QString::number(*parent.id.value)});
                QSet<qint64> storedIds;
                for (const SqlRow& row : stored)
                    for (const auto& [column, value] : row)
                        if (column == QLatin1String("id"))
                            storedIds.insert(value.toLongLong());
                // Only ids that are children of this parent count, so a stale or foreign id never
                // leads to an update of another job's row. With stored children 4, 5, 6 and
                // replaced ids 5, none, 9, `kept` is {5}: rows 4 and 6 are deleted, and 9 gets a
                // new row below.
                for (const std::optional<qint64>& id : std::as_const(save.replacedChildIds))
                    if (id && storedIds.contains(*id))
                        kept.insert(*id);
                for (qint64 id : std::as_const(storedIds))
                    if (!kept.contains(id))
                        c.exec(QStringLiteral("DELETE FROM job WHERE id = ?"), {id});
                // The creation time and the last run stay as stored.
                parent.created.unset();
                parent.lastExecution.unset();
            } else {
                parent.id = std::nullopt;
                parent.id = c.insert(QStringLiteral("job"), parent.toRow());
            }
            const QString parentId = QString::number(*parent.id.value);
            QJsonArray ids;
            for (int i = 0; i < save.children.size(); ++i) {
                Job child = save.children[i];
                child.id = std::nullopt;
                child.isChildJob = QStringLiteral("true");
                child.parentId = parentId;
                child.anotherAddTargetList = std::nullopt;
                // A list shorter than the children counts as "replaces nothing" for the rest.
                const std::optional<qint64> replaced =
                    i < save.replacedChildIds.size() ? save.replacedChildIds[i] : std::nullopt;
                // Removing the id lets it match once, so two children naming the same row cannot
                // both overwrite it.
                if (replaced && kept.remove(*replaced)) {
                    child.created.unset();
                    child.lastExecution.unset();
                    SqlRow row = child.toRow();
                    row.removeIf([](const auto& cell) { return cell.first == QStringLiteral("id"); });
                    c.update(QStringLiteral("job"), row, QStringLiteral("id = ?"), {*replaced});
                    ids.append(*replaced);
                    continue;
                }
                const qint64 id = c.insert(QStringLiteral("job"), child.toRow());
                ids.append(id);
                if (replaced)
                    c.exec(QStringLiteral("UPDATE history SET jobId = ? WHERE jobId = ?"), {id, *replaced});
            }
            parent.isChildJob = QStringLiteral("false");
            // Children stored as 5 and 12 give "[5,12]"; a job without children gets "[]".
            parent.anotherAddTargetList =
                QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
            SqlRow row = parent.toRow();
            row.removeIf([](const auto& cell) { return cell.first == QStringLiteral("id"); });
            c.update(QStringLiteral("job"), row, QStringLiteral("id = ?"), {parent.id.toVariant()});
        });
        // Read back because an edited parent has its creation time and last run unset in memory.
        const QList<SqlRow> rows =
            c.query(QStringLiteral("SELECT * FROM job WHERE id = ?"), {parent.id.toVariant()});
        return rows.isEmpty() ? parent : Job::fromRow(rows.first());
    });
    emit DatabaseProvider::instance().jobsChanged();
    co_return stored;
}
