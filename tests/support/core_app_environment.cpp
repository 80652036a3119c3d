// Gives the core test binary one QGuiApplication (fonts and images need the GUI layer, no
// widgets), made before the first test.
#include "db/database_provider.h"
#include "support/async.h"
#include "util/http_client.h"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CoreAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "velloram_core_tests";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        m_app = new QGuiApplication(argc, argv);
        QGuiApplication::setOrganizationName(QStringLiteral("VelloramTests"));
        QGuiApplication::setApplicationName(QStringLiteral("VelloramTests"));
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
    QGuiApplication* m_app = nullptr;
    QTemporaryDir* m_databaseFolder = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace
