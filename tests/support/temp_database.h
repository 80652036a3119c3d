#pragma once

#include "db/database_provider.h"

#include <QDir>
#include <QTemporaryDir>

// A job database of its own in a scratch folder for the length of a test; the folder in use
// before comes back afterwards.
class TempDatabase
{
public:
    TempDatabase() : m_previous(DatabaseProvider::instance().getDatabasePath())
    {
        DatabaseProvider::instance().useFolder(m_dir.path());
    }
    ~TempDatabase() { DatabaseProvider::instance().useFolder(m_previous); }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString folder() const { return m_dir.path(); }
    QString file() const { return QDir(m_dir.path()).filePath(QStringLiteral("velloram.db")); }
    // Closes the open database; the next use opens the file again.
    void reopen() { DatabaseProvider::instance().useFolder(m_dir.path()); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
