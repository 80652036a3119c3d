// Gives every test binary one QApplication, made before the first test.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so they must outlive this call.
        static int argc = 1;
        static char name[] = "velloram_tests";
        static char* argv[] = {name, nullptr};
        // A platform chosen by the caller wins; otherwise no display is needed.
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        m_app = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("VelloramTests"));
        QApplication::setApplicationName(QStringLiteral("VelloramTests"));
    }
    void TearDown() override {}

private:
    QApplication* m_app = nullptr;
};

// Runs during static initialisation, ahead of the tests. GoogleTest takes ownership of the
// environment.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
