#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Where a location of the program (a remote name or local root, and a path) is once the names
// that stand for other places are read through: an alias remote is the location its "remote"
// option names, however many aliases deep, and a local-type remote's root is the local disk's
// "/". Two different names can so be one folder, or one inside the other.
struct ResolvedLocation
{
    bool local = false; // a folder of the engine's local disk
    QString remote;     // the remote that no alias stands for; empty for the local disk
    // The path below it with "/" between the parts and none at either end; on the local disk the
    // whole path ("home/ann", "D:/Data"), or a path relative to the engine's working folder.
    QString path;

    // Whether this folder is `inner` or holds it, however deep.
    bool holds(const ResolvedLocation& inner) const;
};

// Reads each remote's set-up through the engine's configuration once per resolver, so that
// one check of many items asks the engine once per remote.
class LocationResolver
{
public:
    // A remote the engine cannot tell about stays as it is named.
    QCoro::Task<ResolvedLocation> resolve(QString remoteOrRoot, QString path);

    // Whether the folder (outerRemote, outerPath) is the folder (innerRemote, innerPath) or holds
    // it, once both are resolved.
    QCoro::Task<bool> holds(QString outerRemote, QString outerPath, QString innerRemote, QString innerPath);

private:
    QCoro::Task<QJsonObject> configOf(QString remote);
    QHash<QString, QJsonObject> m_configs;
};

// The location an alias's "remote" option names, read as the engine reads it: ("gdrive",
// "docs") for "gdrive:docs", a local path for "/srv/x", "D:\x" or ":local:/srv/x", with
// `remote` empty and `local` true. Connection options after a "," of the name are dropped.
struct AliasTarget
{
    bool local = false;
    QString remote;
    QString path;
};
AliasTarget readAliasTarget(const QString& value);
