// Gives the core test binary one QGuiApplication (fonts and images need the GUI layer, no
// widgets), made before the first test.
#include "support/async.h"
#include "util/http_client.h"

#include <QGuiApplication>
#include <QNetworkReply>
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
    }
    void TearDown() override
    {
        // Requests that a test started without waiting for them (the selection flow starts a
        // few) end before the process does, so nothing resumes into torn-down statics.
        waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000);
        QCoreApplication::processEvents();
    }

private:
    QGuiApplication* m_app = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace
