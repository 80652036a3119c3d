#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/engine_version.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/settings/embedded_rclone_section.h"
#include "view/settings/settings_dialog.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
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

    // Confirms a restart and waits for the alert that reports it; `message` gets its text.
    QString restartAndWait(QString* message = nullptr, QWidget* restartButton = nullptr)
    {
        if (restartButton)
            QTest::mouseClick(restartButton, Qt::LeftButton);
        else
            confirmRestartRcloneDialog(&host, *settings);
        QPushButton* proceed = nullptr;
        for (QDialog* d : host.findChildren<QDialog*>(QStringLiteral("confirmRestartDialog")))
            if (d->isVisible())
                proceed = d->findChild<QPushButton*>(QStringLiteral("proceedButton"));
        if (!proceed)
            return QStringLiteral("no confirmation");
        proceed->click();
        QString outcome;
        waitUntil(
            [&] {
                for (QDialog* d : host.findChildren<QDialog*>())
                    if (d->isVisible() && (d->objectName() == QLatin1String("rcloneRestartedDialog") ||
                                           d->objectName() == QLatin1String("restartFailedDialog"))) {
                        outcome = d->objectName();
                        if (message) {
                            QStringList texts;
                            for (QLabel* label : d->findChildren<QLabel*>())
                                texts << label->text();
                            *message = texts.join(QLatin1Char('\n'));
                        }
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

// What a restart from the settings did otherwise than the settings say, or why it failed, is in
// the alert that reports it; the flags the running engine goes without stay noted beside them.
TEST_F(SettingsRestartFixedPorts, TheAlertSaysWhyARestartFailedOrWhatItDidInstead)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* dialog = new SettingsDialog(*settings, nullptr, defaultRestartEngine(), &host);
    dialog->open();
    QWidget* restartButton =
        dialog->embeddedSection()->findChild<CustomFilledButton*>(QStringLiteral("restartRcloneButton"));
    ASSERT_TRUE(restartButton);
    QLabel* note = dialog->embeddedSection()->globalFlagsNote();
    ASSERT_TRUE(note);
    QString message;

    // An engine location that is not there: the one found instead runs, and is named.
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    settings->updateRcloneGlobalFlags(QString());
    settings->updateLocalRcloneLocation(QStringLiteral("/nonexistent/rclone"));
    ASSERT_EQ(restartAndWait(&message, restartButton), QStringLiteral("rcloneRestartedDialog"));
    EXPECT_TRUE(message.contains(l10n.rcloneLocationMissing(QStringLiteral("/nonexistent/rclone"), rclone)))
        << message.toStdString();
    const qint64 running = manager.startedProcessId();
    ASSERT_GT(running, 0);
    settings->updateLocalRcloneLocation(QString());

    // A configuration file that is not there is refused, and the running engine kept.
    QTemporaryDir folder;
    const QString missingConfig = folder.filePath(QStringLiteral("gone/rclone.conf"));
    settings->updateLocalRcloneConfigLocation(missingConfig);
    EXPECT_EQ(restartAndWait(&message, restartButton), QStringLiteral("restartFailedDialog"));
    EXPECT_TRUE(message.contains(l10n.failedToRestartRcloneReason(l10n.rcloneConfigMissing(missingConfig))))
        << message.toStdString();
    EXPECT_EQ(manager.startedProcessId(), running);
    EXPECT_FALSE(commandLine(running).isEmpty());
    settings->updateLocalRcloneConfigLocation(QString());

    // The directory markers flag: an engine that refuses it runs without it, and that is said
    // with the engine's words, in the alert and beside the flags.
    const bool known = enginetest::engineTakesFlag(QStringLiteral("--s3-directory-markers"));
    settings->updateRcloneGlobalFlags(QStringLiteral("--s3-directory-markers"));
    ASSERT_EQ(restartAndWait(&message, restartButton), QStringLiteral("rcloneRestartedDialog"));
    const QString leftOff = l10n.rcloneFlagsLeftOff(QStringLiteral("--s3-directory-markers"),
                                                    QStringLiteral("unknown flag: --s3-directory-markers"));
    EXPECT_EQ(message.contains(leftOff), !known) << message.toStdString();
    EXPECT_EQ(note->isVisibleTo(dialog), !known);
    EXPECT_EQ(note->text(), known ? QString() : leftOff);
    EXPECT_EQ(commandLine(manager.startedProcessId()).contains("--s3-directory-markers"), known);

    // A flag no engine knows: the restart fails with the engine's own reason.
    settings->updateRcloneGlobalFlags(QStringLiteral("--no-such-flag-here"));
    EXPECT_EQ(restartAndWait(&message, restartButton), QStringLiteral("restartFailedDialog"));
    EXPECT_TRUE(message.contains(
        l10n.failedToRestartRcloneReason(QStringLiteral("unknown flag: --no-such-flag-here"))))
        << message.toStdString();
    EXPECT_FALSE(note->isVisibleTo(dialog));
}
