/*
 * Works out a process's role from its arguments and hands the inter-window identity to the windows
 * it starts. applyStartupArguments copies a parse result into process-wide state, and
 * createClientWindow later reads the port and key from there to launch a child. The arguments must
 * therefore be applied before a window is started.
 */
#include "util/process_role.h"

#include "util/dprint.h"
#include "util/global.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {
// toInt alone would also take a sign or surrounding spaces, hence the digit check. A number too
// large for int passes that check but fails in toInt.
bool isDecimal(const QString& text, int* value)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}
} // namespace

std::optional<StartupArguments> parseStartupArguments(const QStringList& arguments,
                                                      const std::function<QString()>& readKey)
{
    StartupArguments out;
    // value(0) gives an empty text for an empty list, so a start without arguments falls through
    // to the main window.
    const QString first = arguments.value(0);
    if (first == kClientWindowSwitch) {
        if (arguments.size() < 3)
            return std::nullopt;
        int id = 0;
        int port = 0;
        if (!isDecimal(arguments[1], &id) || !isDecimal(arguments[2], &port))
            return std::nullopt;
        // The key is read after the id and port have parsed, so a malformed command line does not
        // consume standard input.
        const QString key = readKey ? readKey().trimmed() : QString();
        if (key.isEmpty())
            return std::nullopt;
        out.role = ProcessRole::additionalWindow;
        out.windowId = id;
        out.commPort = port;
        out.authKey = key;
        return out;
    }
    if (first == kPasswordCommandSwitch)
        out.role = ProcessRole::passwordCommand;
    else if (first == kClearPreferencesSwitch)
        out.clearPreferences = true;
    // An unknown switch also ends up here and keeps the mainWindow role.
    out.commPort = kDefaultCommPort;
    out.authKey = generateAuthKey();
    return out;
}

QString readWindowKey()
{
    // Started by hand from a terminal: nobody hands a key over, and nothing waits for one.
    if (isatty(fileno(stdin)))
        return {};
    char line[256];
    if (!std::fgets(line, sizeof line, stdin))
        return {};
    const QString key = QString::fromLatin1(line).trimmed();
    std::fill(std::begin(line), std::end(line), '\0');
    return key;
}

QString generateAuthKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString key;
    // Zero padding keeps the key at 32 characters: the word 0x1f becomes "0000001f".
    for (quint32 word : words)
        key += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return key;
}

int& commPort()
{
    static int port = kDefaultCommPort;
    return port;
}

int takeNextClientWindowId()
{
    static int next = kFirstClientWindowId;
    return next++;
}

void applyStartupArguments(const StartupArguments& arguments)
{
    Global::windowId = arguments.windowId;
    commPort() = arguments.commPort;
    Global::commClientAuthKey = arguments.authKey;
    appLogInfo(QStringLiteral("windowId = ") + QString::number(arguments.windowId));
}

QProcess* launchStandaloneWindow(const QString& flag, int windowId, int port, const QString& key,
                                 const QString& executable)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // QProcess does not emit finished when the start failed, so this handler has to delete the
    // object itself. Other errors return early and leave the deletion to finished.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, flag](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         // The key stays out of the log.
                         appLogError(QStringLiteral("Error launching window (") + flag +
                                     QStringLiteral("): ") + process->errorString());
                         process->deleteLater();
                     });
    // The key goes through the window's standard input: a command line is readable by every
    // local user, and a process's initial environment stays readable for its whole life.
    process->start(executable, {flag, QString::number(windowId), QString::number(port)});
    // The start is asynchronous: QProcess buffers these bytes and closes the channel once they are
    // written. The newline ends the line that readWindowKey reads.
    process->write(key.toLatin1() + '\n');
    process->closeWriteChannel();
    return process;
}

QProcess* createClientWindow(const QString& executable)
{
    // The id is used up even if the launch fails, so ids can have gaps but do not repeat.
    const int id = takeNextClientWindowId();
    return launchStandaloneWindow(kClientWindowSwitch, id, commPort(), Global::commClientAuthKey,
                                  executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                       : executable);
}
