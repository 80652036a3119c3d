#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/encrypted_config.h"
#include "support/engine_version.h"
#include "support/memory_secrets.h"
#include "support/scoped_environment.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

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
                // A question on the way (unsent writes the engine cannot count) is answered yes.
                for (QPushButton* yes :
                     host.findChildren<QPushButton*>(QStringLiteral("confirmProceedButton")))
                    if (yes->isVisible())
                        yes->click();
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

TEST_F(SettingsRestartFixedPorts, TheEngineRestartsWithNewFlags)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();

    settings->updateRcloneGlobalFlags(QStringLiteral("--transfers=3"));
    EXPECT_EQ(restartAndWait(), QStringLiteral("rcloneRestartedDialog"));
    ASSERT_NE(manager.port(), -1);
    const qint64 first = manager.startedProcessId();
    EXPECT_TRUE(commandLine(first).contains("--transfers=3"));
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:%1").arg(manager.port()));

    // Once the new engine serves, the one before is ended.
    settings->updateRcloneGlobalFlags(QStringLiteral("--transfers=5"));
    EXPECT_EQ(restartAndWait(), QStringLiteral("rcloneRestartedDialog"));
    EXPECT_TRUE(commandLine(manager.startedProcessId()).contains("--transfers=5"));
    EXPECT_TRUE(waitUntil([&] { return commandLine(first).isEmpty(); }));
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:%1").arg(manager.port()));
}

// A restart whose new engine does not come up, or cannot read its configuration, leaves the engine
// that served running, with everything that talks to it: the alert says why and that it goes on.
TEST_F(SettingsRestartFixedPorts, ARestartWhoseNewEngineFailsKeepsTheOneThatServed)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* dialog = new SettingsDialog(*settings, nullptr, defaultRestartEngine(), &host);
    dialog->open();
    QWidget* restartButton =
        dialog->embeddedSection()->findChild<CustomFilledButton*>(QStringLiteral("restartRcloneButton"));
    ASSERT_TRUE(restartButton);
    QTemporaryDir folder;
    const QString plainConfig = folder.filePath(QStringLiteral("rclone.conf"));
    const QString lockedConfig = folder.filePath(QStringLiteral("locked.conf"));
    const QString notExecutable = folder.filePath(QStringLiteral("rclone"));
    for (const auto& [path, text] : {std::pair{plainConfig, QByteArray("[kept]\ntype = local\n")},
                                     std::pair{lockedConfig, QByteArray(enginetest::kEncryptedConfig)},
                                     std::pair{notExecutable, QByteArray("#!/bin/sh\nexit 0\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    settings->updateRcloneGlobalFlags(QString());
    settings->updateLocalRcloneConfigLocation(plainConfig);
    ASSERT_EQ(restartAndWait(nullptr, restartButton), QStringLiteral("rcloneRestartedDialog"));
    const int port = manager.port();
    const qint64 serving = manager.startedProcessId();
    ASSERT_GT(serving, 0);

    struct Case
    {
        const char* name;
        QString flags;
        QString location;
        QString config;
        std::optional<QString> configPassword; // in the engine's environment; none: unset
        QStringList said;                      // what the alert says, beside that the engine goes on
    };
    const Case cases[] = {
        {"a flag the engine refuses",
         QStringLiteral("--bogus-flag"),
         {},
         plainConfig,
         std::nullopt,
         {QStringLiteral("unknown flag: --bogus-flag")}},
        {"an engine file that cannot be run",
         {},
         notExecutable,
         plainConfig,
         std::nullopt,
         {notExecutable, QStringLiteral("Permission denied")}},
        {"an encrypted config with a wrong password",
         {},
         {},
         lockedConfig,
         QStringLiteral("wrong"),
         {QStringLiteral("Couldn't decrypt configuration, most likely wrong password."),
          l10n.tryUsingPassword()}},
        {"an encrypted config without a password",
         {},
         {},
         lockedConfig,
         std::nullopt,
         {l10n.rcloneConfigEncrypted(), l10n.tryUsingPassword()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        if (c.configPassword)
            environment.set("RCLONE_CONFIG_PASS", *c.configPassword);
        settings->updateRcloneGlobalFlags(c.flags);
        settings->updateLocalRcloneLocation(c.location);
        settings->updateLocalRcloneConfigLocation(c.config);
        QString message;
        EXPECT_EQ(restartAndWait(&message, restartButton), QStringLiteral("restartFailedDialog"));
        for (const QString& text : c.said)
            EXPECT_TRUE(message.contains(text)) << message.toStdString();
        EXPECT_TRUE(message.contains(l10n.rclonePreviousKept())) << message.toStdString();

        // The engine that served still serves, where the program talks to it.
        EXPECT_EQ(manager.port(), port);
        EXPECT_EQ(manager.startedProcessId(), serving);
        EXPECT_FALSE(commandLine(serving).isEmpty());
        EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
                  QStringLiteral("http://127.0.0.1:%1").arg(port));
        runTask(fetchRemoteListProvider().fetchCurrent());
        EXPECT_EQ(fetchRemoteListProvider().remoteListState(), RemoteListState::success);
        EXPECT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("kept")).has_value());
        runTask(connectionControllerProvider().refreshSelectedStatus());
        EXPECT_EQ(connectionControllerProvider().selectedState(), ConnectionState::connected);
    }

    // The right password: the encrypted config is read.
    ScopedEnvironment environment;
    environment.set("RCLONE_CONFIG_PASS", QString::fromLatin1(enginetest::kEncryptedConfigPassword));
    settings->updateRcloneGlobalFlags(QString());
    settings->updateLocalRcloneLocation(QString());
    settings->updateLocalRcloneConfigLocation(lockedConfig);
    EXPECT_EQ(restartAndWait(nullptr, restartButton), QStringLiteral("rcloneRestartedDialog"));
    EXPECT_TRUE(waitUntil(
        [] { return fetchRemoteListProvider().getRemoteItem(QStringLiteral("locked")).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return commandLine(serving).isEmpty(); }));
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
    EXPECT_TRUE(message.contains(l10n.rclonePreviousKept())) << message.toStdString();
    EXPECT_EQ(manager.startedProcessId(), running);
    EXPECT_FALSE(commandLine(running).isEmpty());
    // Not kept: the setting names the file the running engine reads (its default one here).
    EXPECT_EQ(settings->state().localRcloneConfigLocation, QString());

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
    // The engine that goes on still runs without the flags it refused.
    EXPECT_EQ(note->isVisibleTo(dialog), !known);
}

namespace {

bool isMountedAt(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : mounts.readAll().split('\n'))
        if (line.split(' ').value(1) == path.toUtf8())
            return true;
    return false;
}

} // namespace

// The engine's mounts go with it: the restart's warning names them, and they are unmounted, after
// what was written to them has been sent, before the engine that holds them ends. None is left
// as a dead folder that nothing knows of.
TEST_F(SettingsRestartFixedPorts, ARestartWithAMountUnmountsItFirstAndLeavesNoDeadMount)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) ||
        QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        GTEST_SKIP() << "FUSE cannot mount here (/dev/fuse or fusermount3 missing)";
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("src"));
    const QString mountPoint = folder.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(source) && QDir().mkpath(mountPoint));
    // No mount outlives the test, whatever it finds.
    const std::shared_ptr<void> unmountLeft(nullptr, [mountPoint](void*) {
        if (isMountedAt(mountPoint))
            QProcess::execute(QStringLiteral("fusermount3"),
                              {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint});
    });
    settings->updateRcloneGlobalFlags(QString());
    ASSERT_EQ(restartAndWait(), QStringLiteral("rcloneRestartedDialog"));
    const qint64 first = manager.startedProcessId();
    ASSERT_TRUE(runTask(API::mount(source, mountPoint, QString(), {}, {})));
    ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 10000));
    {
        QFile written(mountPoint + QStringLiteral("/note.txt"));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("written through the mount");
    }

    auto* dialog = new SettingsDialog(*settings, nullptr, defaultRestartEngine(), &host);
    dialog->open();
    QWidget* restartButton =
        dialog->embeddedSection()->findChild<CustomFilledButton*>(QStringLiteral("restartRcloneButton"));
    ASSERT_TRUE(restartButton);
    QTest::mouseClick(restartButton, Qt::LeftButton);
    QDialog* confirmation = nullptr;
    for (QDialog* d : host.findChildren<QDialog*>(QStringLiteral("confirmRestartDialog")))
        if (d->isVisible())
            confirmation = d;
    ASSERT_TRUE(confirmation);
    QLabel* mounts = confirmation->findChild<QLabel*>(QStringLiteral("restartMountsLabel"));
    ASSERT_TRUE(mounts);
    EXPECT_TRUE(waitUntil([&] {
        return mounts->isVisibleTo(confirmation) && mounts->text().contains(mountPoint);
    })) << mounts->text().toStdString();
    confirmation->done(QDialog::Rejected);

    QString message;
    EXPECT_EQ(restartAndWait(&message, restartButton), QStringLiteral("rcloneRestartedDialog"))
        << message.toStdString();
    EXPECT_FALSE(isMountedAt(mountPoint));
    EXPECT_TRUE(waitUntil([&] { return commandLine(first).isEmpty(); }));
    EXPECT_TRUE(runTask(API::fetchMountList()).isEmpty());
    QFile arrived(source + QStringLiteral("/note.txt"));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), QByteArray("written through the mount"));
}
