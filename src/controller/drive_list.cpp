#include "controller/drive_list.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "platform/local_drives.h"

QCoro::Task<QList<WindowsDrive>> getDrives(bool isInternal)
{
    if (isInternal)
        co_return co_await platform::localDrives();
    // No engine to ask.
    if (!connectionControllerProvider().selectedConnection())
        co_return {};
    QList<WindowsDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString name = QString(QLatin1Char(letter)) + QLatin1Char(':');
        const std::optional<DiskUsage> usage = co_await API::getDiskUsage(name);
        if (!usage)
            continue;
        WindowsDrive drive;
        drive.driveLetter = name;
        if (usage->info().contains(QStringLiteral("Free")))
            drive.freeSpace = usage->info().value(QStringLiteral("Free"));
        drives.append(drive);
    }
    co_return drives;
}
