/*
 * Converts the program's pairs of remote or local root and path into the engine's texts, and takes
 * paths apart, by string work. The engine's system, the types of the configured remotes and the
 * set of local roots come from service slots, so the same input can give another result when those
 * services answer differently. The last function picks the default log folder.
 */
#include "util/rclone_path.h"

// ---- Engine locations ----------------------------------------------------------------------

#include "util/service_slot.h"

namespace {

bool engineIsWindows()
{
    return ServiceSlot<SelectedEngineSystem>::get().isWindows();
}

bool isLocalRoot(const QString& text)
{
    return ServiceSlot<LocalRoots>::get().isLocalRoot(text);
}

} // namespace

bool isLocalTypeRemote(const QString& remote)
{
    // Without a remote list no remote counts as local-type, and its root stays the plain "name:".
    const ConfiguredRemoteTypes* types = ServiceSlot<ConfiguredRemoteTypes>::current();
    if (!types || remote.isEmpty())
        return false;
    const std::optional<QString> type = types->remoteType(deleteColonInString(remote));
    return type && *type == QLatin1String("local");
}

QString remoteRootFs(const QString& remote)
{
    QString fs = remote;
    if (!fs.endsWith(QLatin1Char(':')))
        fs += QLatin1Char(':');
    if (isLocalTypeRemote(remote))
        fs += QLatin1Char('/');
    return fs;
}

QString remoteFsString(const QString& remote, const QString& path)
{
    const QString root = remoteRootFs(remote);
    QString rest = path;
    if (root.endsWith(QLatin1Char('/')))
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
    return root + rest;
}

std::pair<QString, bool> makeFsString(const QString& remoteOrRoot, const QString& path)
{
    if (!isLocalRoot(remoteOrRoot))
        return {remoteFsString(remoteOrRoot, path), false};
    QString root = remoteOrRoot;
    if (engineIsWindows()) {
        // "D:/" shrinks to "D" and then becomes "D:", so the path has to bring its own leading
        // slash.
        root.remove(QStringLiteral(":/"));
        root += QLatin1Char(':');
    } else if (root == QLatin1String("/")) {
        root.clear();
    }
    return {root + path, true};
}

std::pair<QString, QString> getFsPath(const QString& remoteOrRoot, const QString& path)
{
    QString fs = remoteOrRoot;
    QString rest = path;
    // This test is wider than the one in makeFsString: "/" and drive roots count by their form,
    // even when they are not registered.
    if (isLocalFs(remoteOrRoot)) {
        if (engineIsWindows() && rest.size() > 2 && rest[1] == QLatin1Char(':') &&
            rest[2] == QLatin1Char('/')) {
            // "E:/x/y" splits into "E:/" and "x/y", whatever local root was passed in.
            fs = rest.left(3);
            rest = rest.mid(3);
        }
    } else {
        fs = remoteRootFs(remoteOrRoot);
    }
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return {fs, rest};
}

bool isLocalFs(const std::optional<QString>& text)
{
    if (!text)
        return false;
    if (*text == QLatin1String("/"))
        return true;
    if (text->size() == 3 && text->mid(1) == QLatin1String(":/"))
        return true;
    // A mounted folder is a local root of its own: the engine reads it as a local path.
    return isLocalRoot(*text);
}

QString getParentPath(const QString& path)
{
    // dirname(1): drop trailing slashes, the last segment, then the slashes before it.
    qsizetype end = path.size();
    // Stopping at 1 keeps a lone "/" intact. For "/a/b//" the end moves back to 4, the slash found
    // is at 2, and the result is "/a".
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (slash < 0)
        return {}; // "."
    qsizetype parentEnd = slash;
    while (parentEnd > 0 && path[parentEnd - 1] == QLatin1Char('/'))
        --parentEnd;
    if (parentEnd == 0)
        return {}; // "/"
    return path.left(parentEnd);
}

QString removePrefix(const QString& prefix, const QString& path)
{
    QString stem = prefix;
    // For the prefix "gdrive:Photos" the stem is "Photos", so "Photos/a.jpg" gives "a.jpg". The
    // prefix "gdrive:" has an empty stem, which matches any path, and then just a leading slash
    // goes.
    const qsizetype colon = stem.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        stem = stem.mid(colon + 1);
    if (!path.startsWith(stem))
        return path;
    QString rest = path.mid(stem.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

QString deleteColonInString(const QString& text)
{
    return text.endsWith(QLatin1Char(':')) ? text.left(text.size() - 1) : text;
}

QString addLeadingSlash(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

// ---- End of engine locations ---------------------------------------------------------------

// ---- Engine log folder ---------------------------------------------------------------------

#include <QDir>
#include <QStandardPaths>

QString getDefaultLogFolderPath()
{
    // Ask the platform rather than build "C:\Users\<name>\Documents": the Documents folder
    // can be redirected, and the account name need not be the profile folder's name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may report no Documents folder; the home folder then takes its place.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder);
}
