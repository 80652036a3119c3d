#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// A program and its arguments.
struct ConsoleCommand
{
    QString program; // empty when no console program was found
    QStringList arguments;
    bool operator==(const ConsoleCommand&) const = default;
};

// The engine's own arguments for its interactive configuration: "config", and
// "--config <file>" when a configuration file is given (none: the engine's default file).
QStringList engineConfigArguments(const QString& configPath);

// The command that opens a console window on this machine running `enginePath` with
// engineConfigArguments. `findProgram` looks a program name up on the search path (empty when
// absent); the default is the system's search.
ConsoleCommand engineConfigConsoleCommand(const QString& enginePath, const QString& configPath,
                                          const std::function<QString(const QString&)>& findProgram = {});

// Starts that command detached; false when no console program was found or it did not start.
bool startEngineConfigConsole(const QString& enginePath, const QString& configPath);

} // namespace platform
