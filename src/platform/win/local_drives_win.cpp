/*
 * Lists this machine's drives by running wmic for caption and free space as CSV and handing the
 * decoded text to `WindowsDrive::parseOutput`; a failed start is logged and gives an empty list.
 */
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
    // -1 sets no time limit; the output is read in one piece once the process has ended.
    co_await qCoro(process).waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    // wmic writes UTF-16 to some pipes and the ANSI code page to others.
    const bool wide = output.contains('\0');
    // The size is halved because `fromUtf16` counts 16-bit units: 200 bytes are 100 units.
    co_return WindowsDrive::parseOutput(
        wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(output.constData()), output.size() / 2)
             : QString::fromLocal8Bit(output));
}
} // namespace platform
