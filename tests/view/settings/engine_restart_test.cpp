#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "view/components/custom_dialog.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/settings/embedded_rclone_section.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ') : QByteArray();
}

// Restarts of the program's own engine start it on the ports from 5582: one at a time.
class SettingsRestartFixedPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        CredentialStore::setBackend(std::make_shared<MemorySecrets>());
        settings = &settingsControllerProvider();
        runTask(connectionControllerProvider().init());
        host.resize(900, 700);
        host.show();
        setScaffoldContext(&host);
    }
    void TearDown() override
    {
        runTask(EmbeddedRcloneManager::instance().kill());
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
        for (QDialog* dialog : host.findChildren<QDialog*>())
            dialog->done(QDialog::Rejected);
        setScaffoldContext(nullptr);
        CredentialStore::setBackend(nullptr);
    }

    // Confirms a restart and waits for the alert that reports it.
    QString restartAndWait()
    {
        QDialog* confirm = confirmRestartRcloneDialog(&host, *settings);
        confirm->findChild<QPushButton*>(QStringLiteral("proceedButton"))->click();
        QString outcome;
        waitUntil(
            [&] {
                for (QDialog* d : host.findChildren<QDialog*>())
                    if (d->isVisible() && (d->objectName() == QLatin1String("rcloneRestartedDialog") ||
                                           d->objectName() == QLatin1String("restartFailedDialog"))) {
                        outcome = d->objectName();
                        d->done(QDialog::Accepted);
                    }
                return !outcome.isEmpty();
            },
            30000);
        return outcome;
    }

    TempPreferences prefs;
    SettingsController* settings = nullptr;
    QWidget host;
};

} // namespace

TEST_F(SettingsRestartFixedPorts, TheEngineRestartsWithNewFlagsOrSaysItFailed)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();

    settings->updateRcloneGlobalFlags(QStringLiteral("--transfers=3"));
    EXPECT_EQ(restartAndWait(), QStringLiteral("rcloneRestartedDialog"));
    ASSERT_NE(manager.port(), -1);
    EXPECT_TRUE(commandLine(manager.startedProcessId()).contains("--transfers=3"));
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:%1").arg(manager.port()));

    // A flag the engine does not know: it exits at once and the restart fails.
    const qint64 before = manager.startedProcessId();
    settings->updateRcloneGlobalFlags(QStringLiteral("--no-such-flag-here"));
    EXPECT_EQ(restartAndWait(), QStringLiteral("restartFailedDialog"));
    EXPECT_EQ(manager.port(), -1);
    EXPECT_TRUE(commandLine(before).isEmpty()); // the earlier engine was ended
}
