/*
 * Starts the program as a child process and suspends the coroutine, not the thread, until it ends.
 * The result is filled in stages, so a caller can tell a failed start from a lost wait.
 */
#include "platform/elevated_run.h"

#include <QCoroProcess>
#include <QProcess>

namespace platform {

QCoro::Task<ElevatedRunResult> runElevatedAndWait(QString program, QStringList arguments)
{
    ElevatedRunResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!co_await qCoro(process).start(program, arguments)) {
        result.error = process.errorString();
        co_return result;
    }
    result.started = true;
    // A short program may already have ended by the time the start is reported; there is then
    // nothing to wait for.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(-1);
    if (process.state() != QProcess::NotRunning) {
        result.error = process.errorString();
        co_return result;
    }
    result.waited = true;
    // A crash counts as a failed run.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    co_return result;
}

} // namespace platform
