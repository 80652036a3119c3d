/*
 * Opens the engine's configuration in the first terminal emulator found on this machine. Choosing
 * the command is kept apart from starting it, so the choice can be made with another lookup and
 * without opening a window.
 */
#include "platform/engine_console.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

ConsoleCommand engineConfigConsoleCommand(const QString& enginePath, const QString& configPath,
                                          const std::function<QString(const QString&)>& findProgram)
{
    // An empty std::function tests false, and calling it would throw; the system search takes its
    // place.
    const auto find =
        findProgram ? findProgram : [](const QString& name) { return QStandardPaths::findExecutable(name); };
    // Terminal emulators in order of preference, with the option after which each takes the
    // command to run as separate arguments.
    static const QList<QPair<QString, QString>> terminals = {
        {QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")},
        {QStringLiteral("gnome-terminal"), QStringLiteral("--")},
        {QStringLiteral("konsole"), QStringLiteral("-e")},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("-x")},
        {QStringLiteral("xterm"), QStringLiteral("-e")},
    };
    for (const auto& [name, option] : terminals) {
        const QString program = find(name);
        if (program.isEmpty())
            continue;
        // With xterm and a configuration file the arguments are "-e", the engine's path, "config",
        // "--config" and the file. The option must come first, since what follows it is the
        // command to run.
        return {program, QStringList{option, enginePath} + engineConfigArguments(configPath)};
    }
    return {};
}

bool startEngineConfigConsole(const QString& enginePath, const QString& configPath)
{
    const ConsoleCommand command = engineConfigConsoleCommand(enginePath, configPath);
    // An empty program is how the choice above reports that no terminal was found.
    if (command.program.isEmpty())
        return false;
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace platform
