#pragma once

#include "platform/mount_host.h"

#include <QMap>
#include <QStringList>

// A mount host whose driver answers, drives, open files and file manager a test sets.
class FakeMountHost : public platform::MountHost
{
public:
    bool winFsp = false;
    bool macFuse = false;
    QList<WindowsDrive> usedDrives;
    mutable QStringList opened;
    mutable QStringList pages;
    // Files held open per mount folder; with `tellsOpenFiles` false the host cannot tell.
    QMap<QString, int> openFiles;
    bool tellsOpenFiles = true;

    bool isWinFspInstalled(QString* error) const override
    {
        if (!winFsp && error)
            *error = QStringLiteral("key not found");
        return winFsp;
    }
    bool isMacFuseInstalled(QString* error) const override
    {
        if (!macFuse && error)
            *error = QStringLiteral("no driver files");
        return macFuse;
    }
    QCoro::Task<QList<WindowsDrive>> drives(bool) const override { co_return usedDrives; }
    std::optional<int> openFilesUnder(const QString& folder) const override
    {
        if (!tellsOpenFiles)
            return std::nullopt;
        return openFiles.value(folder, 0);
    }
    void openInFileManager(const QString& path) const override { opened << path; }
    void openInBrowser(const QString& url) const override { pages << url; }
};
