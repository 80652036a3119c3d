/*
 * Builds the compare window and drives it: a session compares the two folders, its result feeds
 * the list and the counts, and files chosen for copying go as transfer items into a queue that the
 * window watches. The build methods mostly create widgets, and rebuild() then writes texts, icons
 * and enabled states from the session, the result, the finder and the queue. Signals from these
 * sources lead back to rebuild(). The transfer state runs none, start, transferring, finish; in
 * the middle two copyActive() is true, and taps, toggles, new copies and new comparisons are
 * turned away.
 */
#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/fetchremotelist.h"
#include "controller/provider/compare_retrieving_provider.h"
#include "controller/provider/compare_transferitem_provider.h"
#include "controller/provider/key_state_provider.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/remote_item.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "model/transferred_item.h"
#include "util/dprint.h"
#include "util/file_size_formatter.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"
#include "view/compare/compare_images.h"
#include "view/compare/compare_list_view.h"
#include "view/compare/compare_spinner.h"
#include "view/components/component_support.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/browse_remote_folder_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A QSlider holds whole numbers, so the finder's 0 to 1 is spread over this many steps: 0.25 is
// step 250.
constexpr int kSliderSteps = 1000;

QFrame* divider(QWidget* parent, bool vertical, const QColor& color = QColor(158, 158, 158))
{
    auto* line = new QFrame(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    // The line is nothing but its background: the Window colour shows only because auto-fill is
    // on.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

QToolButton* imageButton(QWidget* parent, const QPixmap& pixmap, int width, const QString& tooltip = {})
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(width, 25);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The style sheet draws the button: it draws the keyboard focus ring too.
    const AppTheme& theme = currentAppTheme();
    // The focus colour is read from the theme once, when the button is made.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; } "
                                         "QToolButton:focus { border: 2px solid %1; border-radius: 4px; }")
                              .arg(legibleOn(theme.focusedOutlineColor, theme.dialogColor).name()));
    return button;
}

QString sideCounts(qint64 folders, qint64 files, qint64 bytes)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return l10n.nFolders(folders) + QStringLiteral(", ") + l10n.nFiles(files) + QStringLiteral(", ") +
           FileSizeFormatter::readableFileSize(bytes);
}

// The default for the browse seam. The strings are taken by value because a coroutine keeps its
// own copies of them, which stay valid while the dialog is open.
QCoro::Task<FileItemPtr> browseFolder(QWidget* context, QString remote, QString path)
{
    BrowseRemoteFolderDialog::Config config;
    config.remoteName = remote;
    config.path = path;
    config.selectFile = false;
    config.closesOnOutsideClick = false;
    co_return co_await BrowseRemoteFolderDialog::show(context, config);
}

} // namespace

SyncFolderCompareDlg* SyncFolderCompareDlg::show(QWidget* context)
{
    const SyncItemsInfo& info = SyncItemsInfo::instance();
    const SyncInfo current = info.syncInfos.value(0);
    // At least 1, so the modulo below cannot divide by zero. With one view, 1 % 1 = 0 puts the
    // same panel on both sides; with two or more the other side is panel 1.
    const int viewCount = std::max(1, info.viewCount);
    const SyncInfo other = info.syncInfos.value(1 % viewCount);
    appLogDebug(QStringLiteral("currentTab.remoteName = ") + current.remoteName);
    appLogDebug(QStringLiteral("currentTab.path = ") + current.path);
    appLogDebug(QStringLiteral("otherTab.remoteName = ") + other.remoteName);
    appLogDebug(QStringLiteral("otherTab.path = ") + other.path);
    const QString left =
        current.remoteName.isEmpty() ? current.remoteName : deleteColonInString(current.remoteName);
    // A panel without a tab gives no side: the comparison asks for it instead of listing "/".
    const QString right = other.remoteName.isEmpty() ? QString() : deleteColonInString(other.remoteName);
    // open() returns at once and the window deletes itself when closed, so a caller that keeps the
    // returned pointer has to guard it.
    auto* dialog = new SyncFolderCompareDlg(left, current.path, right, other.path, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// An empty seam for the queue or the browser falls back to the program's own; the lister and the
// size request go to the session as given. The session is made before the widgets because the list
// is built on its result.
SyncFolderCompareDlg::SyncFolderCompareDlg(QString leftRemote, QString leftPath, QString rightRemote,
                                           QString rightPath, QWidget* parent, Seams seams)
    : CustomDialog(static_cast<QWidget*>(nullptr), nullptr, {}, 10, parent),
      m_session(new CompareSession(leftRemote, leftPath, rightRemote, rightPath, seams.lister,
                                   seams.sizeRequest, this)),
      m_queue(seams.queue ? seams.queue : &transferItemsProvider()),
      m_browse(seams.browse ? seams.browse : BrowseFolder(browseFolder))
{
    // A click outside does not close this window, so it cannot get past the question that
    // requestClose() asks during a copy.
    setBarrierDismissible(false);
    setObjectName(QStringLiteral("syncFolderCompareDialog"));
    const AppLocalizations& l10n = AppLocalizations::current();

    // Title row: "Compare" and the close button.
    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(CustomDialogFrame::makeTitleLabel(l10n.compare()));
    titleRow->addStretch(1);
    auto* close = new QToolButton(title);
    close->setObjectName(QStringLiteral("compareCloseButton"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(components::tintedIcon(QIcon(components::closeIcon(24, devicePixelRatioF())), 24,
                                                currentAppTheme().colors.onSecondary, devicePixelRatioF())));
    connect(close, &QToolButton::clicked, this, &SyncFolderCompareDlg::requestClose);
    // Escape asks as the close mark does: while copies run, whether to stop them.
    markCancelButton(close);
    titleRow->addWidget(close);
    // The base class was given neither title nor content, so both are put into the frame's areas
    // by hand, the content further down.
    frame()->titleArea()->layout()->addWidget(title);

    auto* content = new QWidget(this);
    content->setFixedSize(1280, 720);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(buildPathBar());
    column->addWidget(divider(content, false));
    column->addWidget(buildToolbar());
    column->addWidget(divider(content, false));
    column->addWidget(new CompareColumnHeader(content));
    column->addWidget(divider(content, false));
    // The list keeps this pointer, so the session must go on using the same result object and
    // change it in place from run to run.
    m_list = new CompareListView(&m_session->result(), content);
    m_list->setObjectName(QStringLiteral("compareList"));
    m_list->onTap = [this](int position, Qt::KeyboardModifiers modifiers) {
        // A modifier counts when either the click itself or the key state provider reports it.
        handleItemTap(position, modifiers.testFlag(Qt::ControlModifier) || ctrlKeyDownProvider().state(),
                      modifiers.testFlag(Qt::ShiftModifier) || shiftKeyDownProvider().state());
    };
    // The list has already changed the selection and repainted itself; what is left to update is
    // the summary and the copy buttons.
    m_list->onSelectionDragged = [this] { rebuild(); };
    column->addWidget(m_list, 1);
    column->addSpacing(5);
    column->addWidget(buildStatusInfoView());
    column->addSpacing(12);
    frame()->contentArea()->layout()->addWidget(content);
    // The window's own surface and text colours, in either theme.
    auto applyColors = [content] {
        const AppTheme& theme = currentAppTheme();
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, theme.colors.surface);
        palette.setColor(QPalette::WindowText, theme.isDark() ? Qt::white : Qt::black);
        palette.setColor(QPalette::ButtonText, theme.colors.onSurface);
        content->setPalette(palette);
    };
    applyColors();
    components::watchTheme(content, applyColors);

    // A long walk hands out thousands of batches: the rows and counts that arrive during a run
    // are shown a few times a second, not once for each batch; the run's start and end, and
    // changed rows, at once.
    m_rowsShownTimer = new QTimer(this);
    m_rowsShownTimer->setSingleShot(true);
    m_rowsShownTimer->setInterval(kRowsShownEveryMs);
    const auto showRows = [this] {
        // Showing the rows now also covers the batches that were waiting for the timer, so a
        // pending shot is dropped.
        m_rowsShownTimer->stop();
        m_list->refresh();
        rebuild();
    };
    connect(m_rowsShownTimer, &QTimer::timeout, this, showRows);
    connect(m_session, &CompareSession::rowsAppended, this, [this] {
        // The first batch starts the wait and later ones join it, so rows appear one interval late
        // at most. Restarting the timer for each batch would put off the showing for as long as
        // batches keep coming in quickly.
        if (!m_rowsShownTimer->isActive())
            m_rowsShownTimer->start();
    });
    connect(m_session, &CompareSession::rowsChanged, this, showRows);
    connect(m_session, &CompareSession::runStarted, this, showRows);
    connect(m_session, &CompareSession::runEnded, this, showRows);
    connect(m_session, &CompareSession::refused, this, [this] {
        const AppLocalizations& l = AppLocalizations::current();
        showAlertDialog(l.ok(), l.compareSelectRemoteAndPath(), this, l.compareSelectRemote());
    });
    connect(&compareRetrievingProvider(), &NotifierBase::changed, this, &SyncFolderCompareDlg::rebuild);
    // The progress of a copy arrives by this signal: rebuild() calls checkTransfer() while a copy
    // is active.
    connect(m_queue, &NotifierBase::changed, this, &SyncFolderCompareDlg::rebuild);

    m_preparingCopyTimer = new QTimer(this);
    // Moves the dots after the preparing text through 0, 1, 2, 3 and back to 0, one step a second.
    // Once the state leaves `start` the ticks change nothing.
    connect(m_preparingCopyTimer, &QTimer::timeout, this, [this] {
        if (m_transferState == TransferState::start) {
            m_dotCount = (m_dotCount + 1) % 4;
            rebuild();
        }
    });
    m_preparingCopyTimer->start(1000);
    // The flags are loaded before the first rebuild(), which shows them on the toggles. That call
    // uses widgets from all the build methods, so it has to stay behind them.
    m_session->loadDisplayFlags();
    rebuild();
}

// A window deleted without being closed does not pass through done(), so the session is stopped
// here as well.
SyncFolderCompareDlg::~SyncFolderCompareDlg()
{
    m_session->stopComparisonQuietly();
}

void SyncFolderCompareDlg::aboutToShow()
{
    // The first comparison starts after the first frame.
    QTimer::singleShot(0, this, &SyncFolderCompareDlg::startComparison);
}

void SyncFolderCompareDlg::done(int result)
{
    // Accepting and rejecting both end here. The mark keeps a second call from saving the flags
    // and stopping the session again, while the base class still gets its call.
    if (!m_closing) {
        m_closing = true;
        m_session->saveDisplayFlags();
        m_preparingCopyTimer->stop();
        m_session->stopComparisonQuietly();
    }
    CustomDialog::done(result);
}

// The stop and the reload button share the right end of the bar: rebuild() shows the first, with
// the spinner, during a run and the second otherwise.
QWidget* SyncFolderCompareDlg::buildTopBar()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_topStatus = new QLabel(bar);
    m_topStatus->setObjectName(QStringLiteral("compareTopStatus"));
    m_topStatus->setFont(currentAppTheme().font(14, 700));
    row->addWidget(m_topStatus);
    row->addSpacing(20);
    m_spinner = new CompareSpinner(bar);
    row->addWidget(m_spinner);
    m_stopButton = new QPushButton(l10n.stop(), bar);
    m_stopButton->setObjectName(QStringLiteral("compareStopButton"));
    m_stopButton->setStyleSheet(
        QStringLiteral("QPushButton { color: red; border: none; padding: 4px 10px; }"));
    connect(m_stopButton, &QPushButton::clicked, this, &SyncFolderCompareDlg::stopComparison);
    row->addWidget(m_stopButton);
    m_reloadButton = new QPushButton(QStringLiteral("\u21bb ") + l10n.reload(), bar);
    m_reloadButton->setObjectName(QStringLiteral("compareReloadButton"));
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        if (copyActive())
            return;
        UsageDataCollector::instance().logEvent(QStringLiteral("click_start_comparison"));
        // Leaving `finish` brings the status line back from the figures of the last copy to the
        // counts of both sides.
        m_transferState = TransferState::none;
        // This call does not wait for the run to end, so the reload mark is cleared while the
        // comparison is still going on.
        startComparison();
        m_session->needsReload = false;
        rebuild();
    });
    row->addWidget(m_reloadButton);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildPathBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("comparePathBar"));
    bar->setFixedHeight(40);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, currentAppTheme().colors.primary);
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildPathView(true), 1);
    row->addWidget(divider(bar, true, Qt::white));
    row->addWidget(buildPathView(false), 1);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildPathView(bool left)
{
    auto* half = new QWidget(this);
    auto* row = new QHBoxLayout(half);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // A reference to the member's slot, so that the new label lands in the array rebuild() writes
    // to: 0 is the left side, 1 the right.
    QLabel*& icon = m_pathIcons[left ? 0 : 1];
    icon = new QLabel(half);
    icon->setFixedSize(25, 25);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);
    row->addSpacing(5);
    ElidedLabel*& label = m_pathLabels[left ? 0 : 1];
    label = new ElidedLabel(QString(), half);
    label->setAlwaysShowToolTip(true);
    label->setObjectName(left ? QStringLiteral("compareLeftPath") : QStringLiteral("compareRightPath"));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setFont(currentAppTheme().font(14));
    label->setMinimumWidth(10);
    // The path's own width is ignored, so a long one is cut instead of widening its half, and the
    // divider stays in the middle.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    auto* browseButton = new QToolButton(half);
    browseButton->setObjectName(left ? QStringLiteral("compareLeftBrowse")
                                     : QStringLiteral("compareRightBrowse"));
    browseButton->setFixedWidth(50);
    browseButton->setAutoRaise(true);
    browseButton->setIcon(QIcon(components::tintedIcon(QIcon(compareImage(CompareImage::folder)), 20,
                                                       Qt::white, devicePixelRatioF())));
    connect(browseButton, &QToolButton::clicked, this, [this, left] { browse(left); });
    row->addWidget(browseButton);
    return half;
}

QCoro::Task<void> SyncFolderCompareDlg::browse(bool left)
{
    // The window may be deleted while the browser is open. After the wait nothing of it may be
    // touched before this pointer has been checked.
    QPointer<SyncFolderCompareDlg> self(this);
    const QString remote = left ? m_session->leftRemote : m_session->rightRemote;
    const QString path = left ? m_session->leftPath : m_session->rightPath;
    const FileItemPtr chosen = co_await m_browse(this, remote, path);
    // With nothing chosen the side keeps its folder. A chosen item that names no remote keeps the
    // remote the browser was opened with.
    if (!self || !chosen)
        co_return;
    (left ? m_session->leftRemote : m_session->rightRemote) = chosen->Remote.value_or(remote);
    (left ? m_session->leftPath : m_session->rightPath) = chosen->Path;
    // The new path is shown but no comparison is started for it; that takes a press on the reload
    // button.
    rebuild();
}

QWidget* SyncFolderCompareDlg::buildToolbar()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);

    // Display toggles.
    auto* display = new QLabel(l10n.display() + QLatin1Char(':'), bar);
    row->addWidget(display);
    row->addSpacing(10);
    // These names follow the toggles' index, as do flag[] in toggleDisplay() and on[] and images[]
    // in rebuild(). A new toggle or another order has to be carried through all of them.
    static const char* const events[] = {"click_toggle_copy_to_right", "click_toggle_copy_to_left",
                                         "click_toggle_equal", "click_toggle_not_equal",
                                         "click_toggle_show_error"};
    for (int i = 0; i < 5; ++i) {
        // Made without a picture: rebuild() draws it to suit the flag and the screen's pixel
        // ratio.
        m_toggles[i] = imageButton(bar, QPixmap(), 25);
        m_toggles[i]->setObjectName(QStringLiteral("compareToggle%1").arg(i));
        connect(m_toggles[i], &QToolButton::clicked, this, [this, i] {
            UsageDataCollector::instance().logEvent(QString::fromLatin1(events[i]));
            toggleDisplay(i);
        });
        row->addWidget(m_toggles[i]);
        if (i < 4)
            row->addSpacing(3);
    }
    row->addSpacing(8);
    row->addWidget(divider(bar, true));
    row->addSpacing(8);

    // Navigation.
    row->addWidget(new QLabel(l10n.navigate() + QLatin1Char(':'), bar));
    row->addSpacing(10);
    // The pictures of these two buttons are drawn once, for the pixel ratio at the time of
    // building, unlike those of the toggles.
    m_navButtons[0] = imageButton(bar, compareImage(CompareImage::folderLower, true, devicePixelRatioF()), 30,
                                  l10n.lowerFolder());
    m_navButtons[0]->setObjectName(QStringLiteral("compareLowerFolder"));
    connect(m_navButtons[0], &QToolButton::clicked, this, &SyncFolderCompareDlg::lowerFolder);
    row->addWidget(m_navButtons[0]);
    row->addSpacing(7);
    m_navButtons[1] = imageButton(bar, compareImage(CompareImage::folderUpper, true, devicePixelRatioF()), 30,
                                  l10n.upperFolder());
    m_navButtons[1]->setObjectName(QStringLiteral("compareUpperFolder"));
    connect(m_navButtons[1], &QToolButton::clicked, this, &SyncFolderCompareDlg::upperFolder);
    row->addWidget(m_navButtons[1]);
    row->addStretch(1);

    // Copy buttons.
    m_copyButtons[0] = new QPushButton(l10n.copy() + QStringLiteral("  \u2192"), bar);
    m_copyButtons[1] = new QPushButton(QStringLiteral("\u2190  ") + l10n.copy(), bar);
    for (int i = 0; i < 2; ++i) {
        QPushButton* button = m_copyButtons[i];
        button->setObjectName(i == 0 ? QStringLiteral("compareCopyRight")
                                     : QStringLiteral("compareCopyLeft"));
        button->setFont(currentAppTheme().font(13, 700));
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 11px; "
                           "padding: 5px 12px; } QPushButton:disabled { color: gray; }"));
        // eventFilter() needs Enter and Leave of these two buttons to show in the status line what
        // a copy would take.
        button->installEventFilter(this);
        const FileOperationType direction =
            i == 0 ? FileOperationType::copyToRight : FileOperationType::copyToLeft;
        connect(button, &QPushButton::clicked, this, [this, direction] { copy(direction); });
        row->addWidget(button);
        if (i == 0)
            row->addSpacing(5);
    }
    row->addStretch(1);

    // Find folder with major change.
    // Cut with an ellipsis where a language's text leaves too little room, whole in its tooltip.
    auto* findLabel = new ElidedLabel(l10n.findFolderMajorChange(), bar);
    findLabel->setObjectName(QStringLiteral("compareFindLabel"));
    findLabel->setFont(currentAppTheme().font(12));
    findLabel->setAlwaysShowToolTip(true);
    findLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(findLabel);
    row->addSpacing(10);
    // The ids 0 and 1 given below stand for count and size. idClicked comes from clicks and not
    // from setChecked(), so building the buttons does not set a sort type.
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        auto* segment = new QToolButton(bar);
        segment->setObjectName(i == 0 ? QStringLiteral("compareSortCount")
                                      : QStringLiteral("compareSortSize"));
        segment->setText(i == 0 ? l10n.count() : l10n.size());
        segment->setCheckable(true);
        segment->setChecked(i == 0);
        segment->setFont(currentAppTheme().font(9));
        // 33 px, or as wide as the language's word needs.
        segment->setFixedSize(std::max(33, segment->sizeHint().width()), 20);
        group->addButton(segment, i);
        m_sortButtons[i] = segment;
        row->addWidget(segment);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        setSortType(id == 0 ? CompareFolderFinder::SortType::count : CompareFolderFinder::SortType::size);
    });
    row->addSpacing(5);
    auto* colon = new QLabel(QStringLiteral(":"), bar);
    colon->setFont(currentAppTheme().font(16, 700));
    row->addWidget(colon);
    const CompareImage finds[] = {CompareImage::findSmallest, CompareImage::findSmall,
                                  CompareImage::findLarge, CompareImage::findLargest};
    const QString tips[] = {l10n.findTheFolderSmallest(), l10n.findTheFolderSmaller(),
                            l10n.findTheFolderLarger(), l10n.findTheFolderLargest()};
    // The pictures, the tooltips and these actions share one index, from smallest to largest, and
    // must be kept in the same order.
    void (SyncFolderCompareDlg::*actions[])() = {
        &SyncFolderCompareDlg::findSmallest, &SyncFolderCompareDlg::findSmaller,
        &SyncFolderCompareDlg::findLarger, &SyncFolderCompareDlg::findLargest};
    for (int i = 0; i < 4; ++i) {
        m_findButtons[i] = imageButton(bar, compareImage(finds[i], true, devicePixelRatioF()), 25, tips[i]);
        m_findButtons[i]->setObjectName(QStringLiteral("compareFind%1").arg(i));
        connect(m_findButtons[i], &QToolButton::clicked, this, actions[i]);
        // The slider goes in before the third button, so it sits between the two buttons that lead
        // to smaller folders and the two that lead to larger ones.
        if (i == 2) {
            auto* sliderBox = new QWidget(bar);
            sliderBox->setFixedWidth(110);
            auto* sliderColumn = new QVBoxLayout(sliderBox);
            sliderColumn->setContentsMargins(0, 7, 0, 0);
            sliderColumn->setSpacing(0);
            m_slider = new QSlider(Qt::Horizontal, sliderBox);
            m_slider->setObjectName(QStringLiteral("compareSlider"));
            m_slider->setRange(0, kSliderSteps);
            m_slider->setFixedHeight(15);
            connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
                // Takes a change only while the handle is held or the slider has the focus, as
                // with the arrow keys. Step 250 reaches the finder as 0.25.
                if (m_slider->isSliderDown() || m_slider->hasFocus())
                    slideTo(static_cast<double>(value) / kSliderSteps);
            });
            sliderColumn->addWidget(m_slider);
            auto* labels = new QHBoxLayout;
            m_sliderLeft = new QLabel(sliderBox);
            m_sliderRight = new QLabel(sliderBox);
            m_sliderLeft->setFont(currentAppTheme().font(10));
            m_sliderRight->setFont(currentAppTheme().font(10));
            labels->addWidget(m_sliderLeft);
            labels->addStretch(1);
            labels->addWidget(m_sliderRight);
            sliderColumn->addLayout(labels);
            row->addWidget(sliderBox);
        }
        row->addWidget(m_findButtons[i]);
    }
    return bar;
}

QWidget* SyncFolderCompareDlg::buildStatusInfoView()
{
    // The order in which the pages are added fixes their numbers, which rebuild() uses: 0 for the
    // counts and the selection, 1 for a copy.
    m_statusStack = new QStackedWidget(this);
    m_statusStack->setFixedHeight(30);
    const QFont bold = currentAppTheme().font(13, 700);

    auto* counts = new QWidget(m_statusStack);
    auto* row = new QHBoxLayout(counts);
    row->setContentsMargins(8, 0, 8, 0);
    m_statusLeft = new QLabel(counts);
    m_statusMiddle = new QLabel(counts);
    m_statusRight = new QLabel(counts);
    m_statusLeft->setObjectName(QStringLiteral("compareLeftCounts"));
    m_statusRight->setObjectName(QStringLiteral("compareRightCounts"));
    m_statusMiddle->setObjectName(QStringLiteral("compareSelectionSummary"));
    // The minimum width keeps the side counts from moving about as the summary changes between
    // empty and a short text.
    m_statusMiddle->setMinimumWidth(360);
    m_statusMiddle->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {m_statusLeft, m_statusMiddle, m_statusRight})
        label->setFont(bold);
    row->addWidget(m_statusLeft);
    row->addStretch(1);
    row->addWidget(m_statusMiddle);
    row->addStretch(1);
    row->addWidget(m_statusRight);
    m_statusStack->addWidget(counts);

    auto* transfer = new QWidget(m_statusStack);
    auto* copyRow = new QHBoxLayout(transfer);
    copyRow->setContentsMargins(8, 0, 8, 0);
    m_copySpeed = new QLabel(transfer);
    m_copyStatus = new QLabel(transfer);
    m_copyStatus->setObjectName(QStringLiteral("compareCopyStatus"));
    m_copyProgress = new QLabel(transfer);
    for (QLabel* label : {m_copySpeed, m_copyStatus, m_copyProgress})
        label->setFont(bold);
    copyRow->addWidget(m_copySpeed, 1);
    copyRow->addWidget(m_copyStatus);
    copyRow->addStretch(1);
    copyRow->addWidget(m_copyProgress);
    copyRow->addSpacing(10);
    m_progressBar = new QProgressBar(transfer);
    m_progressBar->setFixedWidth(100);
    // Progress is kept as a fraction of 1 and shown in thousandths: 0.375 is 375.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    copyRow->addWidget(m_progressBar);
    copyRow->addSpacing(10);
    m_cancelButton =
        new QPushButton(AppLocalizations::current().cancel() + QStringLiteral(" \u2297"), transfer);
    m_cancelButton->setObjectName(QStringLiteral("compareCancelCopy"));
    // The false asks about ending the copy alone; the window stays open afterwards.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { showWarning(false); });
    copyRow->addWidget(m_cancelButton);
    m_statusStack->addWidget(transfer);
    return m_statusStack;
}

bool SyncFolderCompareDlg::copyActive() const
{
    // `start` means queued with nothing received yet, `transferring` that bytes have come in or
    // the items have ended. `finish` is not active, so the list can be used again while the
    // figures of the copy are still shown.
    return m_transferState == TransferState::start || m_transferState == TransferState::transferring;
}

void SyncFolderCompareDlg::startComparison()
{
    if (copyActive())
        return;
    QPointer<SyncFolderCompareDlg> self(this);
    // The lambda captures nothing and takes the pointer as a parameter on purpose: a coroutine's
    // frame holds its parameters, whereas captures live in the lambda object, which is gone once
    // this statement ends.
    [](QPointer<SyncFolderCompareDlg> dialog) -> QCoro::Task<void> {
        const bool compared = co_await dialog->m_session->startComparison();
        // The window may have been closed during the run, so the pointer is tested before its use.
        // A run that returns false brings no summary.
        if (dialog && compared)
            dialog->showComparisonCompletedMessage();
    }(self);
}

void SyncFolderCompareDlg::stopComparison()
{
    m_session->stopComparison();
    rebuild();
}

void SyncFolderCompareDlg::showComparisonCompletedMessage()
{
    if (!settingsControllerProvider().state().showComparisonCompleted)
        return;
    const AppLocalizations& l10n = AppLocalizations::current();
    const CompareResult& result = m_session->result();
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(l10n.comparisonCompleted(), title);
    titleLabel->setFont(currentAppTheme().font(20, 700));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch(1);
    auto* close = new QToolButton(title);
    close->setAutoRaise(true);
    components::setCloseMark(close, 20);
    titleRow->addWidget(close);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const auto files = [&](FileComparisonType type) { return l10n.nFiles(result.countOf(type)); };
    QString text =
        l10n.leftRightOnlyFiles(files(FileComparisonType::copyToRight),
                                files(FileComparisonType::copyToLeft)) +
        QLatin1Char('\n') +
        l10n.differIdenticalFiles(files(FileComparisonType::notEqual), files(FileComparisonType::equal));
    // Folders that could not be listed get a line of their own, because the file counts above it
    // do not tell of them.
    if (m_session->failedFolderCount() > 0)
        text += QLatin1Char('\n') + l10n.error() + QStringLiteral(": ") +
                l10n.nFolders(m_session->failedFolderCount());
    auto* message = new QLabel(text, content);
    message->setObjectName(QStringLiteral("comparisonSummaryText"));
    column->addWidget(message);
    auto* again = new QCheckBox(l10n.dontShowMsgAgain(), content);
    column->addWidget(again);
    auto* ok = new QPushButton(l10n.ok());
    ModalBarrierDialog::markDefaultButton(ok);
    auto* dialog = new CustomDialog(title, content, {ok}, CustomDialogFrame::kDefaultContentSpacing, this);
    dialog->setObjectName(QStringLiteral("comparisonCompletedDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The setting is stored at the moment of the tick, so it holds whichever way the message is
    // closed.
    connect(again, &QCheckBox::toggled, dialog,
            [](bool checked) { settingsControllerProvider().updateShowComparisonCompleted(!checked); });
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    // Sent after open(), so a receiver gets a dialog already on show. It deletes itself on closing
    // and must not be kept without a guard.
    emit summaryShown(dialog);
}

void SyncFolderCompareDlg::toggleDisplay(int toggle)
{
    if (copyActive())
        return;
    // This is a copy, and the pointers below lead into it. The result sees the change only through
    // setDisplayFlags(), which gets the whole set.
    CompareDisplayFlags flags = m_session->result().flags();
    bool* flag[] = {&flags.showCopyToRight, &flags.showCopyToLeft, &flags.showEqual, &flags.showNotEqual,
                    &flags.showError};
    *flag[toggle] = !*flag[toggle];
    m_session->setDisplayFlags(flags);
}

void SyncFolderCompareDlg::copy(FileOperationType direction)
{
    if (copyActive() || m_session->result().selectedCount() == 0)
        return;
    const bool toRight = direction == FileOperationType::copyToRight;
    UsageDataCollector::instance().logEvent(toRight ? QStringLiteral("click_copy_to_right")
                                                    : QStringLiteral("click_copy_to_left"));
    const QList<TransferItem> items = m_session->makeCopyItems(direction);
    // When the selection holds nothing to copy in this direction, the queue and the figures of an
    // earlier copy stay untouched.
    if (!items.isEmpty()) {
        // The order matters. checkTransfer() takes the queue's totals as those of this copy, so
        // old items go first. The items are added last because the queue's change signal leads to
        // rebuild(), which needs the state and the clock already set.
        m_queue->clearTransferItems();
        resetTransferringData();
        m_transferState = TransferState::start;
        m_copyClock.start();
        // -1 means not measured yet; checkTransfer() fills in the time once, when it first finds
        // that the items have ended.
        m_copySpentMs = -1;
        m_queue->addTransferItems(ViewRef::global(), items);
    }
    // Otherwise the status line would come back after the copy with the hover preview still set,
    // as the button is disabled under the pointer.
    m_hover = FileOperationType::none;
    rebuild();
}

void SyncFolderCompareDlg::handleItemTap(int position, bool ctrl, bool shift)
{
    if (copyActive())
        return;
    // The first tap after a copy puts its figures away: the queue is emptied and the status line
    // returns to the counts. The tap then selects as usual.
    if (m_transferState == TransferState::finish || !m_queue->state().items.isEmpty()) {
        m_queue->clearTransferItems();
        m_transferState = TransferState::none;
        resetTransferringData();
    }
    m_session->result().tap(position, ctrl, shift);
    m_list->viewport()->update();
    rebuild();
}

void SyncFolderCompareDlg::selectedOneItem(int position)
{
    // The finders answer with a negative position when there is no folder to go to; selection and
    // scroll place then stay as they are.
    if (position < 0)
        return;
    m_session->result().selectOnly(position);
    m_list->viewport()->update();
    m_list->scrollToPosition(position);
    rebuild();
}

void SyncFolderCompareDlg::findSmallest()
{
    selectedOneItem(m_finder.smallest(m_session->result()));
    // selectedOneItem() returns early when no folder was found, so this call sees to it that the
    // slider is still brought up to date.
    rebuild();
}

void SyncFolderCompareDlg::findSmaller()
{
    selectedOneItem(m_finder.nextSmaller(m_session->result()));
}

void SyncFolderCompareDlg::findLarger()
{
    selectedOneItem(m_finder.nextLarger(m_session->result()));
}

void SyncFolderCompareDlg::findLargest()
{
    selectedOneItem(m_finder.largest(m_session->result()));
    rebuild();
}

void SyncFolderCompareDlg::slideTo(double value)
{
    // The finder turns the value, from 0 to 1, into a row, and the selection moves there. The
    // rebuild() that follows sets the slider again from the finder's own value.
    selectedOneItem(m_finder.slide(m_session->result(), value));
}

void SyncFolderCompareDlg::setSortType(CompareFolderFinder::SortType type)
{
    // Changes the order in which folders are ranked but moves no selection. rebuild() then fetches
    // the matching list for the slider and its percentages.
    m_finder.sortType = type;
    rebuild();
}

void SyncFolderCompareDlg::lowerFolder()
{
    // Going by folder uses static functions of the finder, so the sort type and the slider's value
    // play no part. The state is checked here as well as through the disabled button.
    if (!copyActive())
        selectedOneItem(CompareFolderFinder::lowerFolder(m_session->result()));
}

void SyncFolderCompareDlg::upperFolder()
{
    if (!copyActive())
        selectedOneItem(CompareFolderFinder::upperFolder(m_session->result()));
}

void SyncFolderCompareDlg::setHoverOperation(FileOperationType hover)
{
    m_hover = hover;
    rebuild();
}

bool SyncFolderCompareDlg::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        // A disabled button is passed over, and that includes its Leave. A button disabled under
        // the pointer therefore cannot clear the hover from here, and copy() has to do it.
        if (watched != m_copyButtons[i] || !m_copyButtons[i]->isEnabled())
            continue;
        if (event->type() == QEvent::Enter)
            setHoverOperation(i == 0 ? FileOperationType::copyToRight : FileOperationType::copyToLeft);
        else if (event->type() == QEvent::Leave)
            setHoverOperation(FileOperationType::none);
    }
    // The event is only watched and still goes on, so the button keeps its usual hover look.
    return CustomDialog::eventFilter(watched, event);
}

// Clears the figures but neither the transfer state nor the clock, which the callers set
// themselves.
void SyncFolderCompareDlg::resetTransferringData()
{
    m_isCancelled = false;
    m_hover = FileOperationType::none;
    m_statusText.clear();
    m_progressText.clear();
    m_progress = 0;
    m_speed = 0;
    m_totalSize = 0;
    m_receivedSize = 0;
}

// Turns the queue's totals into the texts, the progress and the next transfer state. It runs
// inside rebuild(), so nothing here may call rebuild() directly: the two would call each other
// without end.
void SyncFolderCompareDlg::checkTransfer()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const TransferItemsInfo& info = m_queue->state();
    m_speed = info.totalSpeed;
    m_totalSize = info.totalSize;
    m_receivedSize = info.totalReceivedSize;
    // Completed items include the failed ones, so a copy in which items fail still comes to an
    // end. An empty queue, 0 of 0, counts as ended too.
    const bool allEnded = info.totalCount == info.totalCompleteCount;
    // Empty files have no bytes to count: their progress is the share of files copied.
    m_progress = info.totalSize > 0 || info.totalCount == 0
                     ? getProgress(info.totalReceivedSize, info.totalSize)
                     : static_cast<double>(info.totalCompleteCount - info.totalErrorCount) / info.totalCount;
    // Four empty files, three of them ended and one of those with an error, give (3 - 1) / 4 = 0.5
    // and read 50%.
    const QString percent = QString::number(std::llround(100.0 * m_progress)) + QLatin1Char('%');
    if (allEnded) {
        // True only until the state becomes `finish`. Later passes leave the selection alone, so
        // one made after the copy is not lost.
        if (copyActive()) {
            m_session->result().clearSelection();
            m_list->viewport()->update();
        }
        // Counts the items that did not fail: five items with two errors start with 3/5.
        const QString counts = QString::number(info.totalCount - info.totalErrorCount) + QLatin1Char('/') +
                               QString::number(info.totalCount);
        if (info.totalErrorCount == 0)
            m_statusText = QString::number(info.totalCompleteCount) + QLatin1Char('/') +
                           QString::number(info.totalCount) + QLatin1Char(' ') + l10n.copied() +
                           QLatin1Char('.');
        else
            m_statusText = counts + QStringLiteral(", ") + QString::number(info.totalErrorCount) +
                           QLatin1Char(' ') + (m_isCancelled ? l10n.cancel() : l10n.errors()) +
                           QLatin1Char('.');
        if (info.finishingCount > 0)
            m_statusText += QLatin1Char(' ') + l10n.compareCopiesLetFinish(info.finishingCount);
        // The time is taken once, at the first pass that finds the items ended, and later passes
        // do not lengthen it. A clock that was never started gives 0.
        if (m_copySpentMs < 0)
            m_copySpentMs = m_copyClock.isValid() ? m_copyClock.elapsed() : 0;
    } else {
        // Names the item being worked on and not the ones done: with 2 of 5 completed it says 3.
        // The minimum keeps the number within the total.
        m_statusText =
            l10n.copyingItems(std::min(info.totalCompleteCount + 1, info.totalCount), info.totalCount) +
            QLatin1Char('.');
    }
    // The rows take over what happened to their files. The result tells whether any of this needs
    // a repaint, which is then left out when nothing changed.
    if (m_session->applyTransfers(info, m_isCancelled))
        m_list->viewport()->update();
    // Empty files never bring in a byte, so the end of the items also moves the state on from
    // `start`.
    if (info.totalReceivedSize > 0 || allEnded) {
        if (copyActive())
            m_transferState = TransferState::transferring;
        m_progressText = percent + QLatin1Char('(') +
                         FileSizeFormatter::readableFileSize(info.totalReceivedSize) + QLatin1Char('/') +
                         FileSizeFormatter::readableFileSize(info.totalSize) + QStringLiteral(") ") +
                         l10n.completed() + QLatin1Char('.');
        if (allEnded) {
            // The step to `finish` needs a rebuild() of its own and this code runs within one, so
            // it waits for the event loop. Several passes may each post this call; the state check
            // lets the first one act and the rest do nothing.
            QTimer::singleShot(0, this, [this] {
                if (m_transferState == TransferState::transferring) {
                    m_transferState = TransferState::finish;
                    rebuild();
                }
            });
        }
    } else {
        m_progressText = QStringLiteral("Preparing copy") + QString(m_dotCount, QLatin1Char('.'));
    }
}

// Writes the window anew from the current state, so it can be called after any change without
// saying what changed. It runs often during a run or a copy, which is why style sheets and
// pictures are compared with what is already shown before they are set.
void SyncFolderCompareDlg::rebuild()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const CompareResult& result = m_session->result();
    const CompareResult::Counters& c = result.counters();
    const bool active = copyActive();

    // Top bar.
    const qint64 compared = c.leftFileCount + c.rightFileCount;
    // The number announced by the provider can be behind the files already counted. With 120
    // compared and 100 announced the total becomes 120, so the text never shows more files than
    // there are in all.
    const qint64 total = std::max<qint64>(compared, compareRetrievingProvider().state());
    QString status;
    if (m_session->isComparing())
        status = l10n.retrievingData() + QStringLiteral("... (") + QString::number(compared) +
                 QStringLiteral(" / ") + QString::number(total) + QLatin1Char(')');
    else if (compared != total)
        status = l10n.dataRetrieved(compared, total);
    else
        status = l10n.allDataRetrieved(compared, total);
    if (m_session->failedFolderCount() > 0)
        status += QStringLiteral("  \u26a0 ") + l10n.error() + QStringLiteral(": ") +
                  l10n.nFolders(m_session->failedFolderCount());
    m_topStatus->setText(status);
    m_spinner->setVisible(m_session->isComparing());
    m_stopButton->setVisible(m_session->isComparing());
    m_reloadButton->setVisible(!m_session->isComparing());
    const ColorScheme& colors = currentAppTheme().colors;
    const QString reloadStyle =
        m_session->needsReload
            ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                             "padding: 4px 10px; }")
                  .arg(colors.primary.name(), colors.onPrimary.name())
            : QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                             "padding: 4px 10px; }")
                  .arg(withAlpha(colors.onSurface, 51).name(QColor::HexArgb), colors.onSurface.name());
    // A style sheet set again polishes the button again, even when it reads the same.
    if (m_reloadButton->styleSheet() != reloadStyle)
        m_reloadButton->setStyleSheet(reloadStyle);

    // Path bar.
    for (int side = 0; side < 2; ++side) {
        const QString& remote = side == 0 ? m_session->leftRemote : m_session->rightRemote;
        const QString& path = side == 0 ? m_session->leftPath : m_session->rightPath;
        const QString text = remote + QLatin1Char(':') + path;
        m_pathLabels[side]->setFullText(text);
        // A name missing from the list of remotes still gets the local item when it is empty or a
        // local file system. Any other unknown name has no item and shows a question mark.
        std::optional<RemoteItem> item = fetchRemoteListProvider().getRemoteItem(remote);
        if (!item && (remote.isEmpty() || isLocalFs(remote)))
            item = RemoteItem(remote, QStringLiteral("local"), true);
        // The icon is read and scaled only when it is another one.
        const QString iconAsset = item ? item->iconAssetPath() : QString();
        // An unset entry differs from an empty one: on the first pass even a remote without a
        // picture gets past this check and has its question mark set.
        if (m_pathIconAssets[side] && *m_pathIconAssets[side] == iconAsset)
            continue;
        m_pathIconAssets[side] = iconAsset;
        const QImage icon = item ? item->getIconImage(20) : QImage();
        if (!icon.isNull())
            m_pathIcons[side]->setPixmap(
                QPixmap::fromImage(icon).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            m_pathIcons[side]->setText(QStringLiteral("<span style='color:#bbb;font-weight:bold'>?</span>"));
    }

    // Toolbar.
    const CompareDisplayFlags& flags = result.flags();
    const bool on[] = {flags.showCopyToRight, flags.showCopyToLeft, flags.showEqual, flags.showNotEqual,
                       flags.showError};
    const CompareImage images[] = {CompareImage::arrowRightCopy, CompareImage::arrowLeftCopy,
                                   CompareImage::equal, CompareImage::equalNot, CompareImage::anyError};
    for (int i = 0; i < 5; ++i) {
        // Each image is drawn again only when its flag or the screen's pixel ratio changed.
        const std::pair<bool, qreal> shown(on[i], devicePixelRatioF());
        if (m_toggleShown[i] != shown) {
            m_toggleShown[i] = shown;
            m_toggles[i]->setIcon(QIcon(compareImage(images[i], on[i], shown.second)));
        }
        m_toggles[i]->setEnabled(!active);
    }
    for (QToolButton* button : m_navButtons)
        button->setEnabled(!active);
    // A copy needs a selection, so these two stay disabled without one, unlike the other buttons,
    // which depend on the transfer state alone.
    for (QPushButton* button : m_copyButtons)
        button->setEnabled(!active && result.selectedCount() > 0);
    for (QToolButton* button : m_findButtons)
        button->setEnabled(!active);
    for (QToolButton* button : m_sortButtons)
        button->setEnabled(!active);
    // The finder gives the list for its present sort type. With no folders in it the slider has
    // nothing to move through and is disabled.
    const CompareResult::SortedList& list = m_finder.currentList(result);
    m_slider->setEnabled(!list.isEmpty() && !active);
    {
        // With the focus on the slider, setValue() would otherwise reach slideTo(), which selects
        // a row and calls rebuild() again.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(static_cast<int>(std::lround(m_finder.sliderValue * kSliderSteps)));
    }
    m_sliderLeft->setText(m_finder.leftPercent(result));
    m_sliderRight->setText(list.isEmpty() ? QStringLiteral("0%") : QStringLiteral("100%"));

    // Status line. After the end, copies that a cancel did not wait for may still end.
    if (active || (m_transferState == TransferState::finish && !m_queue->state().items.isEmpty()))
        checkTransfer();
    // checkTransfer() has to come before this, as it fills the texts and the progress used below.
    // The copy page also stays after the end, with its cancel button hidden, until a tap or a
    // reload resets the state.
    if (m_transferState != TransferState::none) {
        m_statusStack->setCurrentIndex(1);
        m_copySpeed->setText(copyFiguresText());
        m_copyStatus->setText(m_statusText);
        m_copyProgress->setText(m_progressText);
        m_progressBar->setValue(static_cast<int>(m_progress * 1000));
        m_cancelButton->setVisible(copyActive());
    } else {
        m_statusStack->setCurrentIndex(0);
        m_statusLeft->setText(sideCounts(c.leftFolderCount, c.leftFileCount, c.leftTotalSize));
        m_statusRight->setText(sideCounts(c.rightFolderCount, c.rightFileCount, c.rightTotalSize));
        QString summary;
        // Without the pointer on a copy button the summary counts the selection; with it, the
        // summary tells what that button would copy.
        if (m_hover == FileOperationType::none) {
            if (result.selectedCount() > 0)
                summary = l10n.itemsSelected(result.selectedCount());
        } else {
            const bool toRight = m_hover == FileOperationType::copyToRight;
            qint64 n = 0, bytes = 0;
            for (int row : result.selectedRows()) {
                const CompareItem& item = result.rows()[static_cast<size_t>(row)];
                // Folders and rows whose listing failed are left out of the number, though they
                // may be part of the selection.
                if (item.isDir || item.listError)
                    continue;
                // A differing file counts for both directions, a one-sided file only for the way
                // to the side that lacks it. With two left-only files, one differing and one equal
                // file selected, hovering over the right copy counts three.
                if (item.type != FileComparisonType::notEqual &&
                    item.type != (toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft))
                    continue;
                ++n;
                // The bytes are those of the side copied from, which for a differing file can be
                // unlike the size it replaces.
                const std::optional<CompactFileItem>& side = toRight ? item.leftItem : item.rightItem;
                bytes += side ? side->Size : 0;
            }
            summary = (toRight ? l10n.copyItemsRight(n) : l10n.copyItemsLeft(n)) + QStringLiteral(" (") +
                      FileSizeFormatter::readableFileSize(bytes) + QLatin1Char(')');
        }
        m_statusText = summary;
        m_statusMiddle->setText(summary);
    }
    // Sent last, so a receiver finds the widgets already up to date.
    emit rebuilt();
}

QString SyncFolderCompareDlg::copyFiguresText() const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // After the end only the duration is shown, in whole seconds: 65400 ms counts as 65. The
    // maximum turns the -1 of a time not yet taken into 0.
    if (m_transferState == TransferState::finish)
        return l10n.timeSpent() + QStringLiteral(": ") + formatHms(std::max<qint64>(m_copySpentMs, 0) / 1000);
    // The last speed is no figure of an engine that has stopped answering.
    if (m_queue->state().engineSilent)
        return l10n.compareEngineNotAnswering();
    // Speed and sizes are those of the last checkTransfer(), which rebuild() runs before it asks
    // for this text.
    return l10n.speed() + QStringLiteral(": ") + displaySpeed(m_speed) + QStringLiteral(", ") +
           l10n.timeLeft() + QStringLiteral(": ") + getRemainingTime(m_totalSize, m_receivedSize, m_speed);
}

void SyncFolderCompareDlg::showWarning(bool closeWindow)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // The flag chooses the question and, further down, what happens after it: ending the copy and
    // closing the window, or ending the copy alone.
    auto* content =
        new QLabel(closeWindow ? QStringLiteral("You will lose the information in the current window, "
                                                "and the Job will be stopped. Do you want to continue?")
                               : l10n.compareTransferCancel());
    content->setWordWrap(true);
    auto* cancel = new QPushButton(l10n.cancel());
    auto* proceed = new QPushButton(l10n.proceed());
    proceed->setObjectName(QStringLiteral("compareProceed"));
    ModalBarrierDialog::markDefaultButton(proceed);
    auto* dialog = new CustomDialog(l10n.warning(), content, {cancel, proceed},
                                    CustomDialogFrame::kDefaultContentSpacing, this);
    dialog->setObjectName(closeWindow ? QStringLiteral("compareCloseWarning")
                                      : QStringLiteral("compareCancelWarning"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The warning is a child of this window, so it is accepted before proceedCancel() may close
    // the window itself. The copy is not paused while the question is open.
    connect(proceed, &QPushButton::clicked, dialog, [this, dialog, closeWindow] {
        dialog->accept();
        proceedCancel(closeWindow);
    });
    dialog->open();
}

void SyncFolderCompareDlg::proceedCancel(bool closeWindow)
{
    // Marked first: the queue publishes its cancelled items at once.
    m_isCancelled = true;
    // The change signal of the queue leads through rebuild() to checkTransfer(), which passes the
    // mark on to the rows and words the status text by it.
    m_queue->cancelTransferring();
    if (closeWindow)
        reject();
    else
        rebuild();
}

void SyncFolderCompareDlg::requestClose()
{
    // Only a running copy needs a question. A comparison still under way is simply stopped by
    // done().
    if (copyActive())
        showWarning(true);
    else
        reject();
}
