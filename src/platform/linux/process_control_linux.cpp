#include "platform/process_control.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

bool isProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended; its parent just has not collected it yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return true;
    const char state = text.at(close + 2);
    return state != 'Z' && state != 'X';
}

QString processStartTime(qint64 pid)
{
    if (!isProcessRunning(pid))
        return {};
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The fields after the name, which stands in parentheses and may hold blanks: the state is
    // the third field of the line, the start time (clock ticks after boot) the twenty-second.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr int kStartTime = 22 - 3;
    if (fields.size() <= kStartTime || fields[kStartTime].isEmpty())
        return {};
    // Ticks after boot repeat from one boot to the next: the boot's own id tells them apart.
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QByteArray bootId = boot.open(QIODevice::ReadOnly) ? boot.readAll().trimmed() : QByteArray();
    return QString::fromLatin1(bootId + '/' + fields[kStartTime]);
}

bool terminateProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

qint64 loopbackListenerProcess(int port)
{
    // The listening socket's inode from the kernel's table ("0100007F:15CE" is 127.0.0.1:5582,
    // state 0A is listening), then the process that holds a descriptor of it.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
            inode = fields[9];
            break;
        }
    }
    if (inode.isEmpty() || inode == "0")
        return 0;
    const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = QFile::encodeName(fds.filePath(fd));
            const ssize_t length = ::readlink(path.constData(), target, sizeof(target) - 1);
            if (length > 0 && QLatin1String(target, length) == socket)
                return pid;
        }
    }
    return 0;
}

bool canTellLoopbackListener()
{
    return QFile::exists(QStringLiteral("/proc/net/tcp"));
}

QString processEnvironmentValue(qint64 pid, const QString& name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = name.toLocal8Bit() + '=';
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (entry.startsWith(prefix))
            return QString::fromLocal8Bit(entry.mid(prefix.size()));
    return {};
}

void prepareBackgroundProcess(QProcess&) {}

} // namespace platform
