/*
 * Builds one explorer tab, with a path row on top and a folder tree and file list that share the
 * rest of the pane through a draggable split. The tab's state centres on m_selectedFolder: a
 * choice in the tree or in the list goes through its own handler, which stores the folder and
 * passes it to the tree, the list, the path row and the owner's callback. When the job status
 * provider changes, onFinishedJobs matches each record's folder text against the tab's roots, then
 * reloads the list or moves it to a folder that still exists. Renames are announced through
 * beginRename before their job ends, so that a shown folder inside a renamed one can be followed
 * to its new path. The folder checks are coroutines that can outlive the pane or the user's
 * choice, so they test both again after waiting.
 */
#include "view/explorer/explorer_view.h"

#include "controller/fetch_child_file_items.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_operations.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/mount_and_sync/mount_dialog.h"
#include "view/remote/remote_config_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

// Accepts exactly three characters such as "D:/"; "D:" and "D:/x" both fail. The size test comes
// first so that the at() calls stay in range.
bool isDriveRoot(QStringView text)
{
    return text.size() == 3 && text.at(0).isLetter() && text.at(1) == QLatin1Char(':') &&
           text.at(2) == QLatin1Char('/');
}

// The strip between the tree and the list; dragging it moves the split.
class SplitterHandle : public QWidget
{
public:
    SplitterHandle(ExplorerView* pane) : QWidget(pane), m_pane(pane)
    {
        setObjectName(QStringLiteral("paneSplitter"));
    }

protected:
    // Global coordinates are used because the handle itself moves during the drag, which would
    // shift positions measured relative to it.
    void mousePressEvent(QMouseEvent* event) override { m_last = event->globalPosition(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPointF now = event->globalPosition();
        const bool stacked = m_pane->explorerViewLayout() == ExplorerViewLayout::vertical;
        m_pane->dragSplitter(stacked ? now.y() - m_last.y() : now.x() - m_last.x());
        // Moving the reference point makes each delta one step since the last event, which is what
        // dragSplitter adds to the fractions.
        m_last = now;
    }
    // The cursor is chosen on each entry, since the layout can change while the handle exists.
    void enterEvent(QEnterEvent*) override
    {
        setCursor(m_pane->explorerViewLayout() == ExplorerViewLayout::vertical ? Qt::SizeVerCursor
                                                                               : Qt::SizeHorCursor);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(currentAppTheme().colors.onSurface, 140), 1.5));
        const QPointF c = QRectF(rect()).center();
        if (m_pane->explorerViewLayout() == ExplorerViewLayout::vertical) {
            p.drawLine(QPointF(c.x() - 6, c.y() - 2), QPointF(c.x() + 6, c.y() - 2));
            p.drawLine(QPointF(c.x() - 6, c.y() + 2), QPointF(c.x() + 6, c.y() + 2));
        } else {
            p.drawLine(QPointF(c.x() - 2, c.y() - 6), QPointF(c.x() - 2, c.y() + 6));
            p.drawLine(QPointF(c.x() + 2, c.y() - 6), QPointF(c.x() + 2, c.y() + 6));
        }
    }

private:
    ExplorerView* m_pane;
    QPointF m_last;
};

// The object name is more than a label: applyTheme's style sheet selects "#aliasStarButton" by it.
QToolButton* rowButton(const QString& glyph, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Splits at the first colon: "remote:a/b" gives "remote" and "a/b". For "D:/:folder" the first
// colon is at 1, but the drive root in front and the colon at 3 move the split to 3, giving "D:/"
// and "folder".
RefreshTarget parseRefreshFolder(const QString& text)
{
    RefreshTarget target;
    qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A drive root holds a colon of its own: "D:/:folder".
    if (colon == 1 && text.size() >= 4 && isDriveRoot(QStringView(text).left(3)) &&
        text.at(3) == QLatin1Char(':'))
        colon = 3;
    // Text without a colon is taken as a bare remote, and the empty path then means its root.
    if (colon < 0) {
        target.remote = text;
        return target;
    }
    target.remote = text.left(colon);
    target.path = text.mid(colon + 1);
    if (target.path.startsWith(QLatin1Char('/')))
        target.path.remove(0, 1);
    // A local folder named from the root "/" of a Windows machine ("/:D:/x") belongs to its drive.
    if (target.remote == QLatin1String("/") && target.path.size() >= 3 &&
        isDriveRoot(QStringView(target.path).left(3))) {
        // For "/:D:/x" the split above gives "/" and "D:/x", which becomes "D:/" and "x" here. The
        // remote has to be read before the path is cut.
        target.remote = target.path.left(3);
        target.path = target.path.mid(3);
    }
    return target;
}

QString localRootDisplayName(const QString& rootName)
{
    return AppLocalizations::current().localDisk() + QStringLiteral(" (") + rootName + QStringLiteral(")");
}

// Path is not set here. The name of a local root is the root itself, such as "/" or "D:/", while
// other remotes get "/" as their name.
FileItemPtr rootFolderOf(const RemoteItem& root)
{
    auto item = std::make_shared<FileItem>();
    item->ID = QString();
    item->MimeType = QString();
    item->ModTime = TimeText(QString());
    item->IsDir = true;
    item->Size = -1;
    item->Name = root.isLocal ? root.currentRemoteName : QStringLiteral("/");
    item->Remote = root.currentRemoteName;
    item->DisplayName = root.displayName;
    return item;
}

namespace {

// A folder item with the listing's defaults for a remote (or local root) and a path.
FileItemPtr folderItem(const std::optional<QString>& remote, const QString& path)
{
    auto item = std::make_shared<FileItem>();
    item->ID = QString();
    item->MimeType = QString();
    item->ModTime = TimeText(QString());
    item->IsDir = true;
    item->Size = -1;
    item->Path = path;
    item->Name = path.section(QLatin1Char('/'), -1);
    item->Remote = remote;
    return item;
}

} // namespace

FileItemPtr startFolderOf(const RemoteItem& root)
{
    return folderItem(root.currentRemoteName, root.path);
}

// Disallowed characters are dropped, not replaced: folder "My Docs" on remote "box" gives
// "box_MyDocs", and plain "MyDocs" on a local tab. The result can be empty, as for a local folder
// named "/".
QString proposedAliasName(const FileItem& folder, bool localTab)
{
    QString name =
        localTab ? folder.Name : folder.Remote.value_or(QString()) + QLatin1Char('_') + folder.Name;
    static const QRegularExpression notAllowed(QStringLiteral("[^a-zA-Z0-9_.\\-]"));
    return name.remove(notAllowed);
}

// The order matters: the root folders and the selected folder come first because the tree and the
// list are built from them, and the theme, texts and path row are filled in once the widgets
// exist. At least one root is required, since later code reads m_rootItems.first() unchecked.
ExplorerView::ExplorerView(ExplorerViewLayout layout, QList<RemoteItem> rootItems, int tabBarViewIndex,
                           int tabIndex, FolderCallback onSelectedFolderChanged, QWidget* parent)
    : QWidget(parent), m_rootItems(std::move(rootItems)), m_tabBarViewIndex(tabBarViewIndex),
      m_tabIndex(tabIndex), m_onSelectedFolderChanged(std::move(onSelectedFolderChanged)), m_layout(layout)
{
    setObjectName(QStringLiteral("explorerView"));
    Q_ASSERT(!m_rootItems.isEmpty());
    const RemoteItem& first = m_rootItems.first();
    for (const RemoteItem& root : std::as_const(m_rootItems)) {
        // The first root always matches itself, so the selected folder comes from it. With an
        // empty start path the selection is the root item itself; otherwise it is a separate item
        // for that path.
        m_rootFolders.append(rootFolderOf(root));
        if (root.currentRemoteName == first.currentRemoteName && !m_selectedFolder)
            m_selectedFolder = root.path.isEmpty() ? m_rootFolders.last() : startFolderOf(root);
    }
    // A registered factory replaces the default operations. Either way the commands receive a pane
    // whose tree and list do not exist yet, so they must not use them while being built.
    if (const ExplorerFileCommandsFactory& factory = explorerFileCommandsFactory())
        m_commands = factory(this);
    else
        m_commands = std::make_shared<ExplorerOperations>(this);

    m_pathRow = buildPathRow();
    m_content = new QWidget(this);
    ExplorerTreeView::Callbacks treeCallbacks;
    treeCallbacks.onFolderSelected = [this](FileItemPtr folder) {
        onFolderSelectedByTreeView(std::move(folder));
    };
    treeCallbacks.onReload = [this](FileItemPtr folder) { onReload(std::move(folder)); };
    // The tree and the list get a getter that returns a raw pointer; ownership stays with the
    // pane.
    treeCallbacks.commands = [this] { return m_commands.get(); };
    m_tree =
        new ExplorerTreeView(m_rootFolders, m_selectedFolder, m_tabBarViewIndex, treeCallbacks, m_content);
    m_splitter = new SplitterHandle(this);
    // The handle needs the pane for its drag calls, but its geometry is set in the coordinates of
    // the content widget, so it is moved there.
    m_splitter->setParent(m_content);
    m_list = new ExplorerListView(m_selectedFolder, m_tabBarViewIndex, m_tabIndex, m_content);
    m_list->setOnFolderSelected(
        [this](FileItemPtr folder) { onFolderSelectedByListView(std::move(folder)); });
    m_list->setCommands([this] { return m_commands.get(); },
                        [this](FileItemPtr folder) { onReload(std::move(folder)); });

    SettingsController* settings = &settingsControllerProvider();
    // The signal fires for other settings too, so the pane is laid out again only when the layout
    // differs.
    connect(settings, &NotifierBase::changed, this, [this, settings] {
        const ExplorerViewLayout next = settings->state().explorerViewLayout;
        if (next != m_layout)
            setExplorerViewLayout(next);
    });
    connect(&jobStatusProvider(), &NotifierBase::changed, this, &ExplorerView::onFinishedJobs);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this, &ExplorerView::retranslate);
    components::watchTheme(this, [this] { applyTheme(); });
    applyTheme();
    retranslate();
    updatePathRow();
    // The first panel records its entry itself; the others learn the starting folder here.
    if (m_tabBarViewIndex != 0)
        QTimer::singleShot(0, this, [this] {
            if (m_onSelectedFolderChanged)
                m_onSelectedFolderChanged(m_selectedFolder);
        });
    // Records that arrived before the pane existed are looked at too.
    QTimer::singleShot(0, this, [this] { onFinishedJobs(); });
}

ExplorerView::~ExplorerView() = default;

void ExplorerView::setTabIndex(int index)
{
    m_tabIndex = index;
    if (m_list)
        m_list->setTabIndex(index);
}

// Runs in the constructor before the tree, the list and the content widget exist. The click
// handlers read m_selectedFolder when clicked, so they act on the folder shown at that moment.
QWidget* ExplorerView::buildPathRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pathRow"));
    row->setFixedHeight(kPathRowHeight);
    row->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 0, 5);
    layout->setSpacing(0);
    auto* box = new QWidget(row);
    box->setObjectName(QStringLiteral("pathBox"));
    box->setFixedHeight(30);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 0, 4, 0);
    boxLayout->setSpacing(6);
    m_remoteLabel = new QLabel(box);
    m_remoteLabel->setObjectName(QStringLiteral("pathRemote"));
    auto* chevron = new QLabel(QStringLiteral("›"), box);
    chevron->setObjectName(QStringLiteral("pathChevron"));
    m_pathLabel = new QLabel(box);
    m_pathLabel->setObjectName(QStringLiteral("pathText"));
    m_aliasButton = rowButton(QStringLiteral("☆"), QStringLiteral("aliasStarButton"), box);
    m_aliasButton->setFixedSize(24, 24);
    boxLayout->addWidget(m_remoteLabel);
    boxLayout->addWidget(chevron);
    boxLayout->addWidget(m_pathLabel, 1);
    boxLayout->addWidget(m_aliasButton);
    layout->addWidget(box, 1);
    layout->addSpacing(8);
    const bool local = isLocalTab();
    // A local tab has no mount or edit button; both pointers stay null there, and retranslate
    // checks them.
    if (!local) {
        m_mountButton = rowButton(QStringLiteral("⛁"), QStringLiteral("mountButton"), row);
        m_editButton = rowButton(QStringLiteral("⚙"), QStringLiteral("editRemoteButton"), row);
        layout->addWidget(m_mountButton);
        layout->addWidget(m_editButton);
        connect(m_mountButton, &QToolButton::clicked, this, [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_mount"));
            const QString remote = deleteColonInString(m_selectedFolder->Remote.value_or(QString()));
            appLogDebug(QStringLiteral("selectedItem.Path = ") + m_selectedFolder->Path);
            // MountDialog::show receives only the panel index, so the remote and path are stored
            // under that index before it opens.
            SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex, remote, m_selectedFolder->Path);
            MountDialog::show(scaffoldContext(), m_tabBarViewIndex);
        });
        connect(m_editButton, &QToolButton::clicked, this, [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_remote"));
            // The callback may run after this tab was closed, so it holds a guarded pointer and
            // does nothing once the pane is gone.
            QPointer<ExplorerView> self(this);
            RemoteConfigDialog::show(scaffoldContext(), AppLocalizations::current().editRemote(),
                                     m_selectedFolder->Remote, [self] {
                                         if (self)
                                             self->onReload(self->m_selectedFolder);
                                     });
        });
    }
    m_reloadButton = rowButton(QStringLiteral("⟳"), QStringLiteral("reloadButton"), row);
    layout->addWidget(m_reloadButton);
    layout->addSpacing(8);
    connect(m_reloadButton, &QToolButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_reload"));
        onReload(m_selectedFolder);
    });
    connect(m_aliasButton, &QToolButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_show_create_alias"));
        if (m_commands)
            m_commands->onCreateAlias(proposedAliasName(*m_selectedFolder, isLocalTab()));
    });
    return row;
}

// Reads m_selectedFolder, so it has to run after that was set. An item without a remote shows its
// name instead.
void ExplorerView::updatePathRow()
{
    m_remoteLabel->setText(m_selectedFolder->Remote.value_or(m_selectedFolder->Name));
    m_pathLabel->setText(m_selectedFolder->Path);
    const bool alias = m_rootItems.first().type == QLatin1String("alias");
    // The type of the first root decides for the whole tab. On an alias the star is only a sign:
    // filled when the folder has a remote, and never clickable.
    if (alias) {
        m_aliasButton->setText(m_selectedFolder->Remote ? QStringLiteral("★") : QStringLiteral("☆"));
        m_aliasButton->setEnabled(false);
        m_aliasButton->setToolTip(QString());
    } else {
        m_aliasButton->setText(QStringLiteral("☆"));
        m_aliasButton->setEnabled(m_commands != nullptr);
    }
}

// Runs at construction and at each language change. The alias tooltip is left alone on an alias
// tab, where updatePathRow keeps it empty.
void ExplorerView::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    if (m_rootItems.first().type != QLatin1String("alias"))
        m_aliasButton->setToolTip(l10n.createAsAlias());
    if (m_mountButton)
        m_mountButton->setToolTip(l10n.mount());
    if (m_editButton)
        m_editButton->setToolTip(l10n.editRemote());
    m_reloadButton->setToolTip(l10n.reload());
    // A local root is named in the language in use, in the tree as on its tab.
    bool retitled = false;
    for (int i = 0; i < m_rootItems.size() && i < m_rootFolders.size(); ++i) {
        RemoteItem& root = m_rootItems[i];
        if (!root.isLocal)
            continue;
        root.displayName = localRootDisplayName(root.currentRemoteName);
        // The old name is compared before it is overwritten, so the tree model is notified only
        // when at least one title really changed.
        retitled |= m_rootFolders[i]->DisplayName != root.displayName;
        m_rootFolders[i]->DisplayName = root.displayName;
    }
    if (retitled && m_tree)
        m_tree->model()->rootsRetitled();
}

void ExplorerView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const bool dark = theme.isDark();
    const QString surface = theme.colors.surface.name(QColor::HexArgb);
    const QString bright =
        (theme.colors.surfaceBright.isValid() ? theme.colors.surfaceBright : theme.colors.surface)
            .name(QColor::HexArgb);
    const QString text = dark ? QStringLiteral("#FFFFFFFF") : theme.colors.onSurface.name(QColor::HexArgb);
    const QString pathText = dark ? QStringLiteral("rgba(255,255,255,230)") : text;
    const QString star = dark ? QStringLiteral("#FFFFFFFF")
                              : (m_rootItems.first().type == QLatin1String("alias")
                                     ? theme.colors.secondary.name(QColor::HexArgb)
                                     : theme.iconColor.name(QColor::HexArgb));
    // Each placeholder is filled wherever it occurs, so %3 colours the remote, the chevron and the
    // buttons alike.
    m_pathRow->setStyleSheet(QStringLiteral("#pathRow { background: %1; }"
                                            "#pathBox { background: %2; border-radius: 6px; }"
                                            "#pathRemote { color: %3; font-weight: 700; }"
                                            "#pathChevron { color: %3; }"
                                            "#pathText { color: %4; }"
                                            "#aliasStarButton { color: %5; border: none; }"
                                            "QToolButton { color: %3; font-size: 16px; }")
                                 .arg(surface, bright, text, pathText, star));
    QPalette pal = m_pathRow->palette();
    pal.setColor(QPalette::Window, theme.colors.surface);
    m_pathRow->setPalette(pal);
}

// The tree and list fractions carry over to the new direction. The handle is repainted because its
// two lines turn with the layout.
void ExplorerView::setExplorerViewLayout(ExplorerViewLayout layout)
{
    m_layout = layout;
    layoutContent();
    m_splitter->update();
}

void ExplorerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

// Shares out the length left after the fixed parts. Side by side in a pane 1000 wide, 990 remain:
// the tree takes 297, the splitter runs from 297 to 307 and the list takes 693, ending at 1000.
void ExplorerView::layoutContent()
{
    const int W = width();
    const int H = height();
    m_pathRow->setGeometry(0, 0, W, kPathRowHeight);
    const bool stacked = m_layout == ExplorerViewLayout::vertical;
    // The 50 is kPathRowHeight plus kSplitterThickness (40 + 10) and has to change with them, here
    // and in dragSplitter.
    const int h = stacked ? H - 50 : H - kPathRowHeight;
    const int w = stacked ? W : W - kSplitterThickness;
    // A pane too small for the fixed parts would give negative sizes, so the content is hidden
    // until a later layout finds room.
    if (h < 0 || w < 0) {
        m_content->hide();
        return;
    }
    m_content->show();
    m_content->setGeometry(0, kPathRowHeight, W, H - kPathRowHeight);
    if (stacked) {
        const int treeH = qRound(h * m_treeFraction);
        const int listH = qRound(h * m_listFraction);
        m_tree->setGeometry(0, 0, w, treeH);
        m_splitter->setGeometry(0, treeH, w, kSplitterThickness);
        m_list->setGeometry(0, treeH + kSplitterThickness, w, listH);
    } else {
        const int treeW = qRound(w * m_treeFraction);
        const int listW = qRound(w * m_listFraction);
        m_tree->setGeometry(0, 0, treeW, h);
        m_splitter->setGeometry(treeW, 0, kSplitterThickness, h);
        m_list->setGeometry(treeW + kSplitterThickness, 0, listW, h);
    }
}

QRect ExplorerView::treeGeometry() const
{
    return m_tree->geometry();
}
QRect ExplorerView::listGeometry() const
{
    return m_list->geometry();
}

// Turns pixels into a share of the same length that layoutContent divides. With 990 to share, a
// step of 99 changes the split from 0.3 and 0.7 to 0.4 and 0.6.
void ExplorerView::dragSplitter(double delta)
{
    const bool stacked = m_layout == ExplorerViewLayout::vertical;
    const double length = stacked ? height() - 50 : width() - kSplitterThickness;
    // Guards the division below while the pane is smaller than its fixed parts.
    if (length <= 0)
        return;
    const double change = delta / length;
    m_treeFraction = std::clamp(m_treeFraction + change, 0.0, 1.0);
    m_listFraction = std::clamp(m_listFraction - change, 0.0, 1.0);
    layoutContent();
}

void ExplorerView::onFolderSelectedByTreeView(FileItemPtr folder)
{
    if (!folder)
        return;
    // Stored first, because updatePathRow reads it and the owner's callback may ask the pane for
    // it.
    m_selectedFolder = folder;
    m_tree->setSelectedFolder(folder);
    m_list->setFolder(folder);
    updatePathRow();
    if (m_onSelectedFolderChanged)
        m_onSelectedFolderChanged(folder);
}

// Besides the list's own choices, showFolder and the moves after finished jobs come through here,
// so the owner's callback hears of those too.
void ExplorerView::onFolderSelectedByListView(FileItemPtr folder)
{
    if (!folder)
        return;
    m_selectedFolder = folder;
    m_tree->setSelectedFolder(folder);
    m_list->setFolder(folder);
    updatePathRow();
    if (m_onSelectedFolderChanged)
        m_onSelectedFolderChanged(folder);
    // The one difference from the tree's route: the tree is told last, when the list, the path row
    // and the owner already have the new folder.
    m_tree->folderSelected(folder);
}

// The list reloads whatever it shows, whichever folder is given; the folder only picks the tree
// branch. A null folder reloads the list alone.
void ExplorerView::onReload(FileItemPtr folder)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("on_reload_folder"));
    m_list->reload();
    if (folder)
        m_tree->reloadRequired(folder->Path);
}

void ExplorerView::reloadShown()
{
    // The same steps as onReload for the shown folder, but without logging a usage event.
    m_list->reload();
    if (m_selectedFolder)
        m_tree->reloadRequired(m_selectedFolder->Path);
}

void ExplorerView::onFinishedJobs()
{
    const QList<JobStatusItem> records = jobStatusProvider().state();
    const QString shownRemote = m_selectedFolder->Remote.value_or(QString());
    // A record stays in the list for 100 ms: it is taken once, not at every change meanwhile.
    QSet<QString> present;
    for (const JobStatusItem& record : records)
        present.insert(QString::number(record.jobId) + QLatin1Char('|') + record.path);
    // Forgets keys whose records have left the provider. The set cannot grow without end, and the
    // same job and folder are handled again if they come back later.
    m_handledRecords.intersect(present);
    for (const JobStatusItem& record : records) {
        const QString key = QString::number(record.jobId) + QLatin1Char('|') + record.path;
        if (m_handledRecords.contains(key))
            continue;
        const RefreshTarget target = parseRefreshFolder(record.path);
        const bool localRecord = isLocalFs(target.remote);
        // A record concerns this tab if it names the shown remote, or on a local tab if it names
        // "/" or one of the tab's roots. Others are skipped without being marked, so they are
        // looked at again if the user has changed remote by the next change.
        bool concerns = target.remote == shownRemote;
        if (!concerns && target.remote == QLatin1String("/") && isLocalTab())
            concerns = true;
        if (!concerns && localRecord && isLocalTab()) {
            for (const RemoteItem& root : std::as_const(m_rootItems))
                if (root.currentRemoteName == target.remote)
                    concerns = true;
        }
        if (!concerns)
            continue;
        m_handledRecords.insert(key);
        const bool shownRemoteRecord = target.remote == shownRemote || target.remote == QLatin1String("/");
        // Read again for each record, since a rename handled for an earlier one may have moved the
        // shown folder.
        const QString shown = m_selectedFolder->Path;
        // The added slash keeps "a" from matching "ab" while it still matches "a/b". An empty
        // target path is the root, which holds every folder but itself.
        const bool holdsShown =
            !shown.isEmpty() && (target.path.isEmpty() || shown.startsWith(target.path + QLatin1Char('/')));
        // Called even when the shown folder is not affected, because it also forgets the renames
        // whose job has ended.
        const std::optional<QString> renamed = takeRenamesUnder(target.remote, target.path, shown);
        if (shownRemoteRecord && target.path == shown) {
            m_list->reload();
        } else if (shownRemoteRecord && holdsShown) {
            // The new path is taken at once, before the tree finds the old one gone.
            if (renamed)
                onFolderSelectedByListView(folderAt(*renamed));
            // By now m_selectedFolder may already be the new path, so the old one goes along as
            // the place to fall back to. The task is not awaited; the loop goes on while folders
            // are listed.
            followShownFolder(target.path, renamed ? shown : QString());
        } else if (m_list->isLoadingHeld()) {
            m_list->reload(); // a job elsewhere ended: nothing else would end the loading state
        }
        // Reached in every case above, so the tree learns of changes outside the shown folder too.
        // A "/" record is passed on without a remote.
        m_tree->markDirty(target.path,
                          target.remote == QLatin1String("/") ? std::optional<QString>() : target.remote);
        // Takes the provider's own text, not the parsed path. The record stays for a while, which
        // is why its key was remembered above.
        jobStatusProvider().removePathAfterDelay(record.path);
    }
}

// Has to be called before the job ends, or onFinishedJobs finds no rename to follow. A file needs
// only the loading state, as no shown folder can lie inside it.
void ExplorerView::beginRename(const FileItem& item, const QString& newName)
{
    m_list->setLoading();
    if (!item.IsDir)
        return;
    const QString parent = getParentPath(item.Path);
    // The new path keeps the parent: "a/old" renamed to "new" becomes "a/new", and a top-level
    // "old" becomes plain "new".
    m_pendingRenames.append({item.Remote.value_or(QString()), item.Path,
                             parent.isEmpty() ? newName : parent + QLatin1Char('/') + newName});
}

// Expects `target` to be `from` or to lie below it. From "a" to "a/b/c" it lists "a", finds "b",
// lists "a/b" and, without a "c" there, returns "a/b". The strings are taken by value because the
// caller's may be gone when the coroutine resumes.
QCoro::Task<QString> ExplorerView::deepestExisting(QString remote, QString from, QString target)
{
    QPointer<ExplorerView> self(this);
    QString reached = from;
    // The extra 1 skips the slash after `from`. When both paths are equal no segment is left, and
    // `from` is returned without any listing.
    const QStringList segments =
        target.mid(from.isEmpty() ? 0 : from.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        auto folder = std::make_shared<FileItem>();
        folder->IsDir = true;
        folder->Remote = remote;
        folder->Path = reached;
        const FileListing listing = co_await fetchChildFileItems(folder, true);
        // A failed listing ends the walk like a missing folder, so the result is the depth that
        // could be confirmed. The pane is tested too, as it may have closed during the wait.
        if (!self || listing.failed)
            break;
        const bool found = std::any_of(listing.items.cbegin(), listing.items.cend(),
                                       [&](const FileItemPtr& child) { return child->Name == segment; });
        if (!found)
            break;
        reached = reached.isEmpty() ? segment : reached + QLatin1Char('/') + segment;
    }
    co_return reached;
}

std::optional<QString> ExplorerView::takeRenamesUnder(const QString& remote, const QString& changedPath,
                                                      const QString& shownPath)
{
    std::optional<QString> renamed;
    // Going backwards keeps the remaining indexes valid after removeAt, and lets the latest
    // matching rename win.
    for (qsizetype i = m_pendingRenames.size() - 1; i >= 0; --i) {
        // A copy, since the entry is removed from the list before its fields are used.
        const PendingRename rename = m_pendingRenames[i];
        // Only renames directly inside the changed folder count: a job on "a" settles "a/old" but
        // not "a/b/old".
        if (rename.remote != remote || getParentPath(rename.oldPath) != changedPath)
            continue;
        // Removed whether or not the rename succeeded; followShownFolder finds that out by listing
        // the folders.
        m_pendingRenames.removeAt(i);
        if (!renamed &&
            (shownPath == rename.oldPath || shownPath.startsWith(rename.oldPath + QLatin1Char('/'))))
            renamed = rename.newPath + shownPath.mid(rename.oldPath.size());
    }
    // With "a/old" renamed to "a/new", a shown "a/old/x" keeps its tail "/x" and gives "a/new/x".
    // The result is empty when the shown folder was not inside a renamed one.
    return renamed;
}

// An empty path reuses the root's own item. A remote that is not a root of this tab changes
// nothing.
void ExplorerView::showFolder(const QString& remote, const QString& path)
{
    for (const FileItemPtr& root : m_rootFolders) {
        if (root->Remote != remote)
            continue;
        onFolderSelectedByListView(path.isEmpty() ? root : folderItem(remote, path));
        return;
    }
}

FileItemPtr ExplorerView::folderAt(const QString& path) const
{
    // Makes a new item on each call, on the remote of the folder shown now.
    return folderItem(m_selectedFolder->Remote, path);
}

QCoro::Task<void> ExplorerView::followShownFolder(QString changedPath, QString formerPath)
{
    QPointer<ExplorerView> self(this);
    // Keeps the item, not just its path: the later test compares pointers, so opening the same
    // path through another item also counts as a new choice.
    const FileItemPtr shown = m_selectedFolder;
    const QString remote = shown->Remote.value_or(QString());
    QString next = co_await deepestExisting(remote, changedPath, shown->Path);
    if (!self)
        co_return;
    // A rename that did not happen: the folder may still be where it was.
    if (next != shown->Path && !formerPath.isEmpty()) {
        // Example: "a/old" was to become "a/new" while "a/old/x" was shown. If the rename failed,
        // the first walk stops at "a", this one reaches "a/old/x", and the longer path wins.
        const QString former = co_await deepestExisting(remote, changedPath, formerPath);
        if (!self)
            co_return;
        if (former.size() > next.size())
            next = former;
    }
    // The user opened another folder meanwhile: that one stays.
    if (m_selectedFolder != shown)
        co_return;
    // The shown folder still exists, so the selection stays, and a reload is needed only to end a
    // held loading state.
    if (next == shown->Path) {
        if (m_list->isLoadingHeld())
            m_list->reload();
        co_return;
    }
    // Moves to the deepest folder that was confirmed, at worst the changed folder itself.
    onFolderSelectedByListView(folderAt(next));
}
