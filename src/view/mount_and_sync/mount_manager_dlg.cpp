/*
 * Builds the mount manager window and runs its actions as coroutines on the GUI thread. The
 * constructor lays out a stack of three pages and starts the first listing; its answer is stored
 * whole and the rows are then built anew from it. Unmounting and a successful new mount end in
 * another listing, so the rows come from the engine's answer and are never edited one by one. The
 * window can be deleted while a coroutine waits, so members are used after a wait only once a
 * QPointer to the window has been tested.
 */
#include "view/mount_and_sync/mount_manager_dlg.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/drive_list.h"
#include "controller/fetchremotelist.h"
#include "controller/mount_controller.h"
#include "l10n/app_localizations.h"
#include "platform/mount_host.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/mount_dialog.h"
#include "view/mount_and_sync/mount_view_parts.h"
#include "view/mount_and_sync/unsent_writes_dlg.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 600;
constexpr int kHeight = 700;
constexpr int kIconSize = 20;
} // namespace

// The dialog deletes itself when closed, so a caller that keeps the returned pointer should hold
// it in a QPointer. Without a `context` the scaffold's widget becomes the parent.
MountManagerDlg* MountManagerDlg::show(QWidget* context)
{
    auto* dialog = new MountManagerDlg(engineMountHost(), context ? context : scaffoldContext());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

MountManagerDlg::MountManagerDlg(const platform::MountHost& host, QWidget* parent)
    : CustomDialog(mountview::titleRow(AppLocalizations::current().mountManager()), nullptr, {},
                   CustomDialogFrame::kDefaultContentSpacing, parent),
      m_host(host)
{
    setObjectName(QStringLiteral("mountManagerDialog"));
    const AppLocalizations& l10n = AppLocalizations::current();
    // The title row passed to the base class already holds the close icon, so it is looked up by
    // object name. If that name changed, the lookup would give null and the icon would no longer
    // close the window.
    QToolButton* close = frame()->titleArea()->findChild<QToolButton*>(QStringLiteral("dialogCloseButton"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QLabel(l10n.currentMounts());
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    m_area = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(48);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_emptyLabel = new QLabel(l10n.noActiveMounts());
    m_emptyLabel->setObjectName(QStringLiteral("noActiveMounts"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from row button to row button, the list scrolling to each; the list itself is no
    // stop (its rows come once the engine answered).
    scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch keeps the rows at the top and must stay the last item: the rebuild inserts
    // before it and leaves it in place when clearing.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    // The order of these three calls fixes the page numbers that rebuildList() uses: 0 loading, 1
    // no mounts, 2 the list. Page 0 is current from the start, so the spinner shows until the
    // first answer.
    m_area->addWidget(loading);
    m_area->addWidget(m_emptyLabel);
    m_area->addWidget(scroll);
    column->addWidget(m_area, 1);

    auto* buttons = new QHBoxLayout;
    auto* newMount = mountview::textButton(l10n.newMount(), QStringLiteral("newMountButton"));
    auto* unmountAllButton = mountview::textButton(l10n.unmountAll(), QStringLiteral("unmountAllButton"));
    auto* closeButton = mountview::textButton(l10n.close(), QStringLiteral("closeButton"));
    markDefaultButton(closeButton);
    buttons->addStretch(1);
    buttons->addWidget(newMount);
    buttons->addStretch(1);
    buttons->addWidget(unmountAllButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(newMount, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_new_mount"));
        handleNewMount();
    });
    connect(unmountAllButton, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_unmount_all"));
        unmountAll();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    frame()->contentArea()->layout()->addWidget(new CustomContainerInDlg(body, kWidth, kHeight));
    // Comes last because the coroutine starts running inside this call, and rebuildList() needs
    // the pages and the row layout to exist.
    fetchMounts();
}

// A mount point is a path on the engine's machine. With a remote engine, a folder of the same name
// here would be a different one, so the connection is tested before the disk.
bool MountManagerDlg::canOpen(const MountPoint& point) const
{
    const auto selected = connectionControllerProvider().selectedConnection();
    if (!selected || !selected->isInternal)
        return false; // the folder is on another machine
    const QFileInfo folder(point.mountPoint);
    return folder.exists() && folder.isDir();
}

QCoro::Task<void> MountManagerDlg::fetchMounts()
{
    QPointer<MountManagerDlg> self(this);
    QList<MountPoint> points = co_await API::fetchMountList();
    if (!self)
        co_return;
    // Until this point the previous list stays on screen, as m_isLoading is not set again for a
    // refresh. If two listings overlap, the one that answers last decides what is shown.
    m_mountPoints = std::move(points);
    m_isLoading = false;
    // Counted before the signal, so a slot on listed() already reads the new number and finds the
    // new rows.
    ++m_listings;
    rebuildList();
    emit listed();
}

void MountManagerDlg::rebuildList()
{
    // Empties the layout down to its stretch: with three rows the count is 4 and the loop runs
    // three times. A layout item does not own its widget, so both are deleted.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (m_isLoading) {
        m_area->setCurrentIndex(0);
        return;
    }
    if (m_mountPoints.isEmpty()) {
        m_area->setCurrentIndex(1);
        return;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    const QList<RemoteItem>& remotes = fetchRemoteListProvider().remoteItems();
    int index = 0;
    for (const MountPoint& point : std::as_const(m_mountPoints)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("mountRow%1").arg(index++));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 4, 4, 4);
        auto* icon = new QLabel;
        // The remote the user mounted, not the folder an alias resolves to.
        const QString shown = MountController::instance().chosenFs(point);
        // The name before the first colon picks the icon: "work:docs/a" gives "work". Text without
        // a colon is taken whole.
        const QString remoteName = shown.section(QLatin1Char(':'), 0, 0);
        icon->setPixmap(mountview::remoteIcon(remoteName, remotes, kIconSize, currentAppTheme().textColor));
        layout->addWidget(icon);
        auto* text = new QLabel(shown + QStringLiteral(" -> ") + point.mountPoint);
        text->setObjectName(QStringLiteral("mountText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        auto* open = mountview::textButton(l10n.open(), QStringLiteral("openButton"));
        open->setEnabled(canOpen(point));
        auto* unmountButton = mountview::textButton(l10n.unmount(), QStringLiteral("unmountButton"));
        // The handlers capture `point` by value, because the next listing replaces m_mountPoints
        // and would leave a reference dangling.
        connect(open, &QPushButton::clicked, this, [this, point] { openMountPoint(point); });
        connect(unmountButton, &QPushButton::clicked, this, [this, point] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_unmount"));
            unmount(point);
        });
        layout->addWidget(open);
        layout->addWidget(unmountButton);
        // Inserting just before the stretch keeps the engine's order: the first row goes to index
        // 0, the second to 1.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
    }
    m_area->setCurrentIndex(2);
}

void MountManagerDlg::openMountPoint(const MountPoint& point)
{
    // Tested again on the click, since the folder may have vanished or the connection changed
    // after the row was built.
    if (!canOpen(point))
        return;
    m_host.openInFileManager(point.mountPoint);
}

// Callers do not wait for the alert to be closed, so the list is read again behind it. A later
// alert takes over m_lastAlert without closing the earlier one.
CustomDialog* MountManagerDlg::alert(const QString& title, const QString& text)
{
    m_lastAlert = showAlertDialog(AppLocalizations::current().ok(), text, this, title);
    return m_lastAlert;
}

namespace {
// The alert's text: what happened, then the engine's reason when it gave one.
QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}
} // namespace

// `point` is taken by value because the coroutine outlives the click, and the row whose handler
// holds the original is deleted by the next rebuild.
QCoro::Task<void> MountManagerDlg::unmount(MountPoint point)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString shown = MountController::instance().chosenFs(point); // before the unmount forgets it
    const UnmountResult result = co_await MountController::instance().unmount(
        point, &m_host, unmountWaitIn(this, l10n.unmount()), ViewRef::global());
    if (!self)
        co_return;
    switch (result.outcome) {
    // A cancelled unmount changed nothing, so there is no alert and no new listing, but
    // actionFinished() is still emitted below.
    case UnmountOutcome::cancelled:
        break;
    case UnmountOutcome::unmounted:
        alert(l10n.unmount(), shown + QLatin1Char(' ') + l10n.unmountSuccess());
        co_await fetchMounts();
        break;
    case UnmountOutcome::failed:
        alert(l10n.unmount(), withReason(shown + QLatin1Char(' ') + l10n.unmountFailed(), result.reason));
        // The engine may hold the mount still or have let it go: the list shows which.
        co_await fetchMounts();
        break;
    }
    // fetchMounts() waits as well, so the window may have gone since the first test.
    if (self)
        emit actionFinished();
}

// Follows the same steps as unmount(), but one result stands for all mounts. After a failure only
// the new listing shows which of them remain.
QCoro::Task<void> MountManagerDlg::unmountAll()
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations& l10n = AppLocalizations::current();
    const UnmountResult result = co_await MountController::instance().unmountAll(
        &m_host, unmountWaitIn(this, l10n.unmountAll()), ViewRef::global());
    if (!self)
        co_return;
    switch (result.outcome) {
    case UnmountOutcome::cancelled:
        break;
    case UnmountOutcome::unmounted:
        alert(l10n.unmountAll(), l10n.unmountAllSuccess());
        co_await fetchMounts();
        break;
    case UnmountOutcome::failed:
        alert(l10n.unmountAll(), withReason(l10n.unmountAllFailed(), result.reason));
        co_await fetchMounts();
        break;
    }
    if (self)
        emit actionFinished();
}

QCoro::Task<void> MountManagerDlg::handleNewMount()
{
    QPointer<MountManagerDlg> self(this);
    QPointer<MountDialog> dialog = new MountDialog(-1, m_host, this);
    // Here a click beside the mount dialog does not close it, unlike when it is opened through
    // MountDialog::show().
    dialog->setBarrierDismissible(false);
    // Set before the wait, so mountDialog() can return the dialog while it is open.
    m_mountDialog = dialog.data();
    const int result = co_await openAndAwait(dialog);
    if (!self)
        co_return;
    // The mount dialog gives Accepted only after a successful mount; with any other result the
    // list is left as it is.
    if (result == QDialog::Accepted)
        co_await fetchMounts();
    if (self)
        emit actionFinished();
}
