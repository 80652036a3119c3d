#pragma once

#include "util/windows_drive.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

// What mounting needs to know of, and do on, the machine the program's own engine runs on:
// whether the file-system driver that mounts need is installed, which drives are in use, which
// files programs still hold open in a mount, and opening a mounted folder in the file manager.
class MountHost
{
public:
    virtual ~MountHost() = default;

    // The WinFsp launcher service is registered (its key under HKEY_LOCAL_MACHINE opens).
    // False where there is no such registry; `error` says why when the check failed.
    virtual bool isWinFspInstalled(QString* error) const = 0;
    // macFUSE (a "libosxfuse*.dylib" in /usr/local/lib) or FUSE-T (its support folder).
    virtual bool isMacFuseInstalled(QString* error) const = 0;
    // The drives of the engine's host (`isInternal`: the program's own engine, on this machine).
    // This machine's host answers with its own drives; the program's mount host (the
    // controller's `engineMountHost`) asks another engine for its host's.
    virtual QCoro::Task<QList<WindowsDrive>> drives(bool isInternal) const = 0;
    // How many files or folders programs of this machine hold open (or work in) inside `folder`,
    // each counted once however often it is open; no value where this system cannot tell.
    virtual std::optional<int> openFilesUnder(const QString& folder) const = 0;
    // Starts the file manager on a folder of this machine; does not wait.
    virtual void openInFileManager(const QString& path) const = 0;
    // Opens a web page in the browser (a driver's download page).
    virtual void openInBrowser(const QString& url) const = 0;
};

// This machine's.
const MountHost& systemMountHost();

// Whether `libFolder` holds an entry whose name contains "libosxfuse" and ends with ".dylib",
// or else `fuseTFolder` exists. A `libFolder` that cannot be listed counts as no driver.
bool macFuseFilesPresent(const QString& libFolder, const QString& fuseTFolder, QString* error);

// The files and folders that the processes listed under `procRoot` (a folder laid out as /proc)
// hold open or work in inside `folder`, each counted once. Processes that cannot be read are
// skipped.
int openFilesUnderIn(const QString& procRoot, const QString& folder);

// Where the drivers are downloaded.
inline constexpr const char* kWinFspDownloadUrl = "https://github.com/winfsp/winfsp/releases";
inline constexpr const char* kFuseTDownloadUrl = "https://www.fuse-t.org/";

} // namespace platform
