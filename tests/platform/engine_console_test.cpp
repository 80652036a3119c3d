/*
 * Checks the command line that opens the engine's interactive configuration in a terminal, with
 * the lookup of installed programs passed in so that the result does not depend on the machine.
 */
#include "platform/engine_console.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
TEST(EngineConsole, OpensTheFirstTerminalFoundWithTheEngineByItsFullPath)
{
    struct Case
    {
        QStringList installed;
        const char* configPath;
        platform::ConsoleCommand expected;
    };
    const QString engine = QStringLiteral("/opt/velloram/rclone");
    // Each terminal has its own flag before the command. An empty config path leaves out --config,
    // a path with a space stays one argument, and no terminal at all gives an empty command.
    const QList<Case> cases = {
        {{"x-terminal-emulator", "xterm"},
         "/home/ann/rclone.conf",
         {"/usr/bin/x-terminal-emulator", {"-e", engine, "config", "--config", "/home/ann/rclone.conf"}}},
        {{"gnome-terminal"}, "", {"/usr/bin/gnome-terminal", {"--", engine, "config"}}},
        {{"xfce4-terminal", "xterm"}, "", {"/usr/bin/xfce4-terminal", {"-x", engine, "config"}}},
        {{"xterm"}, "/c f.conf", {"/usr/bin/xterm", {"-e", engine, "config", "--config", "/c f.conf"}}},
        {{}, "/c.conf", {}},
    };
    for (const Case& c : cases) {
        // An empty string means that the program is not installed.
        const auto find = [&](const QString& name) {
            return c.installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        EXPECT_EQ(platform::engineConfigConsoleCommand(engine, QString::fromUtf8(c.configPath), find),
                  c.expected)
            << c.installed.join(',').toStdString();
    }
}
#endif
