/*
 * Holds two probes of the file system: whether a FUSE library is present, and how many paths under
 * a folder are in use by processes. The folders to look in are parameters, so the probes can run
 * on any tree laid out the same way.
 */
#include "platform/mount_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <unistd.h>
#endif

namespace platform {

bool macFuseFilesPresent(const QString& libFolder, const QString& fuseTFolder, QString* error)
{
    const QDir lib(libFolder);
    // An unreadable folder is reported through the error text, which tells it apart from a library
    // that is simply not there.
    if (!lib.exists() || !lib.isReadable()) {
        if (error)
            *error = QStringLiteral("cannot list ") + libFolder;
        return false;
    }
    // The System filter also lists links whose target is gone.
    const QStringList entries = lib.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries)
        if (entry.contains(QLatin1String("libosxfuse")) && entry.endsWith(QLatin1String(".dylib")))
            return true;
    return QFileInfo(fuseTFolder).exists();
}

int openFilesUnderIn(const QString& procRoot, const QString& folder)
{
    const QByteArray inside = QFile::encodeName(QDir::cleanPath(folder));
    // The slash keeps neighbours out: for "/mnt/a", "/mnt/a/x" matches and "/mnt/ab" does not. The
    // root already ends in one and gets no second.
    const QByteArray below = inside.endsWith('/') ? inside : inside + '/';
    // A set, so a path held by several descriptors or processes counts once.
    QSet<QByteArray> open;
#ifdef Q_OS_UNIX
    // Read without following the links: looking at what they point to would ask the mount.
    const QByteArray root = QFile::encodeName(procRoot);
    DIR* processes = ::opendir(root.constData());
    if (!processes)
        return 0;
    while (const dirent* process = ::readdir(processes)) {
        const QByteArray pid(process->d_name);
        // Process folders are named by their number; other entries are passed over.
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const auto look = [&](const QByteArray& link) {
            char target[4096];
            const ssize_t length = ::readlink(link.constData(), target, sizeof target);
            // readlink adds no terminating null and cuts long targets silently. A result that
            // fills the buffer may be cut, so it is dropped.
            if (length <= 0 || size_t(length) >= sizeof target)
                return;
            const QByteArray path(target, length);
            if (path == inside || path.startsWith(below))
                open.insert(path);
        };
        // A program working in a folder of the mount holds it as much as an open file does.
        look(root + '/' + pid + "/cwd");
        const QByteArray fdFolder = root + '/' + pid + "/fd";
        DIR* descriptors = ::opendir(fdFolder.constData());
        if (!descriptors)
            continue; // another user's process, or one that has just ended
        while (const dirent* fd = ::readdir(descriptors)) {
            // Passes over "." and "..", which are not descriptors.
            if (fd->d_name[0] != '.')
                look(fdFolder + '/' + fd->d_name);
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
#else
    Q_UNUSED(procRoot);
#endif
    return int(open.size());
}

} // namespace platform
