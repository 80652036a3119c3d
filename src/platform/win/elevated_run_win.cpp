/*
 * Starts a program through the shell's "runas" verb, which asks for elevation, then polls its
 * process handle from a coroutine until it ends. The result is filled in by stages, first
 * `started`, then `waited`, then the exit code, so a caller can tell how far the run came.
 */
#include "platform/elevated_run.h"

#include <QCoroTimer>
#include <QDir>
#include <chrono>

#include <shellapi.h>
#include <windows.h>

namespace platform {

QCoro::Task<ElevatedRunResult> runElevatedAndWait(QString program, QStringList arguments)
{
    ElevatedRunResult result;
    // Both strings are locals of the coroutine because `info` holds only pointers into them.
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring parameters = arguments.join(QLatin1Char(' ')).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Without this flag the shell hands back no process handle, and there would be nothing to wait
    // on.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        result.error = QStringLiteral("ShellExecuteEx failed with error %1").arg(GetLastError());
        co_return result;
    }
    result.started = true;
    // The shell can succeed without giving a process. The run then counts as waited for, with no
    // exit code.
    if (!info.hProcess) {
        result.waited = true;
        co_return result;
    }
    // Polled, so that the event loop keeps running while the update works.
    DWORD wait = WAIT_TIMEOUT;
    while ((wait = WaitForSingleObject(info.hProcess, 0)) == WAIT_TIMEOUT)
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    if (wait == WAIT_OBJECT_0) {
        result.waited = true;
        DWORD code = 0;
        if (GetExitCodeProcess(info.hProcess, &code))
            result.exitCode = static_cast<int>(code);
    } else {
        result.error = QStringLiteral("Waiting for the update failed with error %1").arg(GetLastError());
    }
    CloseHandle(info.hProcess);
    co_return result;
}

} // namespace platform
