/*
 * Turns job records into table rows and JSON and back, and runs their SQL on the database's
 * worker. The conversions share one walk over names and cells, forEachCell, so a column is
 * described in a single place. Each operation awaits the database, hands it a lambda that owns its
 * arguments, and resumes when the work is done. Operations that insert or delete rows or rename a
 * connection then emit jobsChanged; update and updateParentId do not, so their callers get no
 * signal from here.
 */
#include "db/job.h"

#include "util/dprint.h"
#include "util/when_all.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cstdio>

namespace {

// Calls f(name, cell) for every cell in table order.
template <class J, class F> void forEachCell(J& job, F&& f)
{
    // These literals are the SQL column names and the JSON keys at once, and their order is the
    // order of fields(), toRow() and toJson(). A cell left out here would be neither read nor
    // written, with no error.
    f(QStringLiteral("id"), job.id);
    f(QStringLiteral("title"), job.title);
    f(QStringLiteral("type"), job.type);
    f(QStringLiteral("lastUpdated"), job.lastUpdated);
    f(QStringLiteral("lastExecution"), job.lastExecution);
    f(QStringLiteral("created"), job.created);
    f(QStringLiteral("srcRemote"), job.srcRemote);
    f(QStringLiteral("srcPath"), job.srcPath);
    f(QStringLiteral("dstRemote"), job.dstRemote);
    f(QStringLiteral("dstPath"), job.dstPath);
    f(QStringLiteral("configJson"), job.configJson);
    f(QStringLiteral("anotherAddTargetList"), job.anotherAddTargetList);
    f(QStringLiteral("isChildJob"), job.isChildJob);
    f(QStringLiteral("parentId"), job.parentId);
    f(QStringLiteral("connectionName"), job.connectionName);
}

// Runs `work` on the worker and waits for it. When the wait throws, the signal below is skipped,
// so listeners hear only of changes that went through.
QCoro::Task<void> write(std::function<void(SqlConnection&)> work, bool jobsChanged)
{
    Database* db = co_await database();
    co_await db->run<bool>([work](SqlConnection& c) {
        work(c);
        // run<bool> needs a result; this one carries no information.
        return true;
    });
    if (jobsChanged)
        emit DatabaseProvider::instance().jobsChanged();
}

} // namespace

const QStringList& Job::fields()
{
    // Built once, on first use, by walking an empty record and keeping only the names.
    static const QStringList names = [] {
        QStringList list;
        Job job;
        forEachCell(job, [&](const QString& name, auto&) { list << name; });
        return list;
    }();
    return names;
}

bool Job::isEmpty() const
{
    // Tests isSet and not the value: a record whose cells were set to NULL is not empty.
    bool any = false;
    forEachCell(*this, [&](const QString&, const auto& cell) { any = any || cell.isSet; });
    return !any;
}

SqlRow Job::toRow() const
{
    SqlRow row;
    forEachCell(*this, [&](const QString& name, const auto& cell) {
        // A set cell holding null still goes into the row and writes NULL, while an unset cell
        // leaves its column out of the statement.
        if (cell.isSet)
            row.append({name, cell.toVariant()});
    });
    return row;
}

Job Job::fromRow(const SqlRow& row)
{
    Job job;
    // The result of setValue is ignored, so a column this struct does not know is dropped.
    // Matching by name also makes the column order of the row irrelevant.
    for (const auto& [name, value] : row)
        job.setValue(name, value);
    // Older files left the child list of a job without children NULL: it reads as none.
    if (job.anotherAddTargetList.isSet && job.anotherAddTargetList.isNull() && job.isChildJob.isSet &&
        !job.isChild())
        job.anotherAddTargetList = QStringLiteral("[]");
    return job;
}

QVariant Job::valueOf(const QString& column) const
{
    // An unknown column leaves this null, which the caller cannot tell from a null cell.
    QVariant result;
    forEachCell(*this, [&](const QString& name, const auto& cell) {
        if (name == column)
            result = cell.toVariant();
    });
    return result;
}

bool Job::setValue(const QString& column, const QVariant& value)
{
    // Stays false for an unknown column, and the record is then unchanged.
    bool found = false;
    forEachCell(*this, [&](const QString& name, auto& cell) {
        if (name == column) {
            cell.setFromVariant(value);
            found = true;
        }
    });
    return found;
}

OrderedJsonObject Job::toJson() const
{
    OrderedJsonObject json;
    // Looks at the value and not at isSet, so an unset cell and a stored NULL both become JSON
    // null and every key is present.
    forEachCell(*this, [&](const QString& name, const auto& cell) {
        if (!cell.value)
            json.insert(name, QJsonValue(QJsonValue::Null));
        else
            json.insert(name, QJsonValue(*cell.value));
    });
    return json;
}

QString Job::toString() const
{
    // The arguments go in with one arg() call, which replaces all markers in a single pass: a
    // title that contains "%3" is printed as it is.
    return QStringLiteral("Job{id: %1, title: %2, type: %3, lastUpdated: %4, created: %5}")
        .arg(id.toText(), title.toText(), type.toText(), lastUpdated.toText(), created.toText());
}

QCoro::Task<QList<Job>> Job::getAll()
{
    Database* db = co_await database();
    // The records are made on the database's thread too, a row at a time: a large store costs
    // the event loop nothing.
    co_return co_await db->run<QList<Job>>([](SqlConnection& c) {
        QList<Job> jobs;
        // There is no ORDER BY, so callers must not count on an order of the jobs.
        c.forEachRow(QStringLiteral("SELECT * FROM job"), {},
                     [&](const SqlRow& row) { jobs.append(Job::fromRow(row)); });
        return jobs;
    });
}

QCoro::Task<Job> Job::get(qint64 id)
{
    Database* db = co_await database();
    const QList<SqlRow> rows = co_await db->run<QList<SqlRow>>(
        [id](SqlConnection& c) { return c.query(QStringLiteral("SELECT * FROM job WHERE id = ?"), {id}); });
    co_return rows.isEmpty() ? Job{} : fromRow(rows.first());
}

QCoro::Task<qint64> Job::insert(Job job)
{
    Database* db = co_await database();
    // A set id is part of the row, so the insert then asks for that very id; leave it unset to get
    // a new one.
    const SqlRow row = job.toRow();
    const qint64 newId =
        co_await db->run<qint64>([row](SqlConnection& c) { return c.insert(QStringLiteral("job"), row); });
    emit DatabaseProvider::instance().jobsChanged();
    co_return newId;
}

QCoro::Task<void> Job::update(Job job)
{
    const SqlRow row = job.toRow();
    // An unset id gives a null variant, and in SQL `id = NULL` holds for no row, so such an update
    // changes nothing.
    const QVariant id = job.id.toVariant();
    co_await write(
        [row, id](SqlConnection& c) { c.update(QStringLiteral("job"), row, QStringLiteral("id = ?"), {id}); },
        false);
}

QCoro::Task<void> Job::deleteJob(qint64 id)
{
    // The statement names this row alone; the children of a job are removed by deleteChildJobs.
    co_await write([id](SqlConnection& c) { c.exec(QStringLiteral("DELETE FROM job WHERE id = ?"), {id}); },
                   true);
}

QCoro::Task<QList<Job>> Job::getChildJobs(Job job)
{
    // The null test has to come before `value->`, which needs a value to point to.
    if (job.isEmpty() || job.anotherAddTargetList.isNull() || job.anotherAddTargetList.value->isEmpty())
        co_return {};
    QList<qint64> ids;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(job.anotherAddTargetList.value->toUtf8(), &error);
    // Well-formed JSON that is not an array, such as {}, has no parse error, hence the separate
    // "not a list" text below.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        std::printf("Error fetching child jobs: %s\n",
                    qPrintable(error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("not a list")));
        co_return {};
    }
    for (const QJsonValue& value : doc.array()) {
        // Accepts whole numbers only: 12 survives the trip through qint64, while 3.5 becomes 3 and
        // differs. The default -0.5 is itself not whole, so a text or null element fails both
        // tests. One bad element discards the whole list rather than giving part of the children.
        const double number = value.toDouble(-0.5);
        if (!value.isDouble() || number != static_cast<double>(static_cast<qint64>(number))) {
            std::printf("Error fetching child jobs: an id is not a whole number\n");
            co_return {};
        }
        ids.append(static_cast<qint64>(number));
    }
    try {
        // The lookups are collected first and awaited together. An id listed twice gives its
        // record twice, and a DbError from the wait turns the whole result into an empty list.
        std::vector<QCoro::Task<Job>> lookups;
        for (qint64 childId : ids)
            lookups.push_back(get(childId));
        co_return co_await whenAll(std::move(lookups));
    } catch (const DbError& e) {
        std::printf("Error fetching child jobs: %s\n", qPrintable(e.message()));
        co_return {};
    }
}

QCoro::Task<void> Job::updateParentId(qint64 childId, qint64 parentId)
{
    // The parentId column holds decimal text, so 12 is bound as "12". Only the child's side of the
    // link is written; the parent's anotherAddTargetList stays as it was.
    const QString parent = QString::number(parentId);
    co_await write(
        [childId, parent](SqlConnection& c) {
            c.exec(QStringLiteral("UPDATE job SET parentId = ? WHERE id = ?"), {parent, childId});
        },
        false);
}

QCoro::Task<void> Job::deleteChildJobs(qint64 parentId)
{
    // Children are found by their own parentId and not by the parent's list, so a row that only
    // the list mentions is kept. The parent's row stays too.
    const QString parent = QString::number(parentId);
    co_await write(
        [parent](SqlConnection& c) {
            c.exec(QStringLiteral("DELETE FROM job WHERE isChildJob = ? AND parentId = ?"),
                   {QStringLiteral("true"), parent});
        },
        true);
}

QCoro::Task<void> Job::deleteJobByConnectionName(QString connectionName)
{
    // Matches the exact name and makes no difference between top-level and child rows.
    co_await write(
        [connectionName](SqlConnection& c) {
            c.exec(QStringLiteral("DELETE FROM job WHERE connectionName = ?"), {connectionName});
        },
        true);
}

QCoro::Task<void> Job::updateConnectionName(QString oldName, QString newName)
{
    co_await write(
        [oldName, newName](SqlConnection& c) {
            // The values are bound by position: the new name for SET, the old one for WHERE.
            c.exec(QStringLiteral("UPDATE job SET connectionName = ? WHERE connectionName = ?"),
                   {newName, oldName});
        },
        true);
}

// Links run both ways and need ids that exist only after an insert, hence three passes: parents,
// then children with their parent's id, then the parents' child lists. The two index lists are not
// compared with each other, so the caller must keep them in agreement.
QCoro::Task<QList<Job>> Job::insertLinked(QList<Job> parents, QList<Job> children, QList<int> childParent,
                                          QList<QList<int>> parentChildren)
{
    Database* db = co_await database();
    QList<Job> stored =
        co_await db->run<QList<Job>>([parentsGiven = std::move(parents), childrenGiven = std::move(children),
                                      childParent = std::move(childParent),
                                      parentChildren = std::move(parentChildren)](SqlConnection& c) mutable {
            // Taken out of the request, so that the records are freed on the database's thread.
            QList<Job> parents = std::move(parentsGiven);
            QList<Job> children = std::move(childrenGiven);
            c.transaction([&] {
                for (Job& parent : parents) {
                    // An id, parent or child list brought along may refer to other rows, so all
                    // three are cleared; "[]" stands until the last pass.
                    parent.id = std::nullopt;
                    parent.parentId = std::nullopt;
                    parent.anotherAddTargetList = QStringLiteral("[]");
                    parent.id = c.insert(QStringLiteral("job"), parent.toRow());
                }
                for (int i = 0; i < children.size(); ++i) {
                    Job& child = children[i];
                    child.id = std::nullopt;
                    // With parents stored as 10 and 11 and childParent {1, -1}, child 0 gets
                    // parentId "11" and child 1 none. A missing or out-of-range index also means
                    // no parent.
                    const int p = i < childParent.size() ? childParent[i] : -1;
                    child.parentId = p >= 0 && p < parents.size()
                                         ? std::optional<QString>(QString::number(*parents[p].id.value))
                                         : std::nullopt;
                    child.id = c.insert(QStringLiteral("job"), child.toRow());
                }
                // If parentChildren[1] is {0} and child 0 was stored as 12, parent 1 gets "[12]".
                // Indexes out of range are skipped, and a parent left without ids keeps its "[]"
                // and needs no update.
                for (int j = 0; j < parents.size() && j < parentChildren.size(); ++j) {
                    QJsonArray ids;
                    for (int index : parentChildren[j])
                        if (index >= 0 && index < children.size())
                            ids.append(*children[index].id.value);
                    if (ids.isEmpty())
                        continue;
                    parents[j].anotherAddTargetList =
                        QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
                    c.update(QStringLiteral("job"),
                             {{QStringLiteral("anotherAddTargetList"),
                               parents[j].anotherAddTargetList.toVariant()}},
                             QStringLiteral("id = ?"), {parents[j].id.toVariant()});
                }
            });
            // The passes changed these lists through references, so the records returned carry the
            // new ids and links.
            return parents + children;
        });
    // One signal for the whole batch, after the transaction.
    emit DatabaseProvider::instance().jobsChanged();
    co_return stored;
}

QCoro::Task<int> Job::countJobsByConnectionName(QString connectionName)
{
    // Asked before a question to the user: a store that cannot be read counts no jobs.
    try {
        // Inside the try as well, so a DbError from opening the store also ends in 0.
        Database* db = co_await database();
        co_return co_await db->run<int>([connectionName](SqlConnection& c) {
            const QList<SqlRow> rows = c.query(
                QStringLiteral("SELECT COUNT(*) FROM job WHERE connectionName = ?"), {connectionName});
            return rows.isEmpty() || rows[0].isEmpty() ? 0 : rows[0][0].second.toInt();
        });
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to count the jobs of a connection: ") + e.message());
        co_return 0;
    }
}
