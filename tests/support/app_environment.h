#pragma once

#include "db/database_provider.h"
#include "support/async.h"
#include "util/http_client.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Gives a test binary its one application object `App`, made before the first test, and a
// scratch job database for the whole process.
template <class App> class AppEnvironment : public ::testing::Environment
{
public:
    explicit AppEnvironment(const char* programName) : m_programName(programName) {}

    void SetUp() override
    {
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(m_programName), nullptr};
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        m_app = new App(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("VelloramTests"));
        QCoreApplication::setApplicationName(QStringLiteral("VelloramTests"));
        // No test touches the user's own job database, nor one that other test processes share:
        // selecting an engine reads the stored jobs even in tests without a database of their own.
        m_databaseFolder = new QTemporaryDir;
        DatabaseProvider::instance().useFolder(m_databaseFolder->path());
    }
    void TearDown() override
    {
        // Requests that a test started without waiting for them (the selection flow starts a
        // few) end before the process does, so nothing resumes into torn-down statics.
        waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000);
        QCoreApplication::processEvents();
        DatabaseProvider::instance().useFolder(QString());
        delete m_databaseFolder;
    }

private:
    const char* m_programName;
    App* m_app = nullptr;
    QTemporaryDir* m_databaseFolder = nullptr;
};
