#include "util/single_instance.h"

#include "model/settings_state.h"
#include "util/dprint.h"
#include "util/preferences.h"

#include <QDir>
#include <QStandardPaths>
#include <QTcpSocket>

QString SingleInstance::defaultLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return QDir(folder).filePath(QStringLiteral("velloram-main-%1.lock").arg(user));
}

bool SingleInstance::tryBecomeFirst(const QString& lockPath)
{
    auto file = std::make_unique<QLockFile>(lockPath.isEmpty() ? defaultLockPath() : lockPath);
    file->setStaleLockTime(0); // a lock left by a process that died is taken over
    if (!file->tryLock(100))
        return false;
    m_lock = std::move(file);
    return true;
}

void activateCurrentApp()
{
    bool ok = false;
    const int port = Preferences::store().value(SettingsKey::serverPort).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        appLogWarning(QStringLiteral("activateCurrentApp: no inter-window port is known"));
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("localhost"), static_cast<quint16>(port));
    if (!socket.waitForConnected(2000))
        return;
    socket.write("activate_app");
    socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
}
