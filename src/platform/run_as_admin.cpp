/*
 * Runs the engine's self update and folds the outcome of the run into one integer, logging each
 * kind of failure on the way.
 */
#include "platform/run_as_admin.h"

#include "platform/elevated_run.h"
#include "util/dprint.h"

QCoro::Task<int> runCommandAsAdminWin(QString path)
{
    const platform::ElevatedRunResult run =
        co_await platform::runElevatedAndWait(path, QStringList{QStringLiteral("selfupdate")});
    // A refused start leaves `waited` unset by the wait as well, so this test has to come first
    // for the log to name the right failure.
    if (!run.started) {
        appLogError(QStringLiteral("Failed to start the rclone self update: ") + run.error);
        co_return -2;
    }
    if (!run.waited) {
        appLogError(QStringLiteral("Failed to wait for the rclone self update: ") + run.error);
        co_return -2;
    }
    if (run.exitCode && *run.exitCode != 0) {
        appLogError(QStringLiteral("The rclone self update ended with exit code %1").arg(*run.exitCode));
        co_return *run.exitCode;
    }
    co_return 0;
}
