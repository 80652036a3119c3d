#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/pending_dialog.h"

namespace {
QString withoutTrailingColon(QString name)
{
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}
} // namespace

SyncJobDlg::Start SyncJobDlg::standaloneStart(int tabIndex)
{
    const SyncItemsInfo& info = SyncItemsInfo::instance();
    const int count = std::max(1, info.viewCount);
    SyncInfo source = info.syncInfoAt(tabIndex);
    SyncInfo destination = info.syncInfoAt((tabIndex + 1) % count);
    source.remoteName = withoutTrailingColon(source.remoteName);
    destination.remoteName = withoutTrailingColon(destination.remoteName);
    return {source, destination};
}

CustomDialog* SyncJobDlg::show(QWidget* context, SyncJobDlgType dlgType, std::function<void()> refreshJobs,
                               int tabIndex)
{
    Q_UNUSED(refreshJobs);
    const AppLocalizations& l10n = AppLocalizations::current();
    QList<QPair<QString, QString>> values;
    if (dlgType == SyncJobDlgType::standalone) {
        const Start start = standaloneStart(tabIndex);
        values = {{l10n.source(), start.source.remoteName + QStringLiteral(":") + start.source.path},
                  {l10n.destination(), start.destination.remoteName + QStringLiteral(":") + start.destination.path}};
    }
    return showPendingDialog(context, QStringLiteral("syncJobDialog"), l10n.addJob(), values);
}
