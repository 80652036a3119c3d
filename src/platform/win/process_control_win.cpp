/*
 * Looks up and ends processes by id through short-lived handles, each closed before its method
 * returns, and keeps background processes from showing a console. The methods that open a process
 * turn away ids of zero or below first. Port listeners and the environment of other processes are
 * not looked up here, and `canTellLoopbackListener` tells callers so.
 */
#include "platform/process_control.h"

#include <QProcess>

#include <windows.h>

namespace platform {

bool isProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    // A process handle becomes signalled when its process ends, so a wait of zero milliseconds
    // that times out means it still runs. The wait needs the SYNCHRONIZE right asked for above.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

QString processStartTime(qint64 pid)
{
    if (pid <= 0)
        return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return {};
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    // An ended process can still be opened while another handle to it exists, so opening it does
    // not prove that it runs.
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    const bool read = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    CloseHandle(process);
    if (!running || !read)
        return {};
    // The creation time comes in two 32-bit halves; a high half of 1 and a low half of 5 give
    // 4294967301.
    const quint64 ticks = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return QString::number(ticks);
}

bool terminateProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    // The process ends with exit code 1. The call does not wait for the end, so `isProcessRunning`
    // may still say true for a moment.
    const bool ended = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return ended;
}

void prepareBackgroundProcess(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        // Windows ignores CREATE_NO_WINDOW when CREATE_NEW_CONSOLE is set too, so that flag is
        // cleared first.
        arguments->flags &= ~static_cast<DWORD>(CREATE_NEW_CONSOLE);
        arguments->flags |= CREATE_NO_WINDOW;
    });
}

// Not read on this system: an engine that does not answer is not found by its port.
qint64 loopbackListenerProcess(int)
{
    return 0;
}

bool canTellLoopbackListener()
{
    return false;
}

QString processEnvironmentValue(qint64, const QString&)
{
    return {};
}

} // namespace platform
