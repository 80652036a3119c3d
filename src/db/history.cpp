/*
 * Maps run records to rows of the history table and back, and keeps the engine details of
 * unfinished runs in step with them. One list of column and member pairs drives both directions,
 * so writing covers just the cells that were set and reading matches columns by name. Queries go
 * through the shared store: the closures run on its worker thread, and the awaiting caller
 * receives finished records. Changes that touch history together with run_engine or job are made
 * in one transaction, so other processes see both or neither.
 */
#include "db/history.h"

namespace {

// The single place that ties column names to members: a new field must be listed here, or it is
// neither written nor read. `f` must be generic because the cells differ in type; H may be const.
template <class H, class F> void forEachCell(H& h, F&& f)
{
    f(QStringLiteral("id"), h.id);
    f(QStringLiteral("jobId"), h.jobId);
    f(QStringLiteral("startTime"), h.startTime);
    f(QStringLiteral("elapsedTime"), h.elapsedTime);
    f(QStringLiteral("status"), h.status);
    f(QStringLiteral("numFiles"), h.numFiles);
    f(QStringLiteral("numBytes"), h.numBytes);
    f(QStringLiteral("executionType"), h.executionType);
    f(QStringLiteral("failureDetails"), h.failureDetails);
}

// `where` is appended as it stands, so it must be the program's own text, with values passed in
// args. Both are captured by value because the closure runs on another thread.
QCoro::Task<QList<History>> select(QString where, QVariantList args)
{
    Database* db = co_await database();
    const QList<SqlRow> rows = co_await db->run<QList<SqlRow>>([where, args](SqlConnection& c) {
        return c.query(QStringLiteral("SELECT * FROM history ") + where, args);
    });
    QList<History> list;
    for (const SqlRow& row : rows)
        list.append(History::fromRow(row));
    co_return list;
}

QCoro::Task<void> exec(QString sql, QVariantList args)
{
    Database* db = co_await database();
    co_await db->exec(sql, args);
}

} // namespace

const QStringList& History::fields()
{
    // Built once, by walking an empty record for its names.
    static const QStringList names = [] {
        QStringList list;
        History h;
        forEachCell(h, [&](const QString& name, auto&) { list << name; });
        return list;
    }();
    return names;
}

// Looks at isSet, not at the value: a record with one cell explicitly set to null is not empty.
bool History::isEmpty() const
{
    bool any = false;
    forEachCell(*this, [&](const QString&, const auto& cell) { any = any || cell.isSet; });
    return !any;
}

SqlRow History::toRow() const
{
    SqlRow row;
    forEachCell(*this, [&](const QString& name, const auto& cell) {
        // An unset cell is left out and its column stays as it is, while a cell set to null is
        // included and clears the column. With only status set and failureDetails set to null, the
        // row has two columns.
        if (cell.isSet)
            row.append({name, cell.toVariant()});
    });
    return row;
}

History History::fromRow(const SqlRow& row)
{
    History h;
    // Column order does not matter, and columns without a matching member are skipped;
    // runningRuns() relies on this for its joined rows. Members without a column stay unset.
    for (const auto& [column, value] : row)
        forEachCell(h, [&](const QString& name, auto& cell) {
            if (name == column)
                cell.setFromVariant(value);
        });
    return h;
}

QString History::toString() const
{
    return QStringLiteral(
               "History{id: %1, jobId: %2, startTime: %3, elapsedTime: %4, status: %5, numFiles: %6, "
               "numBytes: %7, executionType: %8}")
        .arg(id.toText(), jobId.toText(), startTime.toText(), elapsedTime.toText(), status.toText(),
             numFiles.toText(), numBytes.toText(), executionType.toText());
}

// Fixed width with the largest unit first, so comparing two such texts compares their times; the
// date range query depends on it. The text carries no zone offset.
QString History::isoText(const QDateTime& local)
{
    return local.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Reports any DbError, including a failure to open the store, as -1; the other methods here let it
// through to the caller. A record whose id is set replaces the row of that id.
QCoro::Task<qint64> History::insert(History record)
{
    try {
        Database* db = co_await database();
        const SqlRow row = record.toRow();
        co_return co_await db->run<qint64>(
            [row](SqlConnection& c) { return c.insert(QStringLiteral("history"), row); });
    } catch (const DbError&) {
        co_return -1;
    }
}

QCoro::Task<void> History::update(History record)
{
    Database* db = co_await database();
    const SqlRow row = record.toRow();
    // An unset id becomes NULL, and "id = NULL" matches no row: the call then changes nothing and
    // raises no error.
    const QVariant id = record.id.toVariant();
    // A missing status does not count as ended, so an update of numBytes alone keeps the run's
    // engine row.
    const bool ended = record.status.value && *record.status.value != QLatin1String("running");
    co_await db->run<bool>([row, id, ended](SqlConnection& c) {
        c.transaction([&] {
            c.update(QStringLiteral("history"), row, QStringLiteral("id = ?"), {id});
            if (ended)
                c.exec(QStringLiteral("DELETE FROM run_engine WHERE historyId = ?"), {id});
        });
        return true;
    });
}

// There is one row per run, so recording again replaces the earlier engine. The history row must
// exist first, because historyId refers to it.
QCoro::Task<void> History::recordEngine(qint64 historyId, RunEngine engine)
{
    co_await exec(QStringLiteral("INSERT OR REPLACE INTO run_engine (historyId, engineJobId, enginePid, "
                                 "processStart) VALUES (?, ?, ?, ?)"),
                  {historyId, engine.engineJobId, engine.pid, engine.processStart});
}

QCoro::Task<QList<RunningRun>> History::runningRuns()
{
    Database* db = co_await database();
    co_return co_await db->run<QList<RunningRun>>([](SqlConnection& c) {
        QList<RunningRun> runs;
        // The LEFT JOIN keeps runs for which no engine was recorded. Their engineRow is NULL; it
        // is the joined key, so it shows whether a row was found even when that row's other
        // columns are NULL.
        const QList<SqlRow> rows = c.query(
            QStringLiteral("SELECT history.*, run_engine.engineJobId AS engineJobId, run_engine.enginePid AS "
                           "enginePid, run_engine.processStart AS processStart, run_engine.historyId AS "
                           "engineRow FROM history LEFT JOIN run_engine ON run_engine.historyId = history.id "
                           "WHERE history.status = ? ORDER BY history.id"),
            {QStringLiteral("running")});
        for (const SqlRow& row : rows) {
            RunningRun run{History::fromRow(row), std::nullopt};
            if (!sqlRowValue(row, QStringLiteral("engineRow")).isNull()) {
                RunEngine engine;
                engine.engineJobId = sqlRowValue(row, QStringLiteral("engineJobId")).toLongLong();
                engine.pid = sqlRowValue(row, QStringLiteral("enginePid")).toLongLong();
                engine.processStart = sqlRowValue(row, QStringLiteral("processStart")).toString();
                run.engine = engine;
            }
            runs.append(run);
        }
        return runs;
    });
}

QCoro::Task<std::optional<History>> History::getHistory(qint64 id)
{
    const QList<History> rows = co_await select(QStringLiteral("WHERE id = ?"), {id});
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<QList<History>> History::getHistoryOfJob(qint64 jobId)
{
    co_return co_await select(QStringLiteral("WHERE jobId = ?"), {jobId});
}

QCoro::Task<QList<History>> History::getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> from,
                                                                  std::optional<QDateTime> to)
{
    // Without limits the plain query also returns rows whose startTime is NULL; BETWEEN below
    // leaves those out.
    if (!from && !to)
        co_return co_await getHistoryOfJob(jobId);
    // A missing limit is replaced by the start of 2000 or of 2100. Both ends are inclusive, so a
    // `to` at midnight takes in that instant but not the rest of its day.
    const QDateTime lower = from ? *from : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime upper = to ? *to : QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    co_return co_await select(QStringLiteral("WHERE jobId = ? AND startTime BETWEEN ? AND ?"),
                              {jobId, isoText(lower), isoText(upper)});
}

// Latest means the highest id, not the latest startTime. With no runs the result is an empty
// record, which isEmpty() recognises.
QCoro::Task<History> History::getLatestHistoryOfJob(qint64 jobId)
{
    const QList<History> rows =
        co_await select(QStringLiteral("WHERE jobId = ? ORDER BY id DESC LIMIT 1"), {jobId});
    co_return rows.isEmpty() ? History{} : rows.first();
}

QCoro::Task<void> History::updateJobId(qint64 oldJobId, qint64 newJobId)
{
    co_await exec(QStringLiteral("UPDATE history SET jobId = ? WHERE jobId = ?"), {newJobId, oldJobId});
}

// The run's engine row goes with it through the foreign key's cascade.
QCoro::Task<void> History::deleteHistory(qint64 id)
{
    co_await exec(QStringLiteral("DELETE FROM history WHERE id = ?"), {id});
}

QCoro::Task<void> History::deleteAll(qint64 jobId)
{
    co_await exec(QStringLiteral("DELETE FROM history WHERE jobId = ?"), {jobId});
}

QCoro::Task<int> History::closeStaleRuns(QList<qint64> except, QString reason, QString lastExecution)
{
    Database* db = co_await database();
    co_return co_await db->run<int>([except, reason, lastExecution](SqlConnection& c) {
        int closed = 0;
        // The rows are selected under the write lock, so no other process can end one of these
        // runs between the read and the update.
        c.transaction([&] {
            const QList<SqlRow> rows =
                c.query(QStringLiteral("SELECT id, jobId FROM history WHERE status = ?"),
                        {QStringLiteral("running")});
            for (const SqlRow& row : rows) {
                const qint64 id = sqlRowValue(row, QStringLiteral("id")).toLongLong();
                if (except.contains(id))
                    continue;
                c.exec(QStringLiteral("UPDATE history SET status = ?, failureDetails = ? WHERE id = ?"),
                       {QStringLiteral("error"), reason, id});
                // The job gets the time handed in by the caller; a run whose jobId is NULL matches
                // no job.
                c.exec(QStringLiteral("UPDATE job SET lastExecution = ? WHERE id = ?"),
                       {lastExecution, sqlRowValue(row, QStringLiteral("jobId"))});
                // The history row is kept, so the cascade does not apply and the engine row is
                // deleted explicitly.
                c.exec(QStringLiteral("DELETE FROM run_engine WHERE historyId = ?"), {id});
                ++closed;
            }
        });
        return closed;
    });
}
