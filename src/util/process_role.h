#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QProcess;

// The role a process plays, read from its command line. Only the first argument is a
// switch; an additional window takes two more (its id and the inter-window port) and reads
// the inter-window key once from its standard input, which leaves no copy that the process
// list or the process's environment would show.
enum class ProcessRole { mainWindow, additionalWindow, passwordCommand };

// The inter-window key as the main window hands it over: the first line of the standard input
// (none from a terminal).
QString readWindowKey();

struct StartupArguments
{
    ProcessRole role = ProcessRole::mainWindow;
    bool clearPreferences = false;
    int windowId = 0;
    int commPort = 0;
    QString authKey;
};

inline const QString kClientWindowSwitch = QStringLiteral("--client-window-standalone");
inline const QString kClearPreferencesSwitch = QStringLiteral("--clear-preferences");
inline const QString kPasswordCommandSwitch = QStringLiteral("--password-command");

// The inter-window port a main window tries first.
constexpr int kDefaultCommPort = 5590;
// The id the first additional window started from a process receives.
constexpr int kFirstClientWindowId = 1;

// Reads the role; no value when an additional window's arguments or its key are missing or
// malformed (the process then ends with exit code 1). `arguments` excludes the program name;
// `readKey` is asked once, for an additional window only.
std::optional<StartupArguments>
parseStartupArguments(const QStringList& arguments, const std::function<QString()>& readKey = readWindowKey);

// A fresh inter-window key: 128 bits from the system's secure random source, as hex text.
QString generateAuthKey();

// Sets Global::windowId, the inter-window port and key from the parsed arguments; logs
// "windowId = " and the id.
void applyStartupArguments(const StartupArguments& arguments);

// The inter-window port of this process (the main window's once its server has bound).
int& commPort();
// The id the next additional window started from this process gets; taken, then incremented.
int takeNextClientWindowId();

// Starts `executable` as an additional window, as an ordinary child process, without waiting
// for it: the flag, the window id and the port on its command line, the key written to its
// standard input, which is closed then; a failed start is logged. The process object goes once
// the process has ended.
QProcess* launchStandaloneWindow(const QString& flag, int windowId, int port, const QString& key,
                                 const QString& executable);
// Starts an additional window of this program: the next window id, this process's
// inter-window port and key. `executable` defaults to the running program.
QProcess* createClientWindow(const QString& executable = QString());
