#include "db/database_provider.h"

#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "util/alert_provider.h"
#include "util/async_lock.h"
#include "util/dprint.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace {

// Executed on each open, but only takes effect when the table is absent. A new column must
// therefore be added both here, for new files, and as a step in upgrade(), for existing ones.
const char* const kCreateJob =
    "CREATE TABLE IF NOT EXISTS job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, "
    "lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, "
    "dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, "
    "connectionName TEXT)";
const char* const kCreateHistory =
    "CREATE TABLE IF NOT EXISTS history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, "
    "startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, "
    "executionType INTEGER DEFAULT 0, failureDetails TEXT)";
// The engine process each run still "running" was started on, beside the history row so that the
// row keeps its fixed columns: a later start asks that engine for the run's end. A row goes with
// its run.
const char* const kCreateRunEngine =
    "CREATE TABLE IF NOT EXISTS run_engine (historyId INTEGER PRIMARY KEY REFERENCES history(id) "
    "ON DELETE CASCADE, engineJobId INTEGER, enginePid INTEGER, processStart TEXT)";

// Call this straight after the failing call: sqlite3_errmsg describes the connection's latest
// call, so another one in between would replace the text. A null handle means SQLite could not
// even allocate the connection.
QString sqliteError(sqlite3* db, const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

// A prepared statement that finalises itself.
class Statement
{
public:
    // Compiles the first statement of the text only, since no tail pointer is passed. When this
    // throws, the destructor does not run, but nothing leaks because SQLite leaves m_stmt null
    // after a failed prepare.
    Statement(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            throw DbError(sqliteError(db, sql));
    }
    // Also runs while an exception unwinds, so a failed bind or step releases the statement and
    // its locks.
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const QVariantList& args)
    {
        // SQLite counts parameters from 1 and the list from 0, so args[0] goes to the first "?". A
        // surplus argument is refused by SQLite and ends in DbError; a parameter without an
        // argument stays NULL.
        for (int i = 0; i < args.size(); ++i) {
            const QVariant& value = args[i];
            const int index = i + 1;
            int rc = SQLITE_OK;
            // Tested before the type: a variant without a value would otherwise reach the default
            // branch and be stored as empty text instead of SQL NULL.
            if (value.isNull()) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else {
                switch (value.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
                    break;
                case QMetaType::Double:
                    rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
                    break;
                default: {
                    const QByteArray text = value.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes now. The local buffer is gone
                    // by the time step() reads the parameter.
                    rc = sqlite3_bind_text(m_stmt, index, text.constData(), static_cast<int>(text.size()),
                                           SQLITE_TRANSIENT);
                }
                }
            }
            if (rc != SQLITE_OK)
                throw DbError(sqliteError(m_db, QStringLiteral("bind")));
        }
    }

    // One step: true while rows come.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // sqlite3_sql returns the text with its "?" marks, so bound values do not end up in the
        // error message.
        throw DbError(sqliteError(m_db, QString::fromUtf8(sqlite3_sql(m_stmt))));
    }

    // Valid only after step() has returned true. The values are copied out of SQLite's buffers, so
    // the row outlives the next step and the statement itself.
    SqlRow row() const
    {
        SqlRow row;
        const int count = sqlite3_column_count(m_stmt);
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            // The type is asked for each value, not for the declared column: SQLite can hold text
            // in an INTEGER column, and such a field then arrives here as a QString.
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER:
                row.append({name, QVariant(static_cast<qint64>(sqlite3_column_int64(m_stmt, i)))});
                break;
            case SQLITE_FLOAT:
                row.append({name, QVariant(sqlite3_column_double(m_stmt, i))});
                break;
            case SQLITE_TEXT:
                row.append({name, QVariant(QString::fromUtf8(
                                      reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                      sqlite3_column_bytes(m_stmt, i)))});
                break;
            case SQLITE_BLOB:
                row.append(
                    {name, QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                               sqlite3_column_bytes(m_stmt, i)))});
                break;
            default:
                // NULL keeps its place as a variant without a value, so a row has an entry for
                // every column of the result.
                row.append({name, QVariant()});
            }
        }
        return row;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Column names are the program's own constants; refuse anything else before it reaches a
// statement text.
void checkIdentifier(const QString& name)
{
    // Names cannot be bound as parameters and are spliced into the SQL, so only letters, digits
    // and underscores pass: "parent_id" is accepted, "id = 1" fails at its first space.
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            throw DbError(QStringLiteral("invalid column name: ") + name);
    // An empty name passes the loop above without a single test, so it needs its own.
    if (name.isEmpty())
        throw DbError(QStringLiteral("empty column name"));
}

void addColumnIfMissing(SqlConnection& connection, const QString& table, const QString& column,
                        const QString& type)
{
    // A file may already hold a column that its version does not promise.
    if (connection.columns(table).contains(column))
        return;
    // Adding a column that exists is an error in SQLite, which would roll back the whole upgrade;
    // hence the test before it.
    connection.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
}

// The steps are separate tests in ascending order, not alternatives, so a file runs through every
// step above its version: from version 3 it skips the first two and runs those for 4, 5 and 6. The
// caller supplies the transaction and writes the new version number.
void upgrade(SqlConnection& c, int oldVersion)
{
    const QString job = QStringLiteral("job");
    if (oldVersion < 2) {
        addColumnIfMissing(c, job, QStringLiteral("anotherAddTargetList"), QStringLiteral("TEXT"));
        // Rows that existed before the column was added hold NULL in it. The WHERE clause leaves
        // values already present untouched.
        c.exec(
            QStringLiteral("UPDATE job SET anotherAddTargetList = '[]' WHERE anotherAddTargetList IS NULL"));
    }
    if (oldVersion < 3) {
        addColumnIfMissing(c, job, QStringLiteral("isChildJob"), QStringLiteral("TEXT"));
        addColumnIfMissing(c, job, QStringLiteral("parentId"), QStringLiteral("TEXT"));
        c.exec(QStringLiteral("UPDATE job SET isChildJob = 'false' WHERE isChildJob IS NULL"));
    }
    if (oldVersion < 4) {
        addColumnIfMissing(c, job, QStringLiteral("connectionName"), QStringLiteral("TEXT"));
        c.exec(QStringLiteral("UPDATE job SET connectionName = ? WHERE connectionName IS NULL"),
               {ConnectionInfo::kEmbeddedName});
    }
    if (oldVersion < 5) {
        // Jobs of the internal connection under its former name, in any letter case.
        c.exec(QStringLiteral(
                   "UPDATE job SET connectionName = ? WHERE LOWER(connectionName) = 'internal rclone'"),
               {ConnectionInfo::kEmbeddedName});
    }
    if (oldVersion < 6) {
        // The default also applies to existing rows, which read as 0, so no UPDATE has to follow;
        // failureDetails simply stays NULL in them.
        addColumnIfMissing(c, QStringLiteral("history"), QStringLiteral("executionType"),
                           QStringLiteral("INTEGER DEFAULT 0"));
        addColumnIfMissing(c, QStringLiteral("history"), QStringLiteral("failureDetails"),
                           QStringLiteral("TEXT"));
    }
}

// SQLite reports 0 for a file that never had a version set, which openOnWorker() takes as a new
// database.
int userVersion(SqlConnection& connection)
{
    const QList<SqlRow> rows = connection.query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() || rows[0].isEmpty() ? 0 : rows[0][0].second.toInt();
}

// The caller owns the returned handle and must close it.
sqlite3* openFile(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The message is fetched before the handle is closed, since it belongs to the handle.
        // SQLite usually returns a handle even when opening fails, so it has to be closed here
        // too.
        const QString error = sqliteError(db, QStringLiteral("open ") + path);
        sqlite3_close_v2(db);
        throw DbError(error);
    }
    // Other window processes open the same file.
    sqlite3_busy_timeout(db, 5000);
    qDebug() << "database onConfigure";
    // This setting is per connection and has no effect inside a transaction, so it is made right
    // after opening. The cascade from history to run_engine depends on it.
    SqlConnection(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    return db;
}

// Moves the database file and its journal files aside; the name the main file got.
QString moveAside(const QString& path, int version)
{
    // Version 7 of "velloram.db" becomes "velloram.db.v7.bak". If that name is taken, the current
    // time is added to the version part, so an earlier backup is kept.
    QString backup = path + QStringLiteral(".v%1.bak").arg(version);
    if (QFileInfo::exists(backup))
        backup =
            path + QStringLiteral(".v%1-%2.bak")
                       .arg(version)
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    if (!QFile::rename(path, backup))
        throw DbError(QStringLiteral("cannot move the newer database aside: ") + path);
    // SQLite finds these files by the database's name plus a suffix, so they must follow the
    // rename: the "-wal" file can hold committed data of the old database, and must not be left
    // beside the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, backup + QLatin1String(suffix));
    }
    return backup;
}

} // namespace

// Returns the first column of exactly that name. A missing column and an SQL NULL both give a null
// variant, so the caller cannot tell them apart.
QVariant sqlRowValue(const SqlRow& row, const QString& column)
{
    for (const auto& cell : row)
        if (cell.first == column)
            return cell.second;
    return {};
}

// ---- SqlConnection ---------------------------------------------------------------------------

void SqlConnection::exec(const QString& sql, const QVariantList& args)
{
    Statement statement(m_db, sql);
    statement.bind(args);
    while (statement.step()) {
    }
}

QList<SqlRow> SqlConnection::query(const QString& sql, const QVariantList& args)
{
    Statement statement(m_db, sql);
    statement.bind(args);
    QList<SqlRow> rows;
    while (statement.step())
        rows.append(statement.row());
    return rows;
}

void SqlConnection::forEachRow(const QString& sql, const QVariantList& args,
                               const std::function<void(const SqlRow&)>& each, int sliceMs)
{
    constexpr auto kPause = std::chrono::microseconds(500);
    Statement statement(m_db, sql);
    statement.bind(args);
    QElapsedTimer slice;
    slice.start();
    while (statement.step()) {
        // The row is a temporary, so `each` must copy what it wants to keep.
        each(statement.row());
        // Checked after a row, so each slice handles at least one; a sliceMs of 0 pauses after
        // every row. The statement stays open during the pause, and the clock restarts afterwards
        // so that the sleep does not count towards the next slice.
        if (slice.elapsed() >= sliceMs) {
            std::this_thread::sleep_for(kPause);
            slice.restart();
        }
    }
}

qint64 SqlConnection::insert(const QString& table, const SqlRow& row)
{
    checkIdentifier(table);
    QStringList names;
    QStringList marks;
    QVariantList args;
    // The three lists grow together, so each name, mark and value share a position: title and type
    // give "(title, type) VALUES (?, ?)".
    for (const auto& cell : row) {
        checkIdentifier(cell.first);
        names << cell.first;
        marks << QStringLiteral("?");
        args << cell.second;
    }
    // An empty column list is not valid SQL, so an empty row takes the DEFAULT VALUES form. When
    // the row carries an id that exists, the old record is replaced entirely: columns not named
    // here get their defaults, not their former values.
    const QString sql =
        names.isEmpty() ? QStringLiteral("INSERT OR REPLACE INTO %1 DEFAULT VALUES").arg(table)
                        : QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    exec(sql, args);
    // The id is kept per connection, so inserts by other processes cannot disturb it.
    return sqlite3_last_insert_rowid(m_db);
}

// `where` goes into the statement unchecked and must be the program's own text, with its values in
// whereArgs.
void SqlConnection::update(const QString& table, const SqlRow& row, const QString& where,
                           const QVariantList& whereArgs)
{
    checkIdentifier(table);
    QStringList sets;
    QVariantList args;
    for (const auto& cell : row) {
        checkIdentifier(cell.first);
        sets << cell.first + QStringLiteral(" = ?");
        args << cell.second;
    }
    if (sets.isEmpty())
        return;
    // Parameters are numbered from left to right, so the SET values must come first: with two
    // columns set, the "?" of "id = ?" is the third.
    exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where),
         args + whereArgs);
}

QStringList SqlConnection::columns(const QString& table)
{
    checkIdentifier(table);
    QStringList names;
    for (const SqlRow& row : query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << sqlRowValue(row, QStringLiteral("name")).toString();
    return names;
}

void SqlConnection::transaction(const std::function<void()>& work)
{
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not between a read and the write based on it. It stands outside the try because a failed
    // BEGIN leaves nothing to roll back. Transactions do not nest: `work` must not call
    // transaction() again.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Calls SQLite directly and ignores the result, so a failing ROLLBACK cannot replace the
        // exception being passed on. A failed COMMIT comes here as well.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- Database --------------------------------------------------------------------------------

Database::~Database()
{
    if (!m_thread)
        return;
    // Blocks until the work queued earlier and then the close have run. Destroying the object on
    // the worker thread itself would therefore deadlock.
    QMetaObject::invokeMethod(
        m_context, [this] { closeOnWorker(); }, Qt::BlockingQueuedConnection);
    m_context->deleteLater();
    m_thread->quit();
    // A QThread must have finished before it is deleted.
    m_thread->wait();
    delete m_thread;
}

QCoro::Task<std::unique_ptr<Database>> Database::open(QString path)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    db->m_thread = new QThread;
    db->m_thread->setObjectName(QStringLiteral("database"));
    db->m_context = new QObject;
    db->m_context->moveToThread(db->m_thread);
    db->m_thread->start();
    // The coroutine's frame keeps `db` alive while it waits, so the plain pointer stays valid on
    // the worker.
    Database* raw = db.get();
    std::shared_ptr<DbOutcome> outcome = co_await db->post([raw](SqlConnection&) { raw->openOnWorker(); });
    // Throwing destroys `db`, whose destructor closes whatever was opened and stops the thread.
    if (!outcome->ok)
        throw DbError(outcome->error);
    co_return db;
}

void Database::openOnWorker()
{
    // The store's thread keeps the event loop's priority: the event loop frees and reuses the
    // memory of every record read here, and so waits for this thread's heap lock whenever it
    // holds it; at a lower priority, a busy machine would hold the thread off with the lock.
    m_db = openFile(m_path);
    {
        SqlConnection connection(m_db);
        // Read before the journal mode or any table is touched, so a newer file is moved aside
        // without schema changes.
        const int found = userVersion(connection);
        if (found > kSchemaVersion) {
            // Written by a newer program: keep it whole beside the new one.
            sqlite3_close_v2(m_db);
            // Cleared so that closeOnWorker() does not close the handle a second time if moving or
            // reopening throws.
            m_db = nullptr;
            m_keptBackup = moveAside(m_path, found);
            m_db = openFile(m_path);
        }
    }
    // A fresh wrapper, since the handle may have been replaced above.
    SqlConnection connection(m_db);
    // Survives the process being killed at any moment; commits stay cheap.
    connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Tables, upgrade steps and version number commit together; a process killed midway leaves the
    // old version, and the next start repeats the upgrade. The journal mode is set earlier because
    // SQLite cannot switch to WAL inside a transaction.
    connection.transaction([&] {
        // Read again under the write lock: another process may have upgraded the file since the
        // first look, and then there is nothing left to do.
        const int version = userVersion(connection);
        if (version == 0)
            qDebug() << "database onCreate";
        connection.exec(QString::fromLatin1(kCreateJob));
        connection.exec(QString::fromLatin1(kCreateHistory));
        connection.exec(QString::fromLatin1(kCreateRunEngine));
        // Version 0 needs no steps, as the tables were just created with all columns. A file at
        // version 4 gets only the steps for 5 and 6.
        if (version >= 1 && version < kSchemaVersion)
            upgrade(connection, version);
        if (version != kSchemaVersion)
            connection.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    });
}

void Database::closeOnWorker()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QCoro::Task<std::shared_ptr<DbOutcome>> Database::post(std::function<void(SqlConnection&)> work)
{
    auto outcome = std::make_shared<DbOutcome>();
    // Shared because QPromise cannot be copied while std::function requires a copyable closure;
    // sharing also keeps both objects alive for whichever side finishes last.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [this, work, outcome, promise] {
            // Exceptions must not escape into the worker's event loop, and the promise has to be
            // finished after a failure too, or the caller would wait forever.
            try {
                SqlConnection connection(m_db); // null only while the file is being opened
                work(connection);
            } catch (const DbError& e) {
                outcome->ok = false;
                outcome->error = e.message();
            } catch (const std::exception& e) {
                outcome->ok = false;
                outcome->error = QString::fromUtf8(e.what());
            }
            // Must come last: the caller reads the outcome as soon as the future is finished.
            promise->finish();
        },
        Qt::QueuedConnection);
    co_await future;
    co_return outcome;
}

QCoro::Task<void> Database::exec(QString sql, QVariantList args)
{
    // The bool is a placeholder, since run() keeps its result in a std::optional, which cannot
    // hold void.
    co_await run<bool>([sql, args](SqlConnection& connection) {
        connection.exec(sql, args);
        return true;
    });
}

// The number means something only when compared with an earlier one from this same connection;
// after reopening, start the comparison anew.
QCoro::Task<qint64> Database::dataVersion()
{
    co_return co_await run<qint64>([](SqlConnection& connection) {
        const QList<SqlRow> rows = connection.query(QStringLiteral("PRAGMA data_version"));
        return rows.isEmpty() || rows[0].isEmpty() ? qint64(0) : rows[0][0].second.toLongLong();
    });
}

// ---- DatabaseProvider ------------------------------------------------------------------------

DatabaseProvider& DatabaseProvider::instance()
{
    static DatabaseProvider provider;
    return provider;
}

// Gives the folder alone; database() appends the file name.
QString DatabaseProvider::getDatabasePath() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

void DatabaseProvider::useFolder(const QString& folder)
{
    // Waits for queued work and closes the file, so a Database pointer obtained earlier must not
    // be used after this call.
    m_database.reset();
    m_folder = folder;
    // Tells an opening still in progress that its folder is out of date.
    ++m_generation;
}

QCoro::Task<Database*> DatabaseProvider::database()
{
    static AsyncLock lock;
    // Opening suspends, so a second caller can arrive before it ends. It waits here and then finds
    // m_database set, instead of opening the file twice.
    AsyncLock::Guard guard = co_await lock.lock();
    if (m_database)
        co_return m_database.get();
    const quint64 generation = m_generation;
    const QString folder = getDatabasePath();
    appLogDebug(QStringLiteral(">> Database path: ") + folder);
    const QString path = QDir(folder).filePath(QStringLiteral("velloram.db"));
    appLogDebug(QStringLiteral("Database path: ") + QDir::toNativeSeparators(path));
    // SQLite creates the file but not its folder.
    QDir().mkpath(folder);
    std::unique_ptr<Database> db = co_await Database::open(path);
    // useFolder() ran during the wait. Throwing closes the file just opened and leaves m_database
    // empty, so the next call opens the new folder.
    if (generation != m_generation)
        throw DbError(QStringLiteral("the database folder changed while it was opened"));
    if (!db->keptBackup().isEmpty()) {
        const QString backup = QDir::toNativeSeparators(db->keptBackup());
        appLogError(QStringLiteral("The job database was written by a newer version; kept as ") + backup);
        globalAlertProvider().showAlert(AppLocalizations::current().newerDatabaseKept(backup));
    }
    // Stored only once fully opened, so openDatabase() returns null until then.
    m_database = std::move(db);
    co_return m_database.get();
}

QCoro::Task<Database*> database()
{
    co_return co_await DatabaseProvider::instance().database();
}
