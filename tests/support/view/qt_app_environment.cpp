// Gives every test binary one QApplication, made before the first test.
#include "db/database_provider.h"
#include "support/async.h"
#include "util/http_client.h"

#include <QApplication>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "velloram_tests";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        m_app = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("VelloramTests"));
        QApplication::setApplicationName(QStringLiteral("VelloramTests"));
        // No test touches the user's own job database.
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
    QApplication* m_app = nullptr;
    QTemporaryDir* m_databaseFolder = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
