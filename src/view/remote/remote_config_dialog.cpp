#include "view/remote/remote_config_dialog.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/pending_dialog.h"

CustomDialog* RemoteConfigDialog::show(QWidget* context, const QString& title, std::optional<QString> editRemoteName,
                                       std::function<void()> onNewRemoteAdded)
{
    Q_UNUSED(onNewRemoteAdded); // nothing is saved from this frame
    QList<QPair<QString, QString>> values;
    if (editRemoteName)
        values.append({AppLocalizations::current().remote(), *editRemoteName});
    return showPendingDialog(context, QStringLiteral("remoteConfigDialog"), title, values);
}

CustomDialog* RemoteManagerDialog::show(QWidget* context)
{
    return showPendingDialog(context, QStringLiteral("remoteManagerDialog"),
                             AppLocalizations::current().remoteManager(), {});
}
