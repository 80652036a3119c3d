#include "view/mount_and_sync/unsent_writes_dlg.h"

#include "controller/mount_controller.h"
#include "l10n/app_localizations.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/mount_view_parts.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* wrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    return label;
}

// The message, the locations waited for, a busy bar and the count of files left.
QWidget* unsentWritesContent(const QStringList& locations)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(wrappedLabel(AppLocalizations::current().unsentWritesWaiting()));
    auto* locationsLabel = wrappedLabel(locations.join(QLatin1Char('\n')));
    locationsLabel->setObjectName(QStringLiteral("unsentWritesLocations"));
    locationsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(locationsLabel);
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    column->addWidget(busy);
    auto* left = wrappedLabel(QString());
    left->setObjectName(QStringLiteral("unsentWritesLeft"));
    column->addWidget(left);
    return content;
}

} // namespace

UnsentWritesDlg::UnsentWritesDlg(const QString& title, QStringList locations, int left, QWidget* parent)
    : CustomDialog(title, unsentWritesContent(locations),
                   {mountview::textButton(AppLocalizations::current().cancelUnmount(),
                                          QStringLiteral("cancelUnmountButton"))},
                   CustomDialogFrame::kDefaultContentSpacing, parent),
      m_locations(std::move(locations))
{
    setObjectName(QStringLiteral("unsentWritesDialog"));
    // Only the button cancels: a stray click beside the panel must not drop the wait.
    setBarrierDismissible(false);
    m_leftLabel = findChild<QLabel*>(QStringLiteral("unsentWritesLeft"));
    showLeft(left);
    auto* cancel = findChild<QPushButton*>(QStringLiteral("cancelUnmountButton"));
    markDefaultButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QTimer::singleShot(kPollIntervalMs, this, [this] { poll(); });
}

void UnsentWritesDlg::showLeft(int left)
{
    m_left = left;
    m_leftLabel->setText(AppLocalizations::current().uploadsLeftToSend(left));
    emit leftChanged(left);
}

QCoro::Task<void> UnsentWritesDlg::poll()
{
    QPointer<UnsentWritesDlg> self(this);
    const UnsentWrites writes = co_await MountController::unsentWrites(m_locations);
    if (!self || !isVisible())
        co_return; // closed meanwhile: cancelled
    if (!writes.unknown.isEmpty()) {
        done(kEngineCannotTell);
        co_return;
    }
    showLeft(writes.count);
    if (writes.count == 0) {
        accept();
        co_return;
    }
    QTimer::singleShot(kPollIntervalMs, this, [this] { poll(); });
}

QCoro::Task<bool> waitForUnsentWrites(QWidget* parent, QString title, QStringList locations,
                                      QStringList warned)
{
    QPointer<QWidget> guard(parent);
    const AppLocalizations& l10n = AppLocalizations::current();
    for (const QString& location : std::as_const(warned))
        locations.removeAll(location);
    for (;;) {
        const UnsentWrites writes = co_await MountController::unsentWrites(locations);
        if (!guard)
            co_return false;
        if (!writes.unknown.isEmpty()) {
            const bool proceed = co_await showConfirmDialog(
                l10n.unsentWritesMayBeLost(writes.unknown.join(QStringLiteral(", "))), title, title);
            if (!guard || !proceed)
                co_return false;
            for (const QString& location : writes.unknown)
                locations.removeAll(location);
            continue; // what the others still have to send is asked afresh
        }
        if (writes.count == 0)
            co_return true;
        QPointer<UnsentWritesDlg> dialog = new UnsentWritesDlg(title, locations, writes.count, parent);
        const int result = co_await openAndAwait(dialog);
        if (!guard)
            co_return false;
        if (result == QDialog::Accepted)
            co_return true;
        if (result != UnsentWritesDlg::kEngineCannotTell)
            co_return false; // cancelled
    }
}
