/*
 * Asks the update feed for a newer version and turns the answer into a dialog. A check started by
 * the user first shows a busy notice, and closing that notice discards the answer; an automatic
 * check speaks up only for a newer version. The wait for the feed is a suspension, during which
 * the host window or the notice can go away, so both are held by QPointer and tested again
 * afterwards.
 */
#include "view/update_check.h"

#include "l10n/app_localizations.h"
#include "util/global.h"
#include "util/update_feed.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <memory>

namespace {

// The notice that a check the user asked for runs, with a busy bar and a Close button.
CustomDialog* showCheckingNotice(QWidget* host)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    auto* busy = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar show endless activity instead of a
    // percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(48);
    row->addWidget(busy);
    row->addSpacing(16);
    row->addWidget(new QLabel(l10n.checkingForUpdates()), 1);
    auto* close = new QPushButton(l10n.close());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    auto* dialog = new CustomDialog(CustomDialogFrame::makeTitleLabel(l10n.checkForUpdates()), content,
                                    {close}, CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setObjectName(QStringLiteral("updateCheckingDialog"));
    // Closing deletes the dialog, which also clears the QPointers to it, including the static one
    // that blocks a second check.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Unlike exec(), open() returns at once, so the check can start while the notice is up.
    dialog->open();
    return dialog;
}

} // namespace

QCoro::Task<void> checkForUpdatesInForeground(QWidget* context, bool userAsked)
{
    QPointer<QWidget> host(context);
    // A check the user asked for shows that it runs (the server may take up to 30 s); once the
    // user closes that notice, the check's answer is not shown any more.
    static QPointer<CustomDialog> running;
    // The pointer is static and so shared by all windows of the process: a second request raises
    // the first notice and starts no check of its own.
    if (userAsked && running) {
        running->raise();
        co_return;
    }
    // Shared between the coroutine and the signal handler. A null `checking` alone would not do,
    // as it is also null when there was no host to show a notice on.
    auto dismissed = std::make_shared<bool>(false);
    QPointer<CustomDialog> checking;
    if (userAsked && host) {
        checking = showCheckingNotice(host);
        running = checking;
        QObject::connect(checking, &QDialog::finished, checking, [dismissed] { *dismissed = true; });
    }
    const UpdateCheck found = co_await UpdateFeed::checkOutcome(appVersion());
    if (userAsked) {
        if (*dismissed)
            co_return;
        if (checking) {
            *dismissed = true;
            checking->done(QDialog::Accepted);
        }
    }
    if (!host)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    if (found.outcome == UpdateCheck::Outcome::newerVersion) {
        // Copied into the handler by value, because the button is clicked after this coroutine and
        // its `found` have ended.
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
    // Already handled above; listed so that the switch names this outcome too.
    case UpdateCheck::Outcome::newerVersion:
        break;
    }
    CustomDialog* dialog = showAlertDialog(l10n.ok(), text, host, l10n.checkForUpdates());
    dialog->setObjectName(QStringLiteral("updateCheckDialog"));
}
