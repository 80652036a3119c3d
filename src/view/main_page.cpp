/*
 * Assembles the main window's content as two stacked views, one for work without a connection and
 * one with title bar, ribbon, explorer panels, jobs pane and status bar. The constructor builds
 * both, subscribes to connection, language, theme and alert changes, and then starts the
 * connection test and the start-up loads. Connection changes run through onConnectionChanged(),
 * which compares them with the remembered connection, state and engine to decide between
 * resetting, reloading and leaving the panels alone. Changes of the panel count rebuild the panels
 * first and then tell the ribbon by signal. Coroutines check that the page still exists after each
 * wait before touching it.
 */
#include "view/main_page.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/mount_controller.h"
#include "controller/remote_controller.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "util/alert_provider.h"
#include "util/ansi_parser.h"
#include "util/dprint.h"
#include "util/global.h"
#include "util/usage_data_collector.h"
#include "util/when_all.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"
#include "view/components/log_viewer.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_view.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/key_handler.h"
#include "view/log_dlg.h"
#include "view/main_menu_bar.h"
#include "view/settings/settings_dialog.h"
#include "view/update_check.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// One of the start-up loads: a failure is logged and the others, and what follows them, go on.
QCoro::Task<void> startupLoad(QCoro::Task<void> load)
{
    try {
        // The task is a parameter and so lives in this coroutine's frame until the load has ended.
        // An exception from the load surfaces at this await, inside the try block.
        co_await std::move(load);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Start-up load failed: ") + QString::fromUtf8(e.what()));
    }
}

// Returns the slot by reference, so that the constructor can fill it and the destructor can clear
// it; it is null while no page exists.
MainPage*& pageSlot()
{
    static MainPage* page = nullptr;
    return page;
}

// A strip that moves the window when dragged and toggles maximised on a double click.
class DragArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The window handle is null until the native window has been created. The window system
        // carries out the move itself, so no mouse move handling is needed here.
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
        QWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (onDoubleClick)
            onDoubleClick();
        QWidget::mouseDoubleClickEvent(event);
    }
};

// A strip on the window's edge that resizes the window from there.
class ResizeEdge : public QWidget
{
public:
    ResizeEdge(Qt::Edges edges, Qt::CursorShape cursor, QSize size, QWidget* parent = nullptr)
        : QWidget(parent), m_edges(edges)
    {
        setCursor(cursor);
        // A zero leaves that dimension to the layout: the top edge with QSize(0, 2) is 2 pixels
        // high and as wide as the window.
        if (size.width() > 0)
            setFixedWidth(size.width());
        if (size.height() > 0)
            setFixedHeight(size.height());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class isn't called, so the press counts as handled and stops here. Passed on,
        // it would reach the drag strip around the corner pieces and start a move as well as the
        // resize.
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemResize(m_edges);
    }
    // On corner pieces a double click does nothing, yet it is still consumed, so the title bar
    // below doesn't maximise the window.
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        // The top and bottom edges stretch the window to the screen's full height.
        if ((m_edges == Qt::TopEdge || m_edges == Qt::BottomEdge) && window()->screen()) {
            const QRect area = window()->screen()->availableGeometry();
            // Only top and bottom are replaced, so the horizontal position and width stay. A
            // window 600 high at y 100 on a free area from 0 to 1039 ends up at y 0 with a height
            // of 1040.
            QRect g = window()->geometry();
            g.setTop(area.top());
            g.setBottom(area.bottom());
            window()->setGeometry(g);
        }
    }

private:
    Qt::Edges m_edges;
};

// The handle between the panels and the jobs pane.
class JobsPaneHandle : public QWidget
{
public:
    JobsPaneHandle(MainPage* page) : QWidget(page), m_page(page)
    {
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
        setObjectName(QStringLiteral("jobsPaneHandle"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_lastY = event->globalPosition().y(); }
    // Mouse tracking is off, so moves arrive while a button is held and m_lastY has been set by
    // the press. Each call passes on just the distance since the previous one.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Taken in screen coordinates, because the handle moves along with the pane it resizes and
        // a position relative to itself would shift under the pointer.
        const double y = event->globalPosition().y();
        m_page->dragJobsPaneHandle(y - m_lastY);
        m_lastY = y;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(currentAppTheme().colors.onSurface, 1.5));
        const int cx = width() / 2;
        const int cy = height() / 2;
        painter.drawLine(cx - 6, cy - 2, cx + 6, cy - 2);
        painter.drawLine(cx - 6, cy + 2, cx + 6, cy + 2);
    }

private:
    MainPage* m_page;
    double m_lastY = 0;
};

QToolButton* windowButton(const QString& glyph, const QString& objectName)
{
    // Made without a parent; the title bar's layout gives it one when the button is added.
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setFixedSize(40, 32);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MainPage* MainPage::instance()
{
    return pageSlot();
}

// The order matters: the remembered connection state comes first, then both views, then the signal
// handlers that use their widgets without checking them. The start-up work follows last, since
// part of it may run before the constructor returns.
MainPage::MainPage(QWidget* parent) : QWidget(parent)
{
    pageSlot() = this;
    setObjectName(QStringLiteral("MainPage"));
    setScaffoldContext(this);
    // These three values describe what the panels are about to be built for. onConnectionChanged()
    // measures the first later change against them.
    m_rememberedConnection = connectionControllerProvider().selectedConnection();
    m_shownState = connectionControllerProvider().selectedState();
    m_shownEngine = API::engineGeneration();

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    buildNoConnectionView();
    buildMainView();
    // Both views exist from the start, so a connection selected later needs just a switch of the
    // stack.
    m_stack->setCurrentWidget(m_rememberedConnection ? m_mainView : m_noConnectionView);

    connect(&connectionControllerProvider(), &ConnectionController::changed, this,
            &MainPage::onConnectionChanged);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this, &MainPage::retranslate);
    components::watchTheme(this, [this] { applyTheme(); });
    // Works in two steps: look at the posted alert now, show it on the next turn of the event
    // loop. Called for each change and once directly below.
    const auto showPostedAlert = [this] {
        if (!globalAlertProvider().state().visible)
            return;
        // Shown after the current frame.
        QTimer::singleShot(0, this, [this] {
            // Read again, since two alerts posted in quick succession start two timers: the first
            // shows the latest text and clears it, and the second finds nothing visible and
            // returns.
            const AlertState alert = globalAlertProvider().state();
            if (!alert.visible)
                return;
            AnsiParser parser(Global::isDarkBrightness, QColor(Qt::black), QColor(Qt::transparent));
            parser.parse(alert.message);
            showRichTextDialog(this, parser.spans());
            globalAlertProvider().clearAlert();
        });
    };
    connect(&globalAlertProvider(), &NotifierBase::changed, this, showPostedAlert);
    // One posted while the program started, before there was a page to show it.
    showPostedAlert();
    // The watchers above report later changes only, so the first styling and the first texts are
    // set by hand.
    applyTheme();
    retranslate();

    // Every key event of the process, whichever control has the focus; Ctrl+W closes.
    new MainKeyHandler([this] { requestClose(); }, this);

    // The page's start: check the connection, load the panel count, start the timers.
    initializeControllers();
    // Runs after the constructor, when the page's creator has had the chance to connect to
    // viewCountChanged. Until then the panels follow the default count.
    QTimer::singleShot(0, this, [this] { loadViewCount(); });
    // 300 * 1000 milliseconds are five minutes, which keeps the check clear of the start.
    // Additional windows don't run it.
    if (Global::isMainWindow())
        QTimer::singleShot(300 * 1000, this, [this] { checkForMonthlyUpdate(); });
}

MainPage::~MainPage()
{
    // If a newer page has registered itself in the meantime, its entry is left alone.
    if (pageSlot() == this)
        pageSlot() = nullptr;
}

bool MainPage::showsNoConnectionView() const
{
    return m_stack->currentWidget() == m_noConnectionView;
}

void MainPage::buildNoConnectionView()
{
    m_noConnectionView = new QWidget(this);
    m_noConnectionView->setObjectName(QStringLiteral("noConnectionView"));
    auto* layout = new QVBoxLayout(m_noConnectionView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new LogViewer(m_noConnectionView), 1);
    auto* status = new QWidget(m_noConnectionView);
    status->setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(10, 2, 10, 2);
    m_noConnectionVersionLabel = new QLabel(QStringLiteral("Velloram ") + appVersion(), status);
    row->addWidget(m_noConnectionVersionLabel);
    row->addStretch(1);
    // Without a ribbon, the ways to a working engine: its settings (where it is, how it
    // starts) and the connections, where the program's own engine can be started again.
    m_noConnectionSettingsButton = new QPushButton(status);
    m_noConnectionSettingsButton->setObjectName(QStringLiteral("noConnectionSettingsButton"));
    m_noConnectionManagerButton = new QPushButton(status);
    m_noConnectionManagerButton->setObjectName(QStringLiteral("noConnectionManagerButton"));
    // The buttons have no text yet; retranslate() sets it at the end of construction and again on
    // a language change.
    for (QPushButton* b : {m_noConnectionSettingsButton, m_noConnectionManagerButton}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    connect(m_noConnectionSettingsButton, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("show_settings_dialog"));
        SettingsDialog::show(this);
    });
    connect(m_noConnectionManagerButton, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("show_connection_manager"));
        ConnectionManagerDialog::show(this);
    });
    layout->addWidget(status);
    m_stack->addWidget(m_noConnectionView);
}

// Stacks the parts from top to bottom. The panels alone have a stretch factor and so take the
// height that the fixed parts leave, which is how a change of the jobs pane's height resizes them.
void MainPage::buildMainView()
{
    m_mainView = new QWidget(this);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    auto* layout = new QVBoxLayout(m_mainView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildCustomTitleBar());
    layout->addWidget(buildCustomMenuBar());

    m_panelsRow = new QWidget(m_mainView);
    m_panelsLayout = new QHBoxLayout(m_panelsRow);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(0);
    layout->addWidget(m_panelsRow, 1);
    rebuildPanels();

    layout->addWidget(new JobsPaneHandle(this));
    // A job hands its two ends to this callback, which opens them as tabs in the left and right
    // panels.
    m_jobsPane = new JobsTabBarView(
        [this](const QString& source, const QString& destination, const QString& sourcePath,
               const QString& destinationPath) {
            updateViewCountAndAddTabs(source, destination, sourcePath, destinationPath);
        },
        m_mainView);
    m_jobsPane->setFixedHeight(m_jobsPaneHeight);
    layout->addWidget(m_jobsPane);
    layout->addWidget(buildStatusBar(true));
    m_stack->addWidget(m_mainView);
}

QWidget* MainPage::buildCustomTitleBar()
{
    auto* bar = new QWidget(m_mainView);
    bar->setObjectName(QStringLiteral("titleBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topEdge = new ResizeEdge(Qt::TopEdge, Qt::SizeVerCursor, QSize(0, 2), bar);
    topEdge->setObjectName(QStringLiteral("topResizeEdge"));
    column->addWidget(topEdge);

    auto* common = new DragArea(bar);
    common->setObjectName(QStringLiteral("commonTitleBar"));
    common->setFixedHeight(32);
    common->onDoubleClick = [this] { toggleMaximized(); };
    auto* row = new QHBoxLayout(common);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The corner pieces span the full 32 pixels of the bar's height, which makes them easier to
    // grab than the 2 pixel strip above.
    row->addWidget(new ResizeEdge(Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor, QSize(8, 32), common));
    auto* icon = new QLabel(common);
    icon->setPixmap(QPixmap(QStringLiteral(":/assets/images/app_icon_1024.png"))
                        .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(icon);
    m_titleLabel = new QLabel(QStringLiteral("Velloram"), common);
    m_titleLabel->setObjectName(QStringLiteral("windowTitle"));
    row->addWidget(m_titleLabel);
    // Additional windows have no such icon and leave m_homeIcon unset, which retranslate() checks
    // for.
    if (Global::isMainWindow()) {
        auto* home = new QLabel(common);
        home->setObjectName(QStringLiteral("mainWindowIcon"));
        home->setPixmap(QPixmap(QStringLiteral(":/assets/images/home.png"))
                            .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_homeIcon = home;
        row->addWidget(home);
    }
    row->addStretch(1);
    auto* minimize = windowButton(QStringLiteral("—"), QStringLiteral("minimizeButton"));
    auto* maximize = windowButton(QStringLiteral("☐"), QStringLiteral("maximizeButton"));
    auto* close = windowButton(QStringLiteral("✕"), QStringLiteral("closeButton"));
    connect(minimize, &QToolButton::clicked, this, &MainPage::minimizeWindow);
    connect(maximize, &QToolButton::clicked, this, &MainPage::toggleMaximized);
    connect(close, &QToolButton::clicked, this, &MainPage::requestClose);
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
    row->addWidget(new ResizeEdge(Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor, QSize(8, 32), common));
    column->addWidget(common);
    m_titleBar = bar;
    return bar;
}

QWidget* MainPage::buildCustomMenuBar()
{
    m_menuBar = new MainMenuBar(
        m_viewCount, [this] { toggleViewCount(); }, [this] { updateExplorerLayout(); }, m_mainView);
    // The ribbon keeps its own copy of the count for its icon, so each change of m_viewCount has
    // to be announced with this signal.
    connect(this, &MainPage::viewCountChanged, m_menuBar, &MainMenuBar::setViewCount);
    // A drag starting on the ribbon's free space moves the window.
    auto* host = new DragArea(m_mainView);
    host->setObjectName(QStringLiteral("menuBarHost"));
    host->onDoubleClick = [this] { toggleMaximized(); };
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_menuBar);
    return host;
}

// Holds the resize corners at the bottom of the window and the version text. Without the
// connection part m_connectionLabel stays unset, and updateStatusBar() then does nothing.
QWidget* MainPage::buildStatusBar(bool withConnection)
{
    auto* status = new QWidget(m_mainView);
    status->setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor, QSize(10, 10), status),
                   0, Qt::AlignBottom);
    m_versionLabel = new QLabel(QStringLiteral("Velloram ") + appVersion(), status);
    row->addWidget(m_versionLabel);
    row->addStretch(1);
    if (withConnection) {
        m_connectionLabel = new QLabel(status);
        m_connectionLabel->setObjectName(QStringLiteral("connectionInfo"));
        row->addWidget(m_connectionLabel);
    }
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, QSize(10, 10), status),
                   0, Qt::AlignBottom);
    return status;
}

// Going from two panels to one keeps panel 0 and schedules the divider and panel 1 for deletion.
// Going back reuses panel 0 and adds a new divider and a new panel 1. m_viewCount must be set
// before the call, because it decides both what is kept and what is made.
void MainPage::rebuildPanels()
{
    // Panels that stay shown keep their tabs; a panel that goes is built again from its stored
    // tabs when it comes back.
    QList<ExplorerPanelView*> kept;
    // Taking an item out leaves its widget alive in m_panelsRow, so kept panels can simply be
    // added again below. Spacings have no widget, and dividers fail the cast and are thrown away.
    while (QLayoutItem* item = m_panelsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            auto* panel = qobject_cast<ExplorerPanelView*>(w);
            // Indices start at 0, so with a count of 1 only panel 0 passes.
            if (panel && panel->panelIndex() < m_viewCount)
                kept.append(panel);
            else
                w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_viewCount; ++i) {
        if (i > 0) {
            auto* divider = new QWidget(m_panelsRow);
            divider->setObjectName(QStringLiteral("panelDivider"));
            divider->setFixedWidth(1);
            m_panelsLayout->addSpacing(2);
            m_panelsLayout->addWidget(divider);
            m_panelsLayout->addSpacing(2);
        }
        ExplorerPanelView* panel = nullptr;
        for (ExplorerPanelView* candidate : std::as_const(kept))
            if (candidate->panelIndex() == i)
                panel = candidate;
        // The equal stretch factor of 1 divides the width evenly between the panels.
        m_panelsLayout->addWidget(panel ? panel : new ExplorerPanelView(i == 0, i, m_panelsRow), 1);
    }
    applyTheme();
}

// Gives one of three texts: nothing without a selection, the failure with the address, or the
// rclone version with address and system. The dialog about a missing connection reuses it, so both
// places name the same cause.
QString MainPage::statusConnectionText() const
{
    const ConnectionController& store = connectionControllerProvider();
    auto connection = store.selectedConnection();
    if (!connection)
        return {};
    const QString failure = connectionFailureText(store.selectedState());
    if (!failure.isEmpty())
        return failure + QStringLiteral(" (") + connection->remoteAddress + QStringLiteral(")");
    return AppLocalizations::current().connectedTo() + QStringLiteral(" rclone ") +
           connection->rcloneVersion + QStringLiteral(" (") + connection->remoteAddress +
           QStringLiteral(", ") + connection->os() + QStringLiteral(")");
}

void MainPage::updateStatusBar()
{
    if (m_connectionLabel)
        m_connectionLabel->setText(statusConnectionText());
}

// Handles three cases: a connection remains selected, the selection went away, or a first one
// arrived. The comparisons use the values remembered from earlier calls, which is why those are
// renewed only at the end. For example, a restarted internal engine keeps its identity but has a
// new generation, so its tabs stay and their listings are loaded again.
void MainPage::onConnectionChanged()
{
    auto selected = connectionControllerProvider().selectedConnection();
    if (selected && m_rememberedConnection) {
        // Tabs follow the connection's identity, not the fields a probe refreshes.
        // The program's own engine stays the same connection when it restarts on another port.
        const bool sameIdentity =
            selected->isInternal == m_rememberedConnection->isInternal &&
            (selected->isInternal || (selected->displayName == m_rememberedConnection->displayName &&
                                      selected->remoteAddress == m_rememberedConnection->remoteAddress));
        m_rememberedConnection = selected;
        // The same connection answers again after a failure, or another engine process (a
        // restart) serves it: what the panels show is listed again, errors included.
        const ConnectionState state = connectionControllerProvider().selectedState();
        // Checking appears here only if the page started in that state, as it isn't recorded
        // later. It is no failure, so the first successful test after the start doesn't cause a
        // reload.
        const bool failedBefore =
            m_shownState != ConnectionState::checking && m_shownState != ConnectionState::connected;
        // Requires that the engine seen before was answering; a recovery after a failure is
        // covered by the line above.
        const bool newEngine =
            m_shownState == ConnectionState::connected && m_shownEngine != API::engineGeneration();
        const bool answersAgain = state == ConnectionState::connected && (failedBefore || newEngine);
        // The reset takes precedence over the reload: tabs of another connection are replaced, so
        // listing their old contents again would be pointless.
        if (!sameIdentity)
            for (auto* panel : m_panelsRow->findChildren<ExplorerPanelView*>())
                panel->resetTabs();
        else if (answersAgain)
            for (auto* view : m_panelsRow->findChildren<ExplorerView*>())
                view->reloadShown();
    } else if (!selected && m_rememberedConnection) {
        // The selected connection went (deleted): nothing of its engine stays on show.
        m_rememberedConnection = nullptr;
        // The tabs are reset but the main view stays up; the stack doesn't return to the view
        // without a connection.
        for (auto* panel : m_panelsRow->findChildren<ExplorerPanelView*>())
            panel->resetTabs();
    } else if (selected && !m_rememberedConnection) {
        // A page that started without a connection switches to the normal view once one is selected.
        m_rememberedConnection = selected;
        // The panels were built along with the page, so nothing has to be created before the
        // switch.
        m_stack->setCurrentWidget(m_mainView);
    }
    // A selection still being checked tells nothing yet of what the panels show.
    if (connectionControllerProvider().selectedState() != ConnectionState::checking) {
        // Take the sequence failed, checking, connected. Because the middle state isn't recorded,
        // the failure is still known when the connection answers, and the panels are reloaded.
        m_shownState = connectionControllerProvider().selectedState();
        m_shownEngine = API::engineGeneration();
    }
    updateStatusBar();
}

// Renews the texts the page sets itself. The ribbon listens to the language signal on its own.
void MainPage::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    if (m_homeIcon)
        m_homeIcon->setToolTip(l10n.mainWindow());
    m_noConnectionSettingsButton->setText(l10n.generalSettings());
    m_noConnectionManagerButton->setText(l10n.connectionManager());
    updateStatusBar();
}

void MainPage::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const QString primary = theme.colors.primary.name(QColor::HexArgb);
    const QString surface = theme.colors.surface.name(QColor::HexArgb);
    const QString onSurface = theme.colors.onSurface.name(QColor::HexArgb);
    const QString background = theme.colors.background.name(QColor::HexArgb);
    // One style sheet on the page reaches its children by object name, so dividers and panels made
    // later are covered too. The close rule is limited to the tool button in the title bar,
    // because the connection dialog has a button of the same name.
    setStyleSheet(
        QStringLiteral("#titleBar, #commonTitleBar, #topResizeEdge { background: %1; }"
                       "#windowTitle { color: white; font-weight: 600; }"
                       "#commonTitleBar QToolButton { color: white; border: none; background: transparent; }"
                       "#commonTitleBar QToolButton:hover { background: rgba(255,255,255,40); }"
                       "#commonTitleBar QToolButton#closeButton:hover { background: #e81123; }"
                       "#statusBar { background: %2; }"
                       "#statusBar QLabel { color: %3; padding: 2px 6px; }"
                       "#statusBar QPushButton { color: %3; padding: 2px 8px; }"
                       "#panelDivider { background: %2; }"
                       "#mainView { background: %4; }")
            .arg(primary, surface, onSurface, background));
}

void MainPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keep the jobs pane within the window.
    const int maxHeight = std::max(100, height() - 200);
    // With a page height of 700 the limit is 500, so a pane of 550 shrinks to 500. It doesn't grow
    // back by itself when the window gets larger.
    if (m_jobsPaneHeight > maxHeight) {
        m_jobsPaneHeight = maxHeight;
        m_jobsPane->setFixedHeight(m_jobsPaneHeight);
    }
}

// A positive delta means the handle went down, which makes the pane below it smaller.
void MainPage::dragJobsPaneHandle(double delta)
{
    const double windowHeight = window()->height();
    // The two checks stop a drag near its limits but let it go in the other direction, so the pane
    // can't get stuck at either end.
    if (m_jobsPaneHeight <= 110 && delta > 0)
        return;
    if (m_jobsPaneHeight >= windowHeight - 400 && delta < 0)
        return;
    // In a window 900 high, a pane of 300 dragged by -50 becomes 350, and one step can't take it
    // beyond 700. The inner maximum matters for small windows: at a height of 250 the upper bound
    // would be 50, below the lower one, and std::clamp requires ordered bounds.
    const double next = std::clamp(m_jobsPaneHeight - delta, 100.0, std::max(100.0, windowHeight - 200));
    m_jobsPaneHeight = static_cast<int>(next);
    m_jobsPane->setFixedHeight(m_jobsPaneHeight);
}

void MainPage::toggleViewCount()
{
    // Alternates between the two counts: 1 becomes 2, and 2 + 1 exceeds 2 and becomes 1.
    m_viewCount = m_viewCount + 1 > 2 ? 1 : m_viewCount + 1;
    rebuildPanels();
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_toggle_view_count"),
        QJsonObject{{QStringLiteral("viewCount"), QString::number(m_viewCount)}});
    SyncItemsInfo::instance().viewCount = m_viewCount;
    saveViewCount(m_viewCount);
    // Sent after the panels have been rebuilt, so receivers find them matching the new count. The
    // ribbon replaces its buttons in response, among them the one whose click may have led here.
    emit viewCountChanged(m_viewCount);
}

void MainPage::saveViewCount(int count)
{
    storeViewCount(count);
}

// Replaces the default count used during construction. An equal count leaves the panels untouched,
// and nothing is written back to the store.
void MainPage::loadViewCount()
{
    const int count = storedViewCount();
    if (count != m_viewCount) {
        m_viewCount = count;
        rebuildPanels();
        emit viewCountChanged(m_viewCount);
    }
}

void MainPage::updateExplorerLayout()
{
    SettingsController* settings = &settingsControllerProvider();
    const ExplorerViewLayout current = settings->state().explorerViewLayout;
    // Records the layout that is being left, because it was read before the change.
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_update_explorer_layout"),
        QJsonObject{{QStringLiteral("layout"), current == ExplorerViewLayout::vertical
                                                   ? QStringLiteral("ExplorerViewLayout.vertical")
                                                   : QStringLiteral("ExplorerViewLayout.horizontal")}});
    // Changing the setting is all that happens here; the ribbon hears of it from the settings
    // controller and redraws its layout button.
    settings->updateExplorerViewLayout(current == ExplorerViewLayout::vertical
                                           ? ExplorerViewLayout::horizontal
                                           : ExplorerViewLayout::vertical);
}

void MainPage::updateViewCountAndAddTabs(const QString& sourceRemote, const QString& destinationRemote,
                                         const QString& sourcePath, const QString& destinationPath)
{
    // A job needs both panels. This enlargement isn't saved, unlike the one in toggleViewCount(),
    // so the next start returns to the stored count.
    if (m_viewCount == 1) {
        m_viewCount = 2;
        rebuildPanels();
        emit viewCountChanged(m_viewCount);
    }
    // Looked up after the rebuild, so that a panel created just now is among them.
    const auto panels = m_panelsRow->findChildren<ExplorerPanelView*>();
    for (auto* panel : panels) {
        // An empty remote name means that this end has nothing to open, and the panel keeps its
        // current tab.
        if (panel->panelIndex() == 0 && !sourceRemote.isEmpty())
            panel->selectJobTab(sourceRemote, sourcePath);
        if (panel->panelIndex() == 1 && !destinationRemote.isEmpty())
            panel->selectJobTab(destinationRemote, destinationPath);
    }
}

void MainPage::minimizeWindow()
{
    window()->showMinimized();
}

void MainPage::toggleMaximized()
{
    if (window()->isMaximized())
        window()->showNormal();
    else
        window()->showMaximized();
}

// The close button and Ctrl+W both end here. The page doesn't close the window itself but leaves
// that to the receiver of the signal.
void MainPage::requestClose()
{
    emit closeRequested();
}

QCoro::Task<bool> MainPage::testSelectedConnection()
{
    // The page can be destroyed while the test is under way. The guard is a local of the coroutine
    // and so can still be asked afterwards, when this may no longer be valid.
    QPointer<MainPage> self(this);
    const bool reachable = co_await connectionControllerProvider().testSelectedConnection();
    if (self)
        updateStatusBar();
    co_return reachable;
}

// Tests the selected connection, then runs the three start-up loads if it answers or opens the
// dialog if it doesn't. Without a selection the test is skipped, so the method runs through
// without waiting, still inside the constructor.
QCoro::Task<void> MainPage::initializeControllers()
{
    QPointer<MainPage> self(this);
    const bool hasConnection = static_cast<bool>(connectionControllerProvider().selectedConnection());
    const bool reachable = hasConnection && co_await testSelectedConnection();
    if (!self)
        co_return;
    if (reachable) {
        // QCoro tasks start when they are called, so the three loads run side by side and
        // whenAll() merely waits for the last one. Each is wrapped by startupLoad(), so one
        // failure doesn't end the wait for the others.
        std::vector<QCoro::Task<void>> loads;
        loads.push_back(startupLoad(fetchRemoteListProvider().init()));
        loads.push_back(startupLoad(RemoteController::instance().init()));
        loads.push_back(startupLoad(MountController::instance().init()));
        co_await whenAll(std::move(loads));
        // The page may have gone during the loads, so the guard is asked once more. Additional
        // windows don't start these events.
        if (self && Global::isMainWindow())
            UsageDataCollector::instance().startStartupEvents();
        co_return;
    }
    // Postponed to the event loop, because this point can be reached from within the constructor,
    // before the page is on screen to carry a dialog.
    if (self)
        QTimer::singleShot(0, this, [this] { showNoConnectionDialog(); });
}

CustomDialog* MainPage::showNoConnectionDialog()
{
    // Asked for again while a dialog is still recorded, it returns that one and doesn't stack a
    // second on top.
    if (m_noConnectionShown && m_noConnectionDialog)
        return m_noConnectionDialog;
    m_noConnectionShown = true;
    UsageDataCollector::instance().logEvent(QStringLiteral("show_no_connection_dialog"));
    const AppLocalizations& l10n = AppLocalizations::current();
    // Why the selected connection cannot be used, as the status bar says it.
    QString text = l10n.noValidConnection();
    // The cause is added only if the state has a failure text. With no connection selected the
    // general sentence stands alone.
    if (!connectionFailureText(connectionControllerProvider().selectedState()).isEmpty())
        text += QStringLiteral("\n\n") + statusConnectionText();
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("noConnectionMessage"));
    // The address is part of the text; as plain text, characters such as angle brackets in it
    // appear literally.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMaximumWidth(520);
    auto* manager = new QPushButton(l10n.connectionManager());
    manager->setObjectName(QStringLiteral("connectionManagerButton"));
    auto* log = new QPushButton(l10n.applicationLog());
    log->setObjectName(QStringLiteral("applicationLogButton"));
    auto* close = new QPushButton(l10n.close());
    close->setObjectName(QStringLiteral("closeButton"));
    ModalBarrierDialog::markDefaultButton(manager);
    for (QPushButton* b : {manager, log, close}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    auto* title = CustomDialogFrame::makeTitleLabel(l10n.noConnection());
    QFont titleFont = title->font();
    titleFont.setPointSize(18);
    title->setFont(titleFont);
    auto* dialog = new CustomDialog(title, message, {manager, log, close},
                                    CustomDialogFrame::kDefaultContentSpacing, this);
    dialog->setObjectName(QStringLiteral("noConnectionDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is closed before the manager opens, and the manager gets the page as its context,
    // since the dialog deletes itself after closing.
    connect(manager, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        UsageDataCollector::instance().logEvent(QStringLiteral("click_connection_manager"));
        ConnectionManagerDialog::show(this);
    });
    // This dialog stays open beneath the log, so the user returns to its choices after reading.
    connect(log, &QPushButton::clicked, dialog, [dialog] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_application_log"));
        openLogView(dialog);
    });
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    m_noConnectionDialog = dialog;
    return dialog;
}

// Checks for updates at most once in 30 days, going by the stored time of the last check. A
// missing or unreadable date leaves the variable invalid, and the check then runs as if there had
// been none.
QCoro::Task<void> MainPage::checkForMonthlyUpdate()
{
    QDateTime last;
    if (const std::optional<QString> stored = storedLastUpdateCheck()) {
        const QString& text = *stored;
        last = QDateTime::fromString(text, Qt::ISODate);
        if (!last.isValid()) {
            appLogError(QStringLiteral("Failed to parse last update check date: ") +
                        QStringLiteral("FormatException: Invalid date format ") + text);
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Whole days are counted, since the division drops the remainder: after 29 days and 23 hours
    // the result is 29 and the check is skipped, and from 30 full days on it runs.
    if (last.isValid() && last.secsTo(now) / 86400 < 30)
        co_return;
    co_await checkForUpdatesInForeground(this);
    // Written after the check has returned, but with the time from before it. If the check throws,
    // the old date stays and a later start tries again.
    storeLastUpdateCheck(now);
}
