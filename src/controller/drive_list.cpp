/*
 * Lists drives from this machine or by asking the selected engine for the disk usage of each
 * letter. The mount host below sends its drive question through that listing and forwards its
 * other calls to the system host.
 */
#include "controller/drive_list.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "platform/local_drives.h"

QCoro::Task<QList<WindowsDrive>> getDrives(bool isInternal)
{
    // Decided before the selection is looked at, so local drives are listed even when nothing is
    // selected.
    if (isInternal)
        co_return co_await platform::localDrives();
    // No engine to ask.
    if (!connectionControllerProvider().selectedConnection())
        co_return {};
    QList<WindowsDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString name = QString(QLatin1Char(letter)) + QLatin1Char(':');
        const std::optional<DiskUsage> usage = co_await API::getDiskUsage(name);
        // No usage means no drive: if only C: answers, the list holds C: alone.
        if (!usage)
            continue;
        WindowsDrive drive;
        drive.driveLetter = name;
        // A drive whose reply lacks this key is still listed, with freeSpace left as constructed.
        if (usage->info().contains(QStringLiteral("Free")))
            drive.freeSpace = usage->info().value(QStringLiteral("Free"));
        drives.append(drive);
    }
    co_return drives;
}

namespace {

class EngineMountHost final : public platform::MountHost
{
public:
    bool isWinFspInstalled(QString* error) const override { return system().isWinFspInstalled(error); }
    bool isMacFuseInstalled(QString* error) const override { return system().isMacFuseInstalled(error); }
    QCoro::Task<QList<WindowsDrive>> drives(bool isInternal) const override
    {
        co_return co_await getDrives(isInternal);
    }
    std::optional<int> openFilesUnder(const QString& folder) const override
    {
        return system().openFilesUnder(folder);
    }
    void openInFileManager(const QString& path) const override { system().openInFileManager(path); }
    void openInBrowser(const QString& url) const override { system().openInBrowser(url); }

private:
    static const platform::MountHost& system() { return platform::systemMountHost(); }
};

} // namespace

const platform::MountHost& engineMountHost()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const EngineMountHost host;
    return host;
}
