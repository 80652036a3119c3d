#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
struct ElevatedRunResult
{
    bool started = false;        // false: refused (the user declined the elevation) or failed
    bool waited = false;         // the end of the process was seen
    std::optional<int> exitCode; // none when the system gave no way to read it
    QString error;
};

// Runs `program` with `arguments` and waits for its end without a time limit. On Windows the
// process runs elevated (the shell's "runas"); elsewhere it runs with the user's own rights.
QCoro::Task<ElevatedRunResult> runElevatedAndWait(QString program, QStringList arguments);
} // namespace platform
