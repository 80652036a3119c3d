#include "platform/local_drives.h"

#include "util/dprint.h"

#include <QCoroProcess>
#include <QProcess>

namespace platform {
QCoro::Task<QList<WindowsDrive>> localDrives()
{
    QProcess process;
    const QStringList arguments{QStringLiteral("logicaldisk"), QStringLiteral("get"),
                                QStringLiteral("caption"),     QStringLiteral(","),
                                QStringLiteral("freespace"),   QStringLiteral("/format:csv")};
    if (!co_await qCoro(process).start(QStringLiteral("wmic"), arguments)) {
        appLogError(QStringLiteral("Failed to list the local disks: ") + process.errorString());
        co_return QList<WindowsDrive>{};
    }
    co_await qCoro(process).waitForFinished(-1);
    co_return WindowsDrive::parseOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}
} // namespace platform
