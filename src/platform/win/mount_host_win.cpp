/*
 * Answers the questions about mounting for Windows by putting the registry, the drive listing, the
 * file manager and the desktop services behind one object without state. `systemMountHost` hands
 * that object out by reference, so callers share it and never own it.
 */
#include "platform/file_manager.h"
#include "platform/local_drives.h"
#include "platform/mount_host.h"

#include <QDesktopServices>
#include <QUrl>

#include <windows.h>

namespace platform {

namespace {
class WindowsMountHost final : public MountHost
{
public:
    bool isWinFspInstalled(QString* error) const override
    {
        HKEY key = nullptr;
        // Opening the key is the whole test; no value in it is read. A denied access gives false
        // just as an absent key does, and the status tells them apart. The call returns its error
        // directly, so `GetLastError` is not asked.
        const LSTATUS status = RegOpenKeyExW(
            HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\WinFsp.Launcher", 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) {
            if (error)
                *error = QStringLiteral("RegOpenKeyEx failed with error %1").arg(status);
            return false;
        }
        RegCloseKey(key);
        return true;
    }
    bool isMacFuseInstalled(QString* error) const override
    {
        return macFuseFilesPresent(QStringLiteral("/usr/local/lib"),
                                   QStringLiteral("/Library/Application Support/fuse-t"), error);
    }
    // The flag is ignored: this host has only its own machine's drives to give.
    QCoro::Task<QList<WindowsDrive>> drives(bool) const override { co_return co_await localDrives(); }
    std::optional<int> openFilesUnder(const QString&) const override
    {
        // A mount of WinFsp goes whatever is open in it; the engine's counts are all there is.
        return std::nullopt;
    }
    void openInFileManager(const QString& path) const override { openFolderInFileManager(path); }
    void openInBrowser(const QString& url) const override { QDesktopServices::openUrl(QUrl(url)); }
};
} // namespace

const MountHost& systemMountHost()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid.
    static const WindowsMountHost host;
    return host;
}

} // namespace platform
