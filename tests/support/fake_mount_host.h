#pragma once

#include "platform/mount_host.h"

#include <QStringList>

// A mount host whose driver answers, drives and file manager a test sets.
class FakeMountHost : public platform::MountHost
{
public:
    bool winFsp = false;
    bool macFuse = false;
    QList<WindowsDrive> usedDrives;
    mutable QStringList opened;
    mutable QStringList pages;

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
    void openInFileManager(const QString& path) const override { opened << path; }
    void openInBrowser(const QString& url) const override { pages << url; }
};
