#include "view/update_check.h"

#include "l10n/app_localizations.h"
#include "util/global.h"
#include "util/update_feed.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

QCoro::Task<void> checkForUpdatesInForeground(QWidget* context, bool userAsked)
{
    QPointer<QWidget> host(context);
    const UpdateCheck found = co_await UpdateFeed::checkOutcome(appVersion());
    if (!host)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    if (found.outcome == UpdateCheck::Outcome::newerVersion) {
        const QUrl page = found.update.downloadPage;
        CustomDialog* dialog = showAlertDialog(l10n.goToDownloadPage(),
                                               QStringLiteral("Velloram ") + l10n.version() +
                                                   QStringLiteral(" ") + found.update.version,
                                               host, l10n.checkForUpdates(), [page] {
                                                   if (page.isValid())
                                                       QDesktopServices::openUrl(page);
                                               });
        dialog->setObjectName(QStringLiteral("updateCheckDialog"));
        co_return;
    }
    if (!userAsked)
        co_return;
    QString text;
    switch (found.outcome) {
    case UpdateCheck::Outcome::upToDate:
        text = l10n.latestVersionInUse() + QStringLiteral(" (Velloram ") + appVersion() + QStringLiteral(")");
        break;
    case UpdateCheck::Outcome::unreachable:
        text = l10n.updateServerUnreachable();
        break;
    case UpdateCheck::Outcome::noServer:
        text = l10n.noUpdateServerSet();
        break;
    case UpdateCheck::Outcome::newerVersion:
        break;
    }
    CustomDialog* dialog = showAlertDialog(l10n.ok(), text, host, l10n.checkForUpdates());
    dialog->setObjectName(QStringLiteral("updateCheckDialog"));
}
