/*
 * Runs one explorer panel: a strip of tabs above a stack of panes, with a grid of remote cards in
 * their place while no tab is open. m_tabs and m_frames run in parallel, so a tab and its frame
 * share an index, while the tab's key stays the same when indexes shift. New tabs go through
 * addTabWithRootItems, which builds the frame, selects the tab and so reports its folder to
 * SyncItemsInfo. Changes of the remote list arrive in followRemoteList, which refills the affected
 * frames. Coroutines find the local disks and refresh the remote list, and check after a wait that
 * the panel still lives.
 */
#include "view/explorer/explorer_panel_view.h"
#include "controller/drive_list.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/preferences.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"
#include "util/windows_drive.h"
#include "view/components/component_support.h"
#include "view/components/custom_tab_item.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/item_display.h"
#include "view/remote/progress_spinner.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {

// The preference key of a panel's stored tabs: "tabs_0" for panel 0. loadTabs and saveTabs must
// both use it, or a panel would read another place than it writes.
QString tabsKey(int panelIndex)
{
    return QStringLiteral("tabs_") + QString::number(panelIndex);
}

QPixmap remoteIcon(const RemoteItem& remote, int size)
{
    const QImage image = remote.getIconImage(size);
    return image.isNull() ? unknownRemoteIcon(size) : QPixmap::fromImage(image);
}

// A clickable box of the remote grid and the "Add your Storage" card.
class ClickableCard : public QWidget
{
public:
    ClickableCard(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the card when the pointer enters or leaves, so the underMouse() test in
        // paintEvent shows the current state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Acts on release, and only inside the card: a press that is dragged off before letting go
    // does nothing. An empty callback is allowed.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hover = underMouse();
        const bool dark = currentAppTheme().isDark();
        QColor fill =
            dark ? QColor(hover ? 0xFF616161 : 0xFF424242) : QColor(hover ? 0xFFE0E0E0 : 0xFFF5F5F5);
        p.setPen(QPen(QColor(0xFFBDBDBD), 1));
        p.setBrush(fill);
        // The half pixel inset puts the 1 pixel outline on pixel centres and keeps it within the
        // widget; on the bare rect half of it would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<void()> m_onClick;
};

// The card's picture: a cloud with a plus.
QPixmap addStoragePicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFBDBDBD));
    const qreal s = size;
    p.drawEllipse(QRectF(s * 0.15, s * 0.42, s * 0.35, s * 0.3));
    p.drawEllipse(QRectF(s * 0.3, s * 0.25, s * 0.42, s * 0.42));
    p.drawEllipse(QRectF(s * 0.52, s * 0.4, s * 0.33, s * 0.32));
    p.drawRect(QRectF(s * 0.3, s * 0.55, s * 0.42, s * 0.17));
    p.setPen(QPen(Qt::white, s * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.62));
    p.drawLine(QPointF(s * 0.39, s * 0.51), QPointF(s * 0.61, s * 0.51));
    return pixmap;
}

} // namespace

// The registry holds the interface, so the cast finds the widget behind it. An empty place, an
// index out of range or a panel of another class gives null.
ExplorerPanelView* explorerPanelAt(int index)
{
    return dynamic_cast<ExplorerPanelView*>(explorerPanelTabsAt(index));
}

ExplorerPanelView::ExplorerPanelView(bool isFirst, int tabBarViewIndex, QWidget* parent)
    : QWidget(parent), m_isFirst(isFirst), m_tabBarViewIndex(tabBarViewIndex)
{
    setObjectName(QStringLiteral("ExplorerPanelView%1").arg(tabBarViewIndex));
    // Registers the bare pointer; the destructor has to take it out again.
    setExplorerPanelTabsAt(tabBarViewIndex, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_stripArea = new QScrollArea(this);
    m_stripArea->setObjectName(QStringLiteral("tabStrip"));
    m_stripArea->setFixedHeight(kTabStripHeight);
    m_stripArea->setFrameShape(QFrame::NoFrame);
    m_stripArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the strip's size alone, so rebuildStrip has to set it by hand after
    // filling it.
    m_stripArea->setWidgetResizable(false);
    m_strip = new QWidget;
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(0);
    m_stripArea->setWidget(m_strip);
    layout->addWidget(m_stripArea);

    m_stack = new QStackedWidget(this);
    m_gridPage = new QWidget(m_stack);
    m_gridPage->setObjectName(QStringLiteral("remoteGrid"));
    new QVBoxLayout(m_gridPage);
    m_stack->addWidget(m_gridPage);
    layout->addWidget(m_stack, 1);

    // followRemoteList goes first and looks after open tabs. The grid is rebuilt here only while
    // it is the page shown; removeTabByIndex and resetTabs build it afresh when the last tab goes.
    connect(&fetchRemoteListProvider(), &FetchRemoteList::changed, this, [this] {
        followRemoteList();
        if (m_tabs.isEmpty())
            rebuildGrid();
    });
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this, [this] {
        rebuildStrip();
        rebuildGrid();
        // Tabs of vanished remotes show a translated sentence and are filled again. Live panes are
        // left alone, since refilling would build a new pane and lose the folder it shows.
        for (int i = 0; i < m_tabs.size() && i < m_frames.size(); ++i)
            if (m_frames[i] && m_goneTabs.contains(m_tabs[i].key))
                fillPaneFrame(m_frames[i], m_tabs[i], true);
    });
    // There are no tabs yet, so this only records the remotes' options, which gives the next
    // change something to compare with.
    if (fetchRemoteListProvider().remoteListState() == RemoteListState::success)
        followRemoteList();
    components::watchTheme(this, [this] { applyTheme(); });
    applyTheme();
    rebuildStrip();
    rebuildGrid();
    showSelected();

    // The first panel starts from the event loop, after construction has finished, because it has
    // to wait for the local disks. The others have no local tab to wait for and load their stored
    // tabs at once.
    if (m_isFirst)
        QTimer::singleShot(0, this, [this] { startFirstPanel(); });
    else
        loadTabs();
}

// Clears the place only while it still holds this panel: a successor may have registered under the
// same index before this one was destroyed.
ExplorerPanelView::~ExplorerPanelView()
{
    if (explorerPanelTabsAt(m_tabBarViewIndex) == this)
        setExplorerPanelTabsAt(m_tabBarViewIndex, nullptr);
}

// The local disk tab must be in before the stored ones so that it takes index 0. Every tab added
// selects itself, hence the selectTab(0) at the end, which would otherwise leave the last stored
// tab in front.
QCoro::Task<void> ExplorerPanelView::startFirstPanel()
{
    QPointer<ExplorerPanelView> self(this);
    co_await addLocalDiskTab();
    if (!self)
        co_return;
    loadTabs();
    selectTab(0);
}

// Tabs are 150 wide while they fit beside the 32 pixel add button, then share the room equally. In
// a panel of 632, four tabs need 600 + 32 and keep 150; five get (632 - 32) / 5 = 120. The result
// is never negative, even for a panel narrower than the button.
int ExplorerPanelView::tabWidth(int panelWidth, int tabCount)
{
    if (tabCount <= 0 || 150 * tabCount + 32 <= panelWidth)
        return 150;
    return std::max(0, (panelWidth - 32) / tabCount);
}

int ExplorerPanelView::gridColumns(int panelWidth)
{
    if (panelWidth < 500)
        return 2;
    if (panelWidth < 700)
        return 3;
    return 4;
}

// Null also for a tab whose remote is gone: its frame then holds a label and no ExplorerView.
// Callers have to test the result.
ExplorerView* ExplorerPanelView::paneAt(int index) const
{
    if (index < 0 || index >= m_frames.size() || !m_frames[index])
        return nullptr;
    return m_frames[index]->findChild<ExplorerView*>();
}

QString ExplorerPanelView::selectedRemote() const
{
    if (m_selectedTabIndex < 0 || m_selectedTabIndex >= m_tabs.size())
        return {};
    // first() needs no check, since addTabWithRootItems refuses a tab without roots.
    return m_tabs[m_selectedTabIndex].rootItems.first().currentRemoteName;
}

bool ExplorerPanelView::showsRemoteGrid() const
{
    return m_stack->currentWidget() == m_gridPage;
}

// An empty type is looked up in the remote list, and the provider then comes from there too,
// replacing the one passed in. A remote the list does not know gets a tab with both empty.
// loadTabs passes `save` as false, so the stored list is not rewritten while tabs are being
// restored from it.
void ExplorerPanelView::addTab(const QString& remoteName, const QString& remoteType, const QString& provider,
                               bool save)
{
    appLogDebug(QStringLiteral("addTab: ") + remoteName);
    QString type = remoteType;
    QString prov = provider;
    if (type.isEmpty()) {
        const std::optional<RemoteItem> known = fetchRemoteListProvider().getRemoteItem(remoteName);
        type = known ? known->type : QString();
        prov = known ? known->provider.value_or(QString()) : QString();
    }
    RemoteItem root(remoteName, type, false, std::nullopt, QString(),
                    prov.isEmpty() ? std::optional<QString>() : std::optional<QString>(prov));
    UsageDataCollector::instance().logEvent(
        QStringLiteral("open_remote_add_tab"),
        QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("provider"), prov}});
    addTabWithRootItems({root});
    if (save)
        saveTabs();
}

// A remote counts as gone only when the list was read successfully and lacks it. While the list is
// loading or failed, the pane is built as usual, and followRemoteList corrects it once the list
// arrives.
QWidget* ExplorerPanelView::makePaneFrame(const ExplorerTabViewContent& tab)
{
    auto* frame = new QWidget(m_stack);
    frame->setObjectName(QStringLiteral("paneFrame"));
    auto* layout = new QVBoxLayout(frame);
    // The margin leaves room for the 1 pixel border that applyTheme gives to #paneFrame.
    layout->setContentsMargins(1, 1, 1, 1);
    const FetchRemoteList& list = fetchRemoteListProvider();
    const bool gone = !tab.isLocal() && list.remoteListState() == RemoteListState::success &&
                      !list.getRemoteItem(tab.rootItems.first().currentRemoteName);
    fillPaneFrame(frame, tab, gone);
    return frame;
}

// Replaces what the frame holds, with a notice or with a new pane at the tab's roots, and keeps
// m_goneTabs in step. The frame itself stays, so its place in m_stack and m_frames is unaffected.
void ExplorerPanelView::fillPaneFrame(QWidget* frame, const ExplorerTabViewContent& tab, bool remoteGone)
{
    QLayout* layout = frame->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Taken out of the frame at once although deletion is deferred: paneAt searches the
            // frame's children and would otherwise still find the old pane.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (remoteGone) {
        // No listing of a remote the engine does not have: the tab says what became of it.
        m_goneTabs.insert(tab.key);
        auto* text = new QLabel(
            AppLocalizations::current().remoteNoLongerExists(tab.rootItems.first().currentRemoteName), frame);
        text->setObjectName(QStringLiteral("remoteGoneText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        return;
    }
    m_goneTabs.remove(tab.key);
    const ExplorerViewLayout explorerLayout = settingsControllerProvider().state().explorerViewLayout;
    // The callback carries the key, not the index: closing a tab further left shifts the index,
    // and the folder would then be noted on the wrong tab.
    const QString key = tab.key;
    auto* pane = new ExplorerView(
        explorerLayout, tab.rootItems, m_tabBarViewIndex, tab.tabIndex,
        [this, key](FileItemPtr folder) { handleSelectedItemChanged(key, std::move(folder)); }, frame);
    layout->addWidget(pane);
}

// Compares the new list with m_knownRemotes and refills only the frames whose remote vanished,
// came back or has other options. The initial state drops what was known, so the next list is
// taken as a fresh start; loading and error leave panes and memory as they are.
void ExplorerPanelView::followRemoteList()
{
    const FetchRemoteList& list = fetchRemoteListProvider();
    if (list.remoteListState() == RemoteListState::initial) {
        m_knownRemotes.clear();
        return;
    }
    if (list.remoteListState() != RemoteListState::success)
        return;
    // Maps each remote's name to its options; a remote without options counts as having an empty
    // object.
    QHash<QString, QJsonObject> now;
    for (const RemoteItem& remote : list.remoteItems())
        now.insert(remote.currentRemoteName, remote.options.value_or(QJsonObject()));
    for (int i = 0; i < m_tabs.size() && i < m_frames.size(); ++i) {
        const ExplorerTabViewContent& tab = m_tabs[i];
        if (tab.isLocal() || !m_frames[i])
            continue;
        const QString name = tab.rootItems.first().currentRemoteName;
        const bool gone = !now.contains(name);
        const bool wasGone = m_goneTabs.contains(tab.key);
        // A remote whose set-up changed is shown anew from its root: its former folders may
        // be another folder's now, or none.
        const bool changed =
            !gone && m_knownRemotes.contains(name) && m_knownRemotes.value(name) != now.value(name);
        if (gone != wasGone || changed)
            fillPaneFrame(m_frames[i], tab, gone);
    }
    // Stored last, because the loop above still needs the former options.
    m_knownRemotes = now;
}

// The one place where tabs come into being. An empty root list is refused, which lets the rest of
// the class call rootItems.first() without asking. Without a label the tab is named after its
// first root.
void ExplorerPanelView::addTabWithRootItems(QList<RemoteItem> rootItems, const QString& tabLabel)
{
    if (rootItems.isEmpty())
        return;
    for (RemoteItem& root : rootItems)
        root.displayName =
            root.isLocal ? localRootDisplayName(root.currentRemoteName) : root.currentRemoteName;
    ExplorerTabViewContent tab;
    tab.tabLabel = tabLabel.isEmpty() ? rootItems.first().currentRemoteName : tabLabel;
    tab.tabBarViewIndex = m_tabBarViewIndex;
    tab.tabIndex = static_cast<int>(m_tabs.size());
    tab.rootItems = std::move(rootItems);
    // The counter only goes up and resetTabs leaves it running, so a key is not used twice and a
    // late report from a removed pane cannot match a newer tab.
    tab.key = QString::number(m_nextKey++);
    // The tab enters the list before its pane is built, since handleSelectedItemChanged looks up a
    // reported folder there by key.
    m_tabs.append(tab);
    QWidget* frame = makePaneFrame(m_tabs.last());
    m_stack->addWidget(frame);
    m_frames.append(frame);
    // The new tab is the one shown: dialogs opened from here start on its folder at once.
    selectTab(static_cast<int>(m_tabs.size()) - 1);
    emit tabsChanged();
}

// An index out of range removes nothing, though the tabs are still saved. Otherwise tab and frame
// go together, the later tabs are renumbered, and strip, page and sync information follow the new
// selection.
void ExplorerPanelView::removeTabByIndex(int index)
{
    if (!m_tabs.isEmpty() && index >= 0 && index < m_tabs.size()) {
        m_tabs.removeAt(index);
        if (QWidget* frame = m_frames.takeAt(index)) {
            m_stack->removeWidget(frame);
            frame->deleteLater();
        }
        for (int i = index; i < m_tabs.size(); ++i) {
            m_tabs[i].tabIndex = i;
            if (ExplorerView* pane = paneAt(i))
                pane->setTabIndex(i);
        }
        // Closing a tab at or before the selected one moves the selection down by one. With tab 2
        // selected, closing 1 keeps the same tab, now at 1; closing 2 selects its left neighbour;
        // closing 3 changes nothing. With tab 0 selected and closed, the index stays 0 and the
        // next tab takes over.
        if (m_selectedTabIndex >= index)
            m_selectedTabIndex = std::max(0, m_selectedTabIndex - 1);
        rebuildStrip();
        if (m_tabs.isEmpty())
            rebuildGrid();
        showSelected();
        if (!m_tabs.isEmpty()) {
            const ExplorerTabViewContent& selected = m_tabs[m_selectedTabIndex];
            if (selected.selectedFolder)
                SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex,
                                                      selected.rootItems.first().currentRemoteName,
                                                      selected.selectedFolder->Path);
        } else {
            // With no tab left, empty strings clear the folder that was reported for this panel.
            SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex, QString(), QString());
        }
        emit tabsChanged();
    }
    saveTabs();
}

// Returns the remote and path now shown, or an empty map for an index out of range, which leaves
// the selection alone. The strip is rebuilt because its items get their selected look when they
// are made.
QVariantMap ExplorerPanelView::selectTab(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return {};
    m_selectedTabIndex = index;
    rebuildStrip();
    showSelected();
    const ExplorerTabViewContent& tab = m_tabs[index];
    const QString remote = tab.rootItems.first().currentRemoteName;
    // Until the pane has reported a folder, the root's own start path stands in for it.
    const QString path = tab.selectedFolder ? tab.selectedFolder->Path : tab.rootItems.first().path;
    SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex, remote, path);
    return QVariantMap{{QStringLiteral("currentRemoteName"), remote}, {QStringLiteral("path"), path}};
}

// Prefers the local tab that has `root` among its roots, falls back to the first local tab, and
// gives -1 when there is none.
int ExplorerPanelView::localTabIndex(const QString& root) const
{
    int any = -1;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs[i].isLocal())
            continue;
        for (const RemoteItem& item : m_tabs[i].rootItems)
            if (item.currentRemoteName == root)
                return i;
        if (any < 0)
            any = i;
    }
    return any;
}

// Takes its strings by value because the coroutine may be suspended while the caller's strings go
// away. A missing local tab is created first, and the index is looked up again afterwards, since
// tabs may have changed during the wait.
QCoro::Task<void> ExplorerPanelView::showLocalFolder(QString root, QString path)
{
    QPointer<ExplorerPanelView> self(this);
    int index = localTabIndex(root);
    if (index < 0) {
        co_await addLocalDiskTab();
        if (!self)
            co_return;
        index = localTabIndex(root);
        if (index < 0)
            co_return; // the engine's system has no local disk to show
    }
    selectTab(index);
    if (ExplorerView* pane = paneAt(index))
        pane->showFolder(root, path);
}

// Local paths go to the local disk tab; the task starts at once and is not awaited. For a remote,
// the first tab whose root has that name is reused and sent to `path`. If none is open, a new tab
// starts there, because `path` becomes its root's path, and the tabs are saved.
void ExplorerPanelView::selectJobTab(const QString& remoteName, const QString& path)
{
    if (isLocalFs(remoteName)) {
        showLocalFolder(remoteName, path);
        return;
    }
    for (int i = 0; i < m_tabs.size(); ++i) {
        appLogDebug(QStringLiteral("tab.label = ") + m_tabs[i].tabLabel);
        if (m_tabs[i].rootItems.first().currentRemoteName == remoteName) {
            selectTab(i);
            if (ExplorerView* pane = paneAt(i))
                pane->showFolder(remoteName, path);
            return;
        }
    }
    addTabWithRootItems({RemoteItem(remoteName, QStringLiteral("remote"), false, std::nullopt, path)});
    saveTabs();
}

// Closes all tabs and stores the empty list, so the former ones do not return at the next start.
// The first panel then looks up its local disks anew.
void ExplorerPanelView::resetTabs()
{
    m_tabs.clear();
    for (QPointer<QWidget>& frame : m_frames)
        if (frame) {
            m_stack->removeWidget(frame);
            frame->deleteLater();
        }
    m_frames.clear();
    m_goneTabs.clear();
    m_selectedTabIndex = 0;
    // Makes an addLocalDiskTab that is still waiting give up; without it, the tab of the former
    // state would appear beside the new one. It must be raised before the new call below, which
    // remembers the current number.
    ++m_resetGeneration;
    rebuildStrip();
    rebuildGrid();
    showSelected();
    saveTabs();
    // Dialogs opened from the explorer start on what the panel shows: nothing, for now.
    SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex, QString(), QString());
    emit tabsChanged();
    if (m_isFirst)
        addLocalDiskTab();
}

// Reverses storedText: "gdrive/drive/" gives the label "gdrive", the type "drive" and an empty
// provider. Missing parts read as empty, and addTab then looks up the type.
void ExplorerPanelView::loadTabs()
{
    const QVariant stored = Preferences::store().value(tabsKey(m_tabBarViewIndex));
    if (!stored.isValid())
        return;
    const QStringList texts = stored.toStringList();
    const QString localDisk = AppLocalizations::current().localDisk();
    for (const QString& text : texts) {
        const QStringList parts = text.split(QLatin1Char('/'));
        const QString label = parts.value(0);
        // Local disks have no stored tab of their own; addLocalDiskTab supplies them, so an entry
        // with their label would be a second one.
        if (label.isEmpty() || label == localDisk)
            continue;
        addTab(label, parts.value(1), parts.value(2), false);
    }
}

// Leaves out local tabs, whose roots depend on the system the engine runs on and are worked out
// anew.
void ExplorerPanelView::saveTabs()
{
    QStringList texts;
    for (const ExplorerTabViewContent& tab : std::as_const(m_tabs))
        if (!tab.isLocal())
            texts.append(tab.storedText());
    Preferences::store().setValue(tabsKey(m_tabBarViewIndex), texts);
}

// Works out the engine's system, turns its drives or its "/" into roots and opens one tab holding
// them all. It adds nothing on Android and iOS, on an unknown system, or when no drive was found.
QCoro::Task<void> ExplorerPanelView::addLocalDiskTab()
{
    QPointer<ExplorerPanelView> self(this);
    // Compared after each wait: a different number means resetTabs ran meanwhile and this search
    // is out of date.
    const quint64 generation = m_resetGeneration;
    const std::shared_ptr<ConnectionInfo> connection = connectionControllerProvider().selectedConnection();
    const bool internal = connection && connection->isInternal;
    QString os = connection ? connection->os() : QString();
    // The internal engine runs on this machine, so Qt can tell the system without a request. On
    // Linux productType() names the distribution, which is why "linux" is the fallback and not
    // compared.
    if (os.isEmpty() && internal)
        os = QSysInfo::productType() == QLatin1String("windows") ? QStringLiteral("windows")
             : QSysInfo::productType() == QLatin1String("macos") ? QStringLiteral("macos")
                                                                 : QStringLiteral("linux");
    if (connection && os.isEmpty()) {
        // The selection's version probe has not answered yet: ask the engine's system here.
        co_await API::getVersion(connection);
        if (!self || generation != m_resetGeneration)
            co_return;
        os = connection->os();
    }
    QList<RemoteItem> roots;
    SyncItemsInfo& info = SyncItemsInfo::instance();
    // Having no connection at all is logged and then handled like Windows.
    if (!connection || os == QLatin1String("windows")) {
        if (!connection)
            appLogError(QStringLiteral("No connection info. It means Velloram has no connection to rclone "
                                       "(internal or remote)."));
        QString homeDrive = QStringLiteral("C:/");
        QString homePath;
        const QString profile = qEnvironmentVariable("UserProfile");
        // The home folder comes from this machine's environment, so it counts for the internal
        // engine only. "C:\Users\me" gives the drive "C:" and, from the fourth character on with
        // slashes turned, the path "Users/me".
        if (internal && !profile.isEmpty()) {
            homeDrive = profile.left(1) + QLatin1Char(':');
            homePath = profile.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/'));
            appLogDebug(QStringLiteral("userHomeDrive: ") + homeDrive);
            appLogDebug(QStringLiteral("userHomePath: ") + homePath);
        }
        // The shared list is refilled with the drives found below, so drives of an earlier
        // connection do not linger.
        info.localPaths.clear();
        const QList<WindowsDrive> drives = co_await getDrives(internal);
        if (!self || generation != m_resetGeneration)
            co_return;
        for (const WindowsDrive& drive : drives) {
            const QString name = drive.driveLetter + QLatin1Char('/');
            RemoteItem root;
            root.currentRemoteName = name;
            root.type = QStringLiteral("local");
            root.isLocal = true;
            // Only the home drive opens in the home folder. With "C:" as home drive, "C:" starts
            // in "Users/me" and "D:" at its top; for a remote engine homePath is empty and every
            // drive starts at its top.
            root.path =
                drive.driveLetter.compare(homeDrive.left(2), Qt::CaseInsensitive) == 0 ? homePath : QString();
            root.refreshIcon();
            roots.append(root);
            info.localPaths.append(name);
        }
    } else if (os == QLatin1String("macos") || os == QLatin1String("linux")) {
        QString start;
        if (internal) {
            if (os == QLatin1String("macos")) {
                const QString user = qEnvironmentVariable("USER");
                if (!user.isEmpty())
                    start = QStringLiteral("Users/") + user;
            } else {
                // The root's paths carry no leading "/", so the home folder is written without it.
                start = qEnvironmentVariable("HOME");
                while (start.startsWith(QLatin1Char('/')))
                    start.remove(0, 1);
            }
        }
        // Nothing clears the list on this branch, so the check keeps "/" from being entered twice.
        if (!info.localPaths.contains(QStringLiteral("/")))
            info.localPaths.append(QStringLiteral("/"));
        roots.append(RemoteItem(QStringLiteral("/"), QStringLiteral("local"), true, std::nullopt, start));
    } else if (os == QLatin1String("android") || os == QLatin1String("ios")) {
        co_return;
    } else {
        appLogError(QStringLiteral("Unsupported OS"));
        co_return;
    }
    if (roots.isEmpty())
        co_return; // no drive found: no tab without a root
    addTabWithRootItems(roots, AppLocalizations::current().localDisk());
}

// The flag stays set while the list is fetched, so further clicks on the button do not open a
// second menu.
QCoro::Task<void> ExplorerPanelView::openAddMenu()
{
    if (m_addMenuPending)
        co_return;
    // The entries are the engine's remotes as they are now: one may have been added or deleted
    // outside the program since the list was read.
    QPointer<ExplorerPanelView> self(this);
    m_addMenuPending = true;
    co_await fetchRemoteListProvider().fetchCurrent();
    if (!self)
        co_return;
    m_addMenuPending = false;
    showAddMenu();
}

// Opens the wizard directly and returns null when there is no remote to offer. Otherwise the menu
// pops up without blocking, is returned while still open and deletes itself on closing.
QMenu* ExplorerPanelView::showAddMenu()
{
    const QList<RemoteItem> remotes = fetchRemoteListProvider().remoteItems();
    const AppLocalizations& l10n = AppLocalizations::current();
    if (remotes.isEmpty()) {
        RemoteConfigDialog::show(scaffoldContext(), l10n.newRemote());
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("addRemoteMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme& theme = currentAppTheme();
    QColor surface = theme.colors.surface;
    // Forces an opaque background; name() below would drop the alpha anyway.
    surface.setAlpha(255);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; } QMenu::item { padding: 12px 16px; }"
                                       "QMenu::separator { height: 1px; background: %2; margin: 7px 0; }")
                            .arg(surface.name(), theme.dividerColor.name(QColor::HexArgb)));
    bool hasAlias = false;
    for (const RemoteItem& remote : remotes)
        hasAlias = hasAlias || remote.type == QLatin1String("alias");
    bool dividerPlaced = false;
    for (int i = 0; i < remotes.size(); ++i) {
        const RemoteItem& remote = remotes[i];
        // Puts one separator before the first entry that is not an alias, unless it heads the
        // menu. With two aliases followed by a drive remote, it falls between the second and the
        // third entry.
        if (hasAlias && !dividerPlaced && i > 0 && remote.type != QLatin1String("alias")) {
            menu->addSeparator();
            dividerPlaced = true;
        }
        QAction* action = menu->addAction(QIcon(remoteIcon(remote, 25)), remote.currentRemoteName);
        action->setData(remote.currentRemoteName);
    }
    menu->addSeparator();
    // The wizard's entry carries no remote name: a remote may be called "New Remote" too.
    QAction* newRemote = menu->addAction(l10n.newRemote());
    newRemote->setObjectName(QStringLiteral("newRemoteEntry"));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { handleMenuSelection(action->data()); });
    menu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height())));
    return menu;
}

// An invalid value is the mark of the wizard's entry, which was given no data; any other entry
// carries its remote's name.
void ExplorerPanelView::handleMenuSelection(const QVariant& remoteName)
{
    if (!remoteName.isValid()) {
        RemoteConfigDialog::show(scaffoldContext(), AppLocalizations::current().newRemote());
        return;
    }
    addTab(remoteName.toString());
}

// Called by a pane with the key of its tab. A key that is no longer in the list is ignored. For
// the selected tab the folder must not be null, as its remote and path are read.
void ExplorerPanelView::handleSelectedItemChanged(const QString& tabKey, FileItemPtr folder)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        ExplorerTabViewContent& tab = m_tabs[i];
        if (tab.key != tabKey)
            continue;
        tab.selectedFolder = folder;
        // A hidden tab keeps its folder for when it is shown; the panel reports what it shows.
        if (i == m_selectedTabIndex)
            SyncItemsInfo::instance().setSyncInfo(
                m_tabBarViewIndex, deleteColonInString(folder->Remote.value_or(QString())), folder->Path);
        return;
    }
}

// Builds all tab items anew from m_tabs, as width, label and selection are fixed when an item is
// made. The old ones are deleted later, not here, because selectTab comes here from within the
// click handler of one of them.
void ExplorerPanelView::rebuildStrip()
{
    while (QLayoutItem* item = m_stripLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    const int width = tabWidth(this->width(), static_cast<int>(m_tabs.size()));
    for (int i = 0; i < m_tabs.size(); ++i) {
        ExplorerTabViewContent& tab = m_tabs[i];
        // Named again on each rebuild, which is how the label follows a change of language.
        if (tab.isLocal())
            tab.tabLabel = l10n.localDisk();
        CustomTabItem::Options options;
        options.label = tab.tabLabel;
        options.index = i;
        options.selectedIndex = m_selectedTabIndex;
        options.selected = i == m_selectedTabIndex;
        options.closable = !tab.isLocal();
        options.width = width;
        options.onTap = [this, i] { selectTab(i); };
        // Closing waits for the event loop, so the removal and its rebuild of the strip run after
        // the item's own click handling.
        options.onClose = [this, i] { QTimer::singleShot(0, this, [this, i] { removeTabByIndex(i); }); };
        const QImage icon = tab.rootItems.first().getIconImage(24);
        if (!icon.isNull())
            options.leadingImage = icon;
        // The Local Disk tab is named by the catalogue ("Lokaler Datenträger"): while the strip
        // has room it takes the width its name needs.
        if (tab.isLocal() && width >= 150)
            options.width = std::max(width, CustomTabItem::contentWidth(options));
        auto* item = new CustomTabItem(options, m_strip);
        item->setObjectName(QStringLiteral("explorerTab%1").arg(i));
        item->setToolTip(tab.tabLabel);
        item->setToolTipDuration(-1);
        m_stripLayout->addWidget(item);
    }
    m_addButton = new QToolButton(m_strip);
    m_addButton->setObjectName(QStringLiteral("addTabButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setFixedSize(32, kTabStripHeight);
    m_addButton->setAutoRaise(true);
    m_addButton->setToolTip(QStringLiteral("Add remote"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    connect(m_addButton, &QToolButton::clicked, this, [this] { openAddMenu(); });
    m_stripLayout->addWidget(m_addButton);
    m_stripLayout->addStretch(1);
    m_strip->adjustSize();
    // At least as wide as the visible area, and wider when the tabs need it, so that no tab is
    // squeezed.
    m_strip->resize(std::max(m_strip->sizeHint().width(), m_stripArea->viewport()->width()), kTabStripHeight);
}

// Shows one of four things, according to the state of the list: a spinner, an error, the card that
// opens the wizard, or the remotes as cards. Old widgets are deleted later, since a rebuild can
// start from one of their callbacks.
void ExplorerPanelView::rebuildGrid()
{
    QLayout* layout = m_gridPage->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    FetchRemoteList& list = fetchRemoteListProvider();
    const RemoteListState state = list.remoteListState();
    auto* box = static_cast<QVBoxLayout*>(layout);
    if (state == RemoteListState::initial || state == RemoteListState::loading) {
        box->addWidget(new ProgressSpinner(36, m_gridPage), 0, Qt::AlignCenter);
        return;
    }
    if (state == RemoteListState::error) {
        // Why, when the engine said so.
        QString reason;
        // A refused account takes precedence over the engine's own message; with neither, the
        // general text stands alone.
        if (list.refusedAccount())
            reason = QStringLiteral("\n") + l10n.engineRefusedAccount();
        else if (!list.refusal().isEmpty())
            reason = QStringLiteral("\n") + l10n.rcloneConfigUnreadable(list.refusal());
        auto* label = new QLabel(l10n.failedToLoadRemoteList() + reason, m_gridPage);
        label->setObjectName(QStringLiteral("remoteListError"));
        label->setStyleSheet(QStringLiteral("color: red;"));
        box->addWidget(label, 0, Qt::AlignCenter);
        return;
    }
    const QList<RemoteItem> remotes = list.remoteItems();
    if (remotes.isEmpty()) {
        QPointer<ExplorerPanelView> self(this);
        auto* card = new ClickableCard(
            [self] {
                RemoteConfigDialog::show(scaffoldContext(), AppLocalizations::current().newRemote(),
                                         std::nullopt, [self] {
                                             // The dialog can outlive the panel, so its callback
                                             // checks the guarded pointer first.
                                             if (self)
                                                 self->rebuildGrid();
                                         });
            },
            m_gridPage);
        card->setObjectName(QStringLiteral("addYourStorageCard"));
        card->setFixedSize(260, 240);
        auto* column = new QVBoxLayout(card);
        auto* picture = new QLabel(card);
        picture->setPixmap(addStoragePicture(160));
        picture->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(QStringLiteral("Add your Storage"), card);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #9E9E9E;"));
        column->addWidget(picture);
        column->addWidget(text);
        box->addWidget(card, 0, Qt::AlignCenter);
        return;
    }
    // The cards scroll: however many there are, each lies whole in its cell.
    auto* scroll = new QScrollArea(m_gridPage);
    scroll->setObjectName(QStringLiteral("remoteCardsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* centred = new QVBoxLayout(content);
    centred->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget(content);
    area->setObjectName(QStringLiteral("remoteCards"));
    area->setMaximumWidth(800);
    // In the middle while they fit, from the top once they scroll.
    centred->addStretch(1);
    centred->addWidget(area, 0, Qt::AlignHCenter);
    centred->addStretch(1);
    scroll->setWidget(content);
    auto* grid = new QGridLayout(area);
    grid->setSpacing(12);
    const int columns = gridColumns(width());
    // The room beside the scroll bar.
    const int room = std::min(width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent), 800);
    // Divides the room among the columns after taking off a gap of 12 beside each and at both
    // ends, within 120 to 200. With a room of 800 and four columns, (800 - 60) / 4 = 185. The
    // lower limit wins in a very narrow panel.
    const int cell = std::min(200, std::max(120, (room - 12 * (columns + 1)) / columns));
    QPointer<ExplorerPanelView> self(this);
    for (int i = 0; i < remotes.size(); ++i) {
        auto* card = new RemotePanel(
            remotes[i],
            [self] {
                if (self)
                    QTimer::singleShot(0, self, [self] { self->rebuildGrid(); });
            },
            true, m_tabBarViewIndex, area,
            [self](int, const RemoteItem& remote) {
                if (self)
                    self->addTab(remote.currentRemoteName);
            });
        card->setObjectName(QStringLiteral("remoteCard"));
        card->setFixedSize(cell, cell);
        grid->addWidget(card, i / columns, i % columns);
    }
    box->addWidget(scroll, 1);
}

// Brings the stack in line with m_tabs and m_selectedTabIndex; code that changes either has to
// call it afterwards. A frame that has been destroyed leaves the present page in place.
void ExplorerPanelView::showSelected()
{
    if (m_tabs.isEmpty()) {
        m_stack->setCurrentWidget(m_gridPage);
        return;
    }
    const int index = std::clamp(m_selectedTabIndex, 0, static_cast<int>(m_frames.size()) - 1);
    if (m_frames[index])
        m_stack->setCurrentWidget(m_frames[index]);
}

void ExplorerPanelView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    // The rules select by object name, so they depend on the names set in makePaneFrame and
    // rebuildStrip.
    setStyleSheet(QStringLiteral("#paneFrame { border: 1px solid %1; }"
                                 "#addTabButton { font-size: 18px; border: none; }")
                      .arg(theme.dividerColor.name(QColor::HexArgb)));
    rebuildGrid();
}

void ExplorerPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Tab widths are worked out from the panel's width, so the strip is made anew on each resize.
    // The grid's columns and cells depend on it too, but a hidden grid can wait until the last tab
    // closes.
    rebuildStrip();
    if (m_tabs.isEmpty())
        rebuildGrid();
}
