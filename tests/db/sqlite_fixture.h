/*
 * Wraps one SQLite connection that is opened on construction and closed on destruction, so tests
 * can run SQL on a file without going through the stores. Results come back as text, and a failed
 * query is returned as text too.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <sqlite3.h>

// Direct access to a database file, for building old files and checking what was stored.
class SqliteFile
{
public:
    explicit SqliteFile(const QString& path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~SqliteFile() { sqlite3_close(m_db); }
    // A copy would share the handle and close it twice.
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of every row, as text ("NULL" for null).
    QStringList column(const QString& sql)
    {
        QStringList values;
        sqlite3_stmt* stmt = nullptr;
        // The error message becomes the single value, so a failed comparison in a test shows it.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("prepare failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                            : QStringLiteral("NULL"));
        }
        sqlite3_finalize(stmt);
        return values;
    }
    QString value(const QString& sql)
    {
        // No rows gives a null string, while a null cell gives "NULL".
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.first();
    }

private:
    sqlite3* m_db = nullptr;
};
