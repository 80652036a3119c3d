#pragma once

#include <QCoroTask>
#include <QString>

// Runs the engine at `path` with "selfupdate" (elevated on Windows) and waits for it. The
// result: 0 when the update ended with exit code 0 (or the system gave no code to read);
// -2 when the start was refused or failed, or waiting for it failed; otherwise the update's
// own non-zero exit code.
QCoro::Task<int> runCommandAsAdminWin(QString path);
