#pragma once

#include <QString>
#include <optional>
#include <utility>

// ---- Engine locations ----------------------------------------------------------------------

// Tells the location functions the operating system of the selected engine; the connection
// controller is the process's one.
class SelectedEngineSystem
{
public:
    virtual ~SelectedEngineSystem() = default;
    virtual bool isWindows() const = 0;
};

// Tells the location functions the engine's type of a configured remote; the remote list is
// the process's one.
class ConfiguredRemoteTypes
{
public:
    virtual ~ConfiguredRemoteTypes() = default;
    // The type ("local", "drive" ...) of the remote of this name (without ":"); none when the
    // list has no such remote.
    virtual std::optional<QString> remoteType(const QString& name) const = 0;
};

// Tells the location functions which texts are the program's local roots (the disks the Local
// Disk tab registered and the mounted folders); the explorer's record of them is the process's.
class LocalRoots
{
public:
    virtual ~LocalRoots() = default;
    virtual bool isLocalRoot(const QString& text) const = 0;
};
// The engine names a location by an "fs" text: a remote's name, ":" and a path inside it, or
// a local path. The program keeps a location as (remote name or local root, path); these turn
// such pairs into engine texts. Two of them read the selected connection's operating system.

// Whether `remote` ("loc" or "loc:") is a configured remote of the engine's type "local", by
// the remote list. Such a remote's bare "loc:" is the engine's working folder; its root, the
// folder the explorer shows as "/", is "loc:/".
bool isLocalTypeRemote(const QString& remote);

// The fs text of the root of a configured remote: its name and ":" ("gdrive:"), with "/" after
// it for a local-type remote ("loc:/").
QString remoteRootFs(const QString& remote);

// The fs text of `path` inside a configured remote: `remoteRootFs` and the path (without its
// leading "/" after a root that ends in "/"). "gdrive" with "Photos" gives "gdrive:Photos",
// "loc" with "/home" or "home" gives "loc:/home".
QString remoteFsString(const QString& remote, const QString& path);

// (fs text, true when the first argument is a registered local root). A local root on a
// Windows engine loses its ":/" and gets ":" (D:/ with /x gives D:/x); "/" elsewhere becomes
// the empty text, so "/" with /home gives /home.
std::pair<QString, bool> makeFsString(const QString& remoteOrRoot, const QString& path);

// (fs part, path part) for the single-item endpoints: a remote gets its ":", a local root stays
// as it is; on a Windows engine a path that names its own drive (E:/x) takes that drive. One
// leading "/" is removed from the path part.
std::pair<QString, QString> getFsPath(const QString& remoteOrRoot, const QString& path);

// True for "/" and for drive roots (three characters ending in ":/"), by their form.
bool isLocalFs(const std::optional<QString>& text);

// The POSIX parent folder; the empty text when that is "/" or ".".
QString getParentPath(const QString& path);

// `path` without the path part of `prefix` (what follows its first ":") at its start and the
// "/" after it; unchanged when it does not start with it.
QString removePrefix(const QString& prefix, const QString& path);

// The text without one trailing ":".
QString deleteColonInString(const QString& text);

// The path with a leading "/".
QString addLeadingSlash(const QString& path);

// ---- End of engine locations ---------------------------------------------------------------

// ---- Engine log folder ---------------------------------------------------------------------

// The default folder of the engine's log file: the user's Documents folder as the platform
// reports it, with the platform's separators.
QString getDefaultLogFolderPath();
