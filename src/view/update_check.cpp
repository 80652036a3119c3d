#include "view/update_check.h"

#include "l10n/app_localizations.h"
#include "util/global.h"
#include "util/update_feed.h"
#include "view/dlg_util.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

QCoro::Task<void> checkForUpdatesInForeground(QWidget* context)
{
    QPointer<QWidget> host(context);
    const std::optional<UpdateInfo> update = co_await UpdateFeed::check(appVersion());
    if (!update || !host)
        co_return;
    const QUrl page = update->downloadPage;
    const AppLocalizations& l10n = AppLocalizations::current();
    showAlertDialog(l10n.goToDownloadPage(), QStringLiteral("Velloram ") + l10n.version() + QStringLiteral(" ") +
                                                 update->version,
                    host, l10n.checkForUpdates(), [page] {
                        if (page.isValid())
                            QDesktopServices::openUrl(page);
                    });
}
