#pragma once

#include "util/worker_thread.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

struct sqlite3;
class QThread;

// A failure of the database layer: the statement could not run, the file could not be opened.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One row as column name and value, in column order; a null QVariant is SQL NULL.
using SqlRow = QList<QPair<QString, QVariant>>;

QVariant sqlRowValue(const SqlRow& row, const QString& column);

// The open database as the worker thread sees it. Every value is bound, never spliced into
// the statement text. Throws DbError.
class SqlConnection
{
public:
    explicit SqlConnection(sqlite3* db) : m_db(db) {}
    void exec(const QString& sql, const QVariantList& args = {});
    QList<SqlRow> query(const QString& sql, const QVariantList& args = {});
    // Calls `each` with every row in turn, as query() would list them. A long read pauses for a
    // moment after every `sliceMs` of it: each row takes many blocks from this thread's heap
    // under its lock, and a thread that waits for that lock (the event loop, resizing a block it
    // got from here) gets it in those pauses rather than when the whole read is over.
    void forEachRow(const QString& sql, const QVariantList& args,
                    const std::function<void(const SqlRow&)>& each, int sliceMs = kReadSliceMs);
    static constexpr int kReadSliceMs = 5;
    // INSERT OR REPLACE of the row's columns; the new row id.
    qint64 insert(const QString& table, const SqlRow& row);
    // UPDATE of the row's columns where `where` holds; nothing when the row is empty.
    void update(const QString& table, const SqlRow& row, const QString& where, const QVariantList& whereArgs);
    QStringList columns(const QString& table);
    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT; a throw rolls everything back.
    void transaction(const std::function<void()>& work);

private:
    sqlite3* m_db;
};

// How one piece of worker work ended.
struct DbOutcome
{
    bool ok = true;
    QString error;
};

// The one open job database of the process, on a worker thread of its own. Operations hand
// their results back to the caller's event loop as awaited tasks.
class Database
{
public:
    static constexpr int kSchemaVersion = 6;

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating or upgrading) the file at `path`. Throws DbError.
    static QCoro::Task<std::unique_ptr<Database>> open(QString path);

    // Runs `work` on the worker thread; its result, or DbError raised here.
    template <class T> QCoro::Task<T> run(std::function<T(SqlConnection&)> work);
    QCoro::Task<void> exec(QString sql, QVariantList args = {});
    // Changes whenever another connection to the file (another window's process) has
    // committed a change since the last read; this connection's own changes leave it as it is.
    QCoro::Task<qint64> dataVersion();

    // Frees `value` on the worker thread once the work queued before it is done. What a read
    // hands over (records and everything sharing their texts) goes back to the heap that thread
    // took it from: freed anywhere else, each block takes that heap's lock while the thread is
    // busy allocating the next read there, and the event loop, which ends up with some of those
    // blocks among its own, waits for it.
    template <class T> void freeOnWorker(T value);

    const QString& path() const { return m_path; }
    // The file a newer program's database was moved to when this one was opened; empty when none.
    const QString& keptBackup() const { return m_keptBackup; }

private:
    Database() = default;
    QCoro::Task<std::shared_ptr<DbOutcome>> post(std::function<void(SqlConnection&)> work);
    void openOnWorker();
    void closeOnWorker();

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on the worker thread
    sqlite3* m_db = nullptr;      // touched on the worker thread only
    QString m_path;
    QString m_keptBackup;
};

// Where the one database lives, opened on first use and kept for the life of the process.
class DatabaseProvider : public QObject
{
    Q_OBJECT
public:
    static DatabaseProvider& instance();

    // The open database; the first call opens it. Throws DbError when it cannot be opened.
    QCoro::Task<Database*> database();
    // The folder of "velloram.db": the user's documents folder unless another was chosen.
    QString getDatabasePath() const;
    // The database when it is open, else null; opens nothing.
    Database* openDatabase() const { return m_database.get(); }
    // Closes the open database (if any); the next use opens "velloram.db" in `folder`
    // (empty: the documents folder again).
    void useFolder(const QString& folder);

signals:
    // Jobs were added, removed or moved to another connection: schedules are out of date.
    void jobsChanged();

private:
    DatabaseProvider() = default;
    std::unique_ptr<Database> m_database;
    QString m_folder;
    bool m_opening = false;
    quint64 m_generation = 0;
};

// The one open database (shorthand of DatabaseProvider::instance().database()).
QCoro::Task<Database*> database();

template <class T> QCoro::Task<T> Database::run(std::function<T(SqlConnection&)> work)
{
    auto result = std::make_shared<std::optional<T>>();
    // Held once however often the request is copied, and taken out of it on the database's thread:
    // what the work was given (tens of thousands of records to store, say) is freed there once
    // it is done, not on the event loop.
    auto held = std::make_shared<std::function<T(SqlConnection&)>>(std::move(work));
    std::shared_ptr<DbOutcome> outcome = co_await post([held, result](SqlConnection& connection) {
        const std::function<T(SqlConnection&)> taken = std::exchange(*held, nullptr);
        result->emplace(taken(connection));
    });
    if (!outcome->ok)
        throw DbError(outcome->error);
    co_return std::move(**result);
}

template <class T> void Database::freeOnWorker(T value)
{
    // Held once: the request is never copied, so that its last owner is on the worker thread.
    auto held = std::make_shared<T>(std::move(value));
    QMetaObject::invokeMethod(
        m_context, [held = std::move(held)]() mutable { held.reset(); }, Qt::QueuedConnection);
}

// Lets a large value made of what the store read be freed on the store's thread (see
// Database::freeOnWorker); with no store open, on a thread of its own as freeOnWorkerThread
// does. A container of fewer than `kFreeAsideFrom` elements is freed at once.
template <class T> void freeOnStoreThread(T value)
{
    if constexpr (requires { value.size(); }) {
        if (qsizetype(value.size()) < kFreeAsideFrom)
            return;
    }
    if (Database* db = DatabaseProvider::instance().openDatabase())
        db->freeOnWorker(std::move(value));
    else
        freeOnWorkerThread(std::move(value));
}
