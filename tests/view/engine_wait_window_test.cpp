/*
 * Starts a real engine, freezes it with a signal and then repeats the start as a new run of the
 * program would, watching the text of the wait window. The second start has to stay pending while
 * the engine is frozen and succeed on the same port once it is resumed.
 */
#include "view/engine_wait_window.h"

#include "controller/embedded_rclone_manager.h"
#include "controller/services.h"
#include "l10n/app_localizations.h"
#include "platform/process_control.h"
#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/credential_store.h"
#include "util/preferences.h"

#include <QLabel>
#include <csignal>
#include <gtest/gtest.h>

// The program starts while its engine is stopped: the small window says at once that it waits,
// then which engine it waits for, until the engine answers again.
TEST(EngineWaitWindowFixedPorts, SaysThatItWaitsAndForWhichEngine)
{
    TempPreferences prefs;
    CredentialStore::setBackend(std::make_shared<MemorySecrets>());
    Preferences::store().setValue(QStringLiteral("qorin.rcloneGlobalFlags"), QString());
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    // Noted before the store is reopened: the process id is needed for the signals and the port to
    // show that the second start found the same engine.
    const qint64 engine = EmbeddedRcloneManager::instance().startedProcessId();
    const int port = EmbeddedRcloneManager::instance().port();
    ASSERT_GT(engine, 0);
    // A process cannot catch or ignore SIGSTOP. It still exists and keeps its port but answers
    // nothing until SIGCONT.
    ASSERT_EQ(::kill(static_cast<pid_t>(engine), SIGSTOP), 0);

    prefs.reopen(); // the next start of the program
    const AppLocalizations& l10n = AppLocalizations::current();
    {
        EngineWaitWindow window;
        window.show();
        EXPECT_EQ(window.message()->text(), l10n.waitingForRclone());
        // The task is kept unfinished while the window is watched, and its result is taken only
        // after the engine has been resumed.
        QCoro::Task<bool> starting = initEmbeddedRclone();
        EXPECT_TRUE(
            waitUntil([&] { return window.message()->text() == l10n.rcloneNotAnswering(port); }, 30000))
            << window.message()->text().toStdString();
        ::kill(static_cast<pid_t>(engine), SIGCONT);
        EXPECT_TRUE(runTask(std::move(starting)));
        EXPECT_EQ(EmbeddedRcloneManager::instance().port(), port);
        EXPECT_EQ(window.message()->text(), l10n.waitingForRclone());
    }
    ::kill(static_cast<pid_t>(engine), SIGCONT);
    // The manager ends the engine first; the process id noted at the beginning covers the case
    // that it is still running afterwards.
    runTask(EmbeddedRcloneManager::instance().kill());
    if (platform::isProcessRunning(engine))
        platform::terminateProcess(engine);
    CredentialStore::setBackend(nullptr);
}
