#include "view/mount_and_sync/mount_dialog.h"

#include "l10n/app_localizations.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/pending_dialog.h"

SyncInfo MountDialog::startFrom(int panelIndex)
{
    SyncInfo entry = SyncItemsInfo::instance().syncInfoAt(panelIndex);
    if (entry.remoteName.isEmpty())
        return {};
    if (entry.remoteName.endsWith(QLatin1Char(':')))
        entry.remoteName.chop(1);
    if (!entry.path.startsWith(QLatin1Char('/')))
        entry.path.prepend(QLatin1Char('/'));
    return entry;
}

CustomDialog* MountDialog::show(QWidget* context, int panelIndex)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("show_mount_dialog"));
    const AppLocalizations& l10n = AppLocalizations::current();
    const SyncInfo start = startFrom(panelIndex);
    return showPendingDialog(context, QStringLiteral("mountDialog"), l10n.mount(),
                             {{l10n.remote(), start.remoteName}, {l10n.path(), start.path}});
}

CustomDialog* MountManagerDlg::show(QWidget* context)
{
    return showPendingDialog(context, QStringLiteral("mountManagerDialog"), AppLocalizations::current().mountManager(),
                             {});
}
