/*
 * Stores a parent job and its children in one transaction, so a failure on the way leaves the old
 * set in place. The parent's row comes first because the children need its id, and it is updated
 * at the end with the list of the new child ids. The stored parent is then read back, the change
 * is announced and the parent is returned.
 */
#include "util/sync_job_save.h"

#include "db/database_provider.h"

#include <QJsonArray>
#include <QJsonDocument>

QCoro::Task<Job> saveSyncJob(SyncJobSave save)
{
    Database* db = co_await DatabaseProvider::instance().database();
    Job stored = co_await db->run<Job>([save](SqlConnection& c) mutable {
        Job parent = save.parent;
        c.transaction([&] {
            const bool edit = parent.id.isSet && parent.id.value.has_value();
            if (edit) {
                if (c.query(QStringLiteral("SELECT id FROM job WHERE id = ?"), {parent.id.toVariant()})
                        .isEmpty())
                    throw DbError(QStringLiteral("The job to edit is no longer stored."));
                // Children are not matched with their old rows: an edit deletes them and inserts
                // the new list, so each child gets a new id.
                c.exec(QStringLiteral("DELETE FROM job WHERE isChildJob = ? AND parentId = ?"),
                       {QStringLiteral("true"), QString::number(*parent.id.value)});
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
                const qint64 id = c.insert(QStringLiteral("job"), child.toRow());
                ids.append(id);
                // replacedChildIds runs parallel to children and may be shorter; history of a
                // replaced child moves to the new id, or it would still point at the deleted row.
                if (i < save.replacedChildIds.size() && save.replacedChildIds[i])
                    c.exec(QStringLiteral("UPDATE history SET jobId = ? WHERE jobId = ?"),
                           {id, *save.replacedChildIds[i]});
            }
            parent.isChildJob = QStringLiteral("false");
            parent.anotherAddTargetList =
                QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
            SqlRow row = parent.toRow();
            // The id selects the row in the condition, so it is not written as a value.
            row.removeIf([](const auto& cell) { return cell.first == QStringLiteral("id"); });
            c.update(QStringLiteral("job"), row, QStringLiteral("id = ?"), {parent.id.toVariant()});
        });
        // After an edit, parent lacks the creation time and last run unset above; the stored row
        // has them.
        const QList<SqlRow> rows =
            c.query(QStringLiteral("SELECT * FROM job WHERE id = ?"), {parent.id.toVariant()});
        return rows.isEmpty() ? parent : Job::fromRow(rows.first());
    });
    emit DatabaseProvider::instance().jobsChanged();
    co_return stored;
}
