/*
 * Builds a tabbed command ribbon whose look follows from three fields: the selected tab, the pin
 * state and whether an unpinned panel is open. Clicks change these fields and then call rebuild(),
 * which makes the tabs and command buttons anew and lets showPanel() animate the panel if its
 * visibility changed. Language and theme changes take the same path, while a new view count,
 * layout or New Window action renews the panel alone. Since a rebuild often starts inside the
 * click of a widget it replaces, old widgets are deleted later and not on the spot.
 */
#include "view/main_menu_bar.h"

#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/theme_style.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/usage_data_collector.h"
#include "view/about_dialog.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/component_support.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/launch_url.h"
#include "view/mount_and_sync/mount_dialog.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_manager_dlg.h"
#include "view/settings/settings_dialog.h"
#include "view/update_check.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace {

constexpr int kAnimationMs = 200;

// The panel's empty area: a click there counts as a click after which an unpinned panel closes.
class PanelArea : public QWidget
{
public:
    PanelArea(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The callback runs before the press is passed on, so an unpinned panel starts closing
        // even when the same press begins a window drag.
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        // The base class ignores the press, so it travels on to the parent widgets; the drag strip
        // that hosts the ribbon in the main page needs this to move the window.
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

ExplorerViewLayout currentLayout()
{
    return settingsControllerProvider().state().explorerViewLayout;
}

} // namespace

// Creates the lasting frame: the tab strip, the panel with its command row and pin button, and the
// line below. Tabs and commands come from loadMenuVisibility(), which runs last because it fills
// layouts made here. New Window calls createClientWindow() until setNewWindowAction() replaces it.
MainMenuBar::MainMenuBar(int viewCount, std::function<void()> toggleViewCount,
                         std::function<void()> updateExplorerLayout, QWidget* parent)
    : QWidget(parent), m_viewCount(viewCount), m_toggleViewCount(std::move(toggleViewCount)),
      m_updateExplorerLayout(std::move(updateExplorerLayout)), m_newWindow([] { createClientWindow(); })
{
    setObjectName(QStringLiteral("menuBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Inside a scroll area, long tab titles don't set a minimum width for the window. With both
    // bars off, nothing takes space from the fixed row height.
    auto* tabScroll = new QScrollArea(this);
    tabScroll->setObjectName(QStringLiteral("menuTabScroll"));
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setFixedHeight(kTabRowHeight);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setWidgetResizable(true);
    m_tabRow = new QWidget;
    m_tabRow->setObjectName(QStringLiteral("menuTabRow"));
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);
    // The row was made without a parent and now belongs to the scroll area. Its layout is set
    // before this call, as QScrollArea requires for the contents to show.
    tabScroll->setWidget(m_tabRow);
    column->addWidget(tabScroll);

    // The panel itself has a fixed height, so the sliding is done on this holder: showPanel()
    // animates its maximum height and thereby cuts off the panel and the line together.
    m_panelHolder = new QWidget(this);
    m_panelHolder->setObjectName(QStringLiteral("menuPanelHolder"));
    auto* holderColumn = new QVBoxLayout(m_panelHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    m_panel = new PanelArea([this] { afterClick(); }, m_panelHolder);
    m_panel->setObjectName(QStringLiteral("menuPanel"));
    m_panel->setFixedHeight(kPanelHeight);
    m_panelLayout = new QHBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(8, 6, 4, 2);
    m_panelLayout->setSpacing(6);
    m_commandsRow = new QWidget(m_panel);
    m_commandsLayout = new QHBoxLayout(m_commandsRow);
    m_commandsLayout->setContentsMargins(0, 0, 0, 0);
    m_commandsLayout->setSpacing(6);
    m_panelLayout->addWidget(m_commandsRow);
    // The stretch takes the free width, keeping the commands at the left and the pin button at the
    // right.
    m_panelLayout->addStretch(1);
    m_pinButton = new QToolButton(m_panel);
    m_pinButton->setObjectName(QStringLiteral("menuPinButton"));
    m_pinButton->setFixedSize(40, 20);
    m_pinButton->setAutoRaise(true);
    m_pinButton->setCursor(Qt::PointingHandCursor);
    connect(m_pinButton, &QToolButton::clicked, this, &MainMenuBar::toggleMenuVisibility);
    m_panelLayout->addWidget(m_pinButton, 0, Qt::AlignBottom);
    holderColumn->addWidget(m_panel);
    m_line = new QWidget(m_panelHolder);
    m_line->setObjectName(QStringLiteral("menuPanelLine"));
    m_line->setFixedHeight(1);
    holderColumn->addWidget(m_line);
    column->addWidget(m_panelHolder);

    // Texts and tinted icons are fixed when a button is made, so a change of language or theme
    // needs new buttons.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this, &MainMenuBar::rebuild);
    components::watchTheme(this, [this] { rebuild(); });
    {
        SettingsController* settings = &settingsControllerProvider();
        ExplorerViewLayout last = settings->state().explorerViewLayout;
        // The handler isn't told which setting changed. It therefore keeps the last layout in its
        // own capture, which is why it is mutable, and rebuilds just when the current one differs.
        connect(settings, &NotifierBase::changed, this, [this, last]() mutable {
            if (currentLayout() != last) {
                last = currentLayout();
                rebuildPanel();
            }
        });
    }
    loadMenuVisibility();
}

int MainMenuBar::calculateTextWidth(const QString& text)
{
    QFont font = currentAppTheme().font(12, 700);
    // Sets the size in points, whatever unit the theme's font was given in.
    font.setPointSize(12);
    return QFontMetrics(font).horizontalAdvance(text);
}

// Applies the stored pin state without animation. With nothing stored yet the panel is pinned, and
// the Home tab set by the field's default stays selected.
void MainMenuBar::loadMenuVisibility()
{
    m_pinned = Preferences::store().value(kMenuVisibleKey, true).toBool();
    // An unpinned ribbon starts closed, so no tab may look selected.
    if (!m_pinned)
        m_selectedTab = none;
    // Recorded before rebuild(), so that showPanel() sees no change there and the panel doesn't
    // slide in or out at start.
    m_panelWasShown = isPanelShown();
    m_panelHolder->setVisible(m_panelWasShown);
    rebuild();
}

void MainMenuBar::saveMenuVisibility(bool pinned)
{
    Preferences::store().setValue(kMenuVisibleKey, pinned);
}

// Unpinned, a click on Remote opens the panel with tab 1. A second click on Remote closes it and
// selects none, while a click on Settings instead keeps it open and switches to tab 2. Pinned,
// m_shownWhileUnpinned is false, so clicking the selected tab again leaves it selected.
void MainMenuBar::selectMenu(int index)
{
    if (m_shownWhileUnpinned && index == m_selectedTab) {
        m_shownWhileUnpinned = false;
        m_selectedTab = none;
    } else {
        if (!m_pinned)
            m_shownWhileUnpinned = true;
        m_selectedTab = index;
    }
    rebuild();
}

void MainMenuBar::toggleMenuVisibility()
{
    // The flag has a meaning only while unpinned, so it is cleared in both directions. Pinning an
    // open panel keeps it showing, because m_pinned takes over in isPanelShown() and the selected
    // tab stays.
    m_shownWhileUnpinned = false;
    m_pinned = !m_pinned;
    // Unpinning closes the panel at once, so its tab is deselected too. Pinning while no tab is
    // selected shows an empty panel until one is clicked.
    if (!m_pinned)
        m_selectedTab = none;
    saveMenuVisibility(m_pinned);
    rebuild();
}

// Leaves a pinned panel and its tab as they are. Unpinned, it drops both the open flag and the
// selection before rebuilding, so the tab row and the panel agree.
void MainMenuBar::afterClick()
{
    if (m_pinned)
        return;
    m_shownWhileUnpinned = false;
    m_selectedTab = none;
    rebuild();
}

void MainMenuBar::setViewCount(int count)
{
    // An unchanged count returns early and spares the buttons a needless replacement.
    if (count == m_viewCount)
        return;
    m_viewCount = count;
    // The tabs don't depend on the count; in the panel it decides the icon of the view count
    // command.
    rebuildPanel();
}

void MainMenuBar::setNewWindowAction(std::function<void()> action)
{
    m_newWindow = std::move(action);
    // Existing buttons hold a copy of the old action, and an empty action removes the command, so
    // the panel has to be made again.
    rebuildPanel();
}

void MainMenuBar::rebuild()
{
    const AppTheme& theme = currentAppTheme();
    // HexArgb writes the alpha into each colour name; the plain name() would lose it and make the
    // translucent colours solid.
    setStyleSheet(QStringLiteral("#menuTabScroll, #menuTabRow { background: %1; }"
                                 "#menuPanel, #menuPanelHolder { background: %2; }"
                                 "#menuPanelLine { background: %3; }"
                                 "#menuPinButton { border: none; border-radius: 4px; }"
                                 "#menuPinButton:hover:enabled { background: %4; }")
                      .arg(theme.colors.primary.name(QColor::HexArgb),
                           theme.colors.surface.name(QColor::HexArgb),
                           withAlpha(theme.dividerColor, 200).name(QColor::HexArgb),
                           withAlpha(theme.colors.onSurface, 51).name(QColor::HexArgb)));
    rebuildTabs();
    rebuildPanel();
    // Comes last, so that an opening panel already holds the commands of the new tab.
    showPanel(isPanelShown());
}

void MainMenuBar::rebuildTabs()
{
    for (CustomMenuItem* tab : m_tabs) {
        // Deletion waits for the event loop, so the old tab is hidden at once to keep it from
        // lying over its successor. The wait is needed because the clicked tab may be the one
        // whose callback led here.
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    // Deleting a layout item frees the item and not the widget it stands for; this also removes
    // the stretch of the previous build.
    while (QLayoutItem* item = m_tabLayout->takeAt(0))
        delete item;
    const AppLocalizations& l10n = AppLocalizations::current();
    // The order must match the Tab enum, since the position here is the index given to
    // selectMenu(): the third title, settings, is 2.
    const QStringList titles{l10n.home(), l10n.remote(), l10n.settings(), l10n.help()};
    for (int i = 0; i < titles.size(); ++i) {
        // The 50 extra pixels are room around the text, so a title measured at 40 gets a tab width
        // of 90.
        auto* tab = new CustomMenuItem(
            titles[i], i == m_selectedTab, [this, i] { selectMenu(i); }, calculateTextWidth(titles[i]) + 50,
            m_tabRow);
        tab->setObjectName(QStringLiteral("menuTab%1").arg(i));
        m_tabs.append(tab);
        m_tabLayout->addWidget(tab);
    }
    m_tabLayout->addStretch(1);
}

QIcon MainMenuBar::icon(const QString& path, bool accent) const
{
    const AppTheme& theme = currentAppTheme();
    const QColor color = accent ? theme.colors.primary : theme.colors.onSecondary;
    // Tinted for the pixel ratio of the current screen, so the 20 pixel icon stays sharp on a
    // scaled display.
    return QIcon(components::tintedIcon(QIcon(path), 20, color, devicePixelRatioF()));
}

// Makes one button, appends it at the right end of the row and wraps its action. Calls must
// therefore come in the order in which the commands are to appear.
CustomMainMenuButton* MainMenuBar::command(const QString& objectName, const QIcon& icon, const QString& label,
                                           std::function<void()> action, bool rotated)
{
    auto* button = new CustomMainMenuButton(
        icon, label,
        [this, action] {
            // Closes an unpinned panel before the action opens its dialog. This may already
            // replace the button whose click is running, but rebuildPanel() merely schedules the
            // deletion, so the captured action still exists on the next line.
            afterClick();
            action();
        },
        rotated, std::nullopt, std::nullopt, m_commandsRow);
    button->setObjectName(objectName);
    m_commandsLayout->addWidget(button);
    return button;
}

void MainMenuBar::addSeparator()
{
    auto* line = new QWidget(m_commandsRow);
    line->setObjectName(QStringLiteral("menuSeparator"));
    line->setFixedSize(1, 25);
    line->setAttribute(Qt::WA_StyledBackground);
    // The colour is read once, here; a theme change replaces the separator along with the buttons.
    line->setStyleSheet(QStringLiteral("background: %1;")
                            .arg(withAlpha(currentAppTheme().colors.onSurface, 77).name(QColor::HexArgb)));
    m_commandsLayout->addWidget(line);
}

QList<CustomMainMenuButton*> MainMenuBar::commandButtons() const
{
    // Qt lists children in the order they were added, which here is the visual order. Replaced
    // buttons don't appear, because rebuildPanel() takes away their parent before the deferred
    // deletion.
    return m_commandsRow->findChildren<CustomMainMenuButton*>(Qt::FindDirectChildrenOnly);
}

// Empties the command row, refills it for the selected tab and sets the pin button's icon. The
// button captures last as long as the buttons do, so they may refer to this ribbon or to
// long-lived objects, but not to locals of this method.
void MainMenuBar::rebuildPanel()
{
    while (QLayoutItem* item = m_commandsLayout->takeAt(0))
        delete item;
    // Deleted later, so that the button being clicked finishes its own handler first; taken out
    // of the panel at once, so that they are no longer its commands.
    for (QWidget* child : m_commandsRow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }

    const AppLocalizations& l10n = AppLocalizations::current();
    // Capturing this reference by reference binds the lambdas to the collector itself, so they
    // remain valid after the method has returned.
    UsageDataCollector& usage = UsageDataCollector::instance();
    // Dialogs get the ribbon as their context and not the clicked button, which may be replaced
    // before the dialog is even created.
    QWidget* context = this;
    switch (m_selectedTab) {
    case home:
        command(QStringLiteral("syncCommand"), icon(QStringLiteral(":/assets/images/icons/sync.svg"), true),
                l10n.sync(), [&usage, context] {
                    usage.logEvent(QStringLiteral("show_sync_job_dlg"));
                    SyncJobDlg::show(context, SyncJobDlgType::standalone, {}, 0);
                });
        command(QStringLiteral("compareCommand"),
                icon(QStringLiteral(":/assets/images/icons/compare.svg"), true), l10n.compare(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_sync_folder_compare_dlg"));
                    SyncFolderCompareDlg::show(context);
                });
        addSeparator();
        command(QStringLiteral("jobManagerCommand"),
                icon(QStringLiteral(":/assets/images/icons/briefcase.svg")), l10n.jobManager(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_job_manager"));
                    JobManager::show(context);
                });
        if (m_newWindow) {
            // The lambda stores its own copy of the action, so it doesn't depend on m_newWindow
            // staying unchanged during the click.
            command(QStringLiteral("newWindowCommand"),
                    icon(QStringLiteral(":/assets/images/icons/window.svg")), l10n.newWindow(),
                    [&usage, action = m_newWindow] {
                        usage.logEvent(QStringLiteral("click_new_window"));
                        action();
                    });
        }
        break;
    case remote:
        command(QStringLiteral("newRemoteCommand"), icon(QStringLiteral(":/assets/images/icons/plus.svg")),
                l10n.newRemoteMenuBar(), [&usage, context] {
                    usage.logEvent(QStringLiteral("show_remote_dialog"),
                                   QJsonObject{{QStringLiteral("is_edit"), false}});
                    RemoteConfigDialog::show(context, AppLocalizations::current().newRemote());
                });
        command(QStringLiteral("remoteManagerCommand"),
                icon(QStringLiteral(":/assets/images/main_menu_remote_manager.svg")),
                l10n.remoteManagerMenuBar(), [&usage, context] {
                    usage.logEvent(QStringLiteral("show_remote_manager"));
                    RemoteManagerDialog::show(context);
                });
        command(QStringLiteral("mountManagerCommand"),
                icon(QStringLiteral(":/assets/images/icons/add_to_drive.svg")), l10n.mountManagerMenuBar(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_mount_manager"));
                    MountManagerDlg::show(context);
                });
        addSeparator();
        // The same command and object name as on the Home tab. They don't clash, because the panel
        // holds the buttons of one tab at a time.
        command(QStringLiteral("jobManagerCommand"),
                icon(QStringLiteral(":/assets/images/icons/briefcase.svg")), l10n.jobManager(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_job_manager"));
                    JobManager::show(context);
                });
        break;
    case settings:
        command(QStringLiteral("connectManagerCommand"),
                icon(QStringLiteral(":/assets/images/main_menu_connect_manager.svg")), l10n.connectManager(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_connection_manager"));
                    ConnectionManagerDialog::show(context);
                });
        command(QStringLiteral("generalSettingsCommand"),
                icon(QStringLiteral(":/assets/images/icons/gear.svg")), l10n.generalSettings(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("show_settings_dialog"));
                    SettingsDialog::show(context);
                });
        addSeparator();
        // No usage event is logged in this command or the next, because the main page's callbacks
        // log their own. The new layout comes back through the settings signal, which redraws this
        // button; one icon serves both layouts, turned for the vertical one.
        command(
            QStringLiteral("layoutCommand"), icon(QStringLiteral(":/assets/images/icons/layout.svg")),
            l10n.layout(),
            [this] {
                if (m_updateExplorerLayout)
                    m_updateExplorerLayout();
            },
            currentLayout() == ExplorerViewLayout::vertical);
        // The icon shows the present count, not the one a click leads to. After the click the main
        // page reports the new count to setViewCount(), which renews the icon.
        command(QStringLiteral("viewCountCommand"),
                icon(m_viewCount == 2 ? QStringLiteral(":/assets/images/icons/view_two.svg")
                                      : QStringLiteral(":/assets/images/icons/view_one.svg")),
                l10n.viewCount(), [this] {
                    if (m_toggleViewCount)
                        m_toggleViewCount();
                });
        break;
    case help:
        command(QStringLiteral("checkForUpdatesCommand"),
                icon(QStringLiteral(":/assets/images/icons/browser_download.svg")), l10n.checkForUpdates(),
                [&usage, context] {
                    usage.logEvent(QStringLiteral("click_check_for_updates"));
                    checkForUpdatesInForeground(context->window(), true);
                });
        command(QStringLiteral("feedbackCommand"),
                icon(QStringLiteral(":/assets/images/main_menu_feedback.svg")), l10n.feedback(), [&usage] {
                    usage.logEvent(QStringLiteral("click_feedback"));
                    // The quiet form is needed here, since an exception must not escape from a Qt
                    // event handler.
                    launchURLQuietly(links::kFeedbackMail);
                });
        command(QStringLiteral("homepageCommand"), icon(QStringLiteral(":/assets/images/icons/house.svg")),
                l10n.homepage(), [&usage] {
                    usage.logEvent(QStringLiteral("click_homepage"));
                    launchURLQuietly(links::kHomepage);
                });
        addSeparator();
        command(QStringLiteral("aboutCommand"), icon(QStringLiteral(":/assets/images/main_menu_about.svg")),
                l10n.about(), [&usage, context] {
                    usage.logEvent(QStringLiteral("click_about"));
                    VelloramAboutDialog::showAboutDialog(context);
                });
        break;
    default:
        break; // pinned with no tab chosen yet: an empty panel
    }

    const AppTheme& theme = currentAppTheme();
    // The icon tells what a click will do: an arrow to fold a pinned panel away, a pin to fix an
    // open one.
    if (m_pinned) {
        m_pinButton->setIconSize(QSize(16, 16));
        m_pinButton->setIcon(
            QIcon(components::tintedIcon(QIcon(QStringLiteral(":/assets/images/icons/arrow_up.svg")), 16,
                                         theme.colors.onSurface, devicePixelRatioF())));
    } else {
        QPixmap pin = components::tintedIcon(QIcon(QStringLiteral(":/assets/images/icons/push_pin.svg")), 15,
                                             withAlpha(theme.colors.onSurface, 204), devicePixelRatioF());
        pin = pin.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        m_pinButton->setIconSize(QSize(15, 15));
        m_pinButton->setIcon(QIcon(pin));
    }
}

// Slides the panel open or closed when the wanted state differs from the last one. Because
// rebuild() calls this each time, the comparison keeps a mere tab change in an open panel from
// restarting the animation.
void MainMenuBar::showPanel(bool shown)
{
    if (shown == m_panelWasShown)
        return;
    m_panelWasShown = shown;
    // A running slide is stopped so that two animations don't both write the holder's height. The
    // pointer is a QPointer and turns null once a finished animation has deleted itself.
    if (m_animation)
        m_animation->stop();
    // The panel's 52 pixels plus 1 for the line make 53.
    const int full = kPanelHeight + 1;
    auto* animation = new QPropertyAnimation(m_panelHolder, "maximumHeight", this);
    animation->setDuration(kAnimationMs);
    if (shown) {
        // Set to zero before show(), otherwise the panel would flash up at full height before the
        // slide begins.
        m_panelHolder->setMaximumHeight(0);
        m_panelHolder->show();
        animation->setStartValue(0);
        animation->setEndValue(full);
        animation->setEasingCurve(QEasingCurve::InBounce);
    } else {
        // Starts from the present height, so closing a panel that has opened only to 30 pixels
        // goes on from 30 and doesn't jump to 53 first.
        animation->setStartValue(m_panelHolder->height());
        animation->setEndValue(0);
        animation->setEasingCurve(QEasingCurve::OutBounce);
        // The holder is hidden once the slide has ended, and the state is asked again at that
        // moment so that a panel wanted open in the meantime stays visible.
        connect(animation, &QPropertyAnimation::finished, m_panelHolder, [this] {
            if (!isPanelShown())
                m_panelHolder->hide();
        });
    }
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
