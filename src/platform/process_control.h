#pragma once

#include <QtGlobal>

#include <QString>

class QProcess;

namespace platform {
// Whether the process with this id is still running (an ended process that nobody has
// reaped yet counts as ended).
bool isProcessRunning(qint64 pid);
// When the running process with this id started, as a text that differs for any other process
// that has had or will have the same id; empty when the process is not running or cannot be read.
QString processStartTime(qint64 pid);
// Ends the process with this id at once. Callers end only processes they know to be their
// own: one they started, or an engine that answered their own account.
bool terminateProcess(qint64 pid);
// The process of this user that listens for TCP connections on 127.0.0.1 and `port`; 0 when
// none is found (or the system cannot tell).
qint64 loopbackListenerProcess(int port);
// Whether `loopbackListenerProcess` and `processEnvironmentValue` can tell who listens on a port
// here; where they cannot, both always answer nothing.
bool canTellLoopbackListener();
// The value of `name` in the environment the process with this id was started with; empty
// when it has none or cannot be read.
QString processEnvironmentValue(qint64 pid, const QString& name);
// Prepares a process that is started detached in the background (no console window).
void prepareBackgroundProcess(QProcess& process);
} // namespace platform
