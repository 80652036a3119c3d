/*
 * Answers the mount code's questions about the system by passing them to the shared helpers, with
 * the paths that apply here. The host holds no state, so one const object serves all callers.
 */
#include "platform/file_manager.h"
#include "platform/local_drives.h"
#include "platform/mount_host.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
class LinuxMountHost final : public MountHost
{
public:
    bool isWinFspInstalled(QString* error) const override
    {
        // The caller may pass null when it does not want the reason.
        if (error)
            *error = QStringLiteral("this system has no registry");
        return false;
    }
    bool isMacFuseInstalled(QString* error) const override
    {
        return macFuseFilesPresent(QStringLiteral("/usr/local/lib"),
                                   QStringLiteral("/Library/Application Support/fuse-t"), error);
    }
    // The flag is ignored: the drives are read anew on each call.
    QCoro::Task<QList<WindowsDrive>> drives(bool) const override { co_return co_await localDrives(); }
    std::optional<int> openFilesUnder(const QString& folder) const override
    {
        return openFilesUnderIn(QStringLiteral("/proc"), folder);
    }
    void openInFileManager(const QString& path) const override { openFolderInFileManager(path); }
    void openInBrowser(const QString& url) const override { QDesktopServices::openUrl(QUrl(url)); }
};
} // namespace

const MountHost& systemMountHost()
{
    // Built on the first call and kept until the program exits, so the reference stays valid for
    // callers that hold it.
    static const LinuxMountHost host;
    return host;
}

} // namespace platform
