#include "platform/engine_console.h"

#include <QDir>
#include <QProcess>

#include <windows.h>

namespace platform {

namespace {
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

ConsoleCommand engineConfigConsoleCommand(const QString& enginePath, const QString& configPath,
                                          const std::function<QString(const QString&)>&)
{
    // "cmd /k" keeps the window open after the configuration ends, so its last messages stay
    // readable. The engine is named by its full path, never looked up on the search path.
    QStringList engine{quoted(QDir::toNativeSeparators(enginePath))};
    for (const QString& argument : engineConfigArguments(configPath))
        engine << (argument.startsWith(QLatin1String("--")) || argument == QLatin1String("config")
                       ? argument
                       : quoted(QDir::toNativeSeparators(argument)));
    // cmd strips the outer pair of quotes of what follows /k and runs the rest as written.
    return {QStringLiteral("cmd.exe"), {QStringLiteral("/k"), quoted(engine.join(QLatin1Char(' ')))}};
}

bool startEngineConfigConsole(const QString& enginePath, const QString& configPath)
{
    const ConsoleCommand command = engineConfigConsoleCommand(enginePath, configPath, {});
    QProcess process;
    process.setProgram(command.program);
    process.setNativeArguments(command.arguments.join(QLatin1Char(' ')));
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NEW_CONSOLE; });
    return process.startDetached();
}

} // namespace platform
