/*
 * Builds the tabbed jobs pane: a strip of tab items and a clear button over a stack of three
 * pages. The view's own state is m_selectedIndex; tab taps, the two clear methods, settings
 * changes, language changes and resizes all end in rebuildStrip, which derives labels, widths,
 * visibility, button and current page from it. Tabs and pages are created once in the constructor
 * and then only shown or hidden, so a page keeps its table while another one is in front. The
 * clear methods empty shared providers.
 */
#include "view/jobs/jobs_tab/jobs_tab_bar.h"

#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/theme_style.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/custom_tab_item.h"
#include "view/components/view_resources.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// In tab index order and not translated: a page puts its name into its object name, which has to
// stay the same in every language.
const char* const kPageNames[] = {"Transferring", "Completed", "Log"};

} // namespace

JobsTabBarView::JobsTabBarView(OpenRemotesCallback onOpenRemotes, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JobsTabBarView"));
    initViewResources();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("jobsTabStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kStripHeight);
    // Lets the scroll area stretch m_strip to its own width, which the trailing stretch of the tab
    // row then takes up.
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_strip = new QWidget(scroll);
    auto* tabsRow = new QHBoxLayout(m_strip);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(0);
    // The Log tab is created even while the setting hides it, so a tab's place in m_tabs is its
    // index and rebuildStrip only has to change its visibility.
    for (int i = 0; i < 3; ++i) {
        auto* tab = new CustomTabItem({}, m_strip);
        tab->setObjectName(QStringLiteral("jobsTab%1").arg(i));
        tab->setFixedHeight(kStripHeight);
        tabsRow->addWidget(tab);
        m_tabs.append(tab);
    }
    tabsRow->addStretch(1);
    scroll->setWidget(m_strip);
    row->addWidget(scroll, 1);

    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("jobsClearButton"));
    m_clearButton->setFixedSize(30, 30);
    m_clearButton->setIconSize(QSize(20, 20));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setCursor(Qt::PointingHandCursor);
    m_clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // One button serves two pages. The index is read at the click, not when connecting, and on tab
    // 0 the click does nothing; rebuildStrip also hides the button there.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        if (m_selectedIndex == 1)
            clearCompleted();
        else if (m_selectedIndex == 2)
            clearJobStateLogs();
    });
    row->addWidget(m_clearButton);
    layout->addLayout(row);

    m_stack = new QStackedWidget(this);
    for (int i = 0; i < 3; ++i) {
        // The callback is copied into each page. Moving it would leave the second and third page
        // without one.
        auto* page = new JobsTabViewContent(QString::fromLatin1(kPageNames[i]), i, onOpenRemotes, m_stack);
        m_stack->addWidget(page);
        m_pages.append(page);
    }
    layout->addWidget(m_stack, 1);

    // A settings change can add or remove the Log tab, which alters the tab count and so the width
    // of each tab.
    connect(&settingsControllerProvider(), &NotifierBase::changed, this, &JobsTabBarView::rebuildStrip);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &JobsTabBarView::rebuildStrip);
    components::watchTheme(this, [this] { applyTheme(); });
    // Both calls come last because they use the clear button, the tabs and the stack created
    // above.
    applyTheme();
    rebuildStrip();
}

bool JobsTabBarView::showsLog() const
{
    return settingsControllerProvider().state().showJobStateLog;
}

int JobsTabBarView::visibleTabCount() const
{
    return showsLog() ? 3 : 2;
}

// Shares the width out when the full tabs do not fit, keeping 32 pixels free. With three tabs, 150
// * 3 + 32 = 482: a pane 900 wide keeps 150 per tab, one 400 wide gives (400 - 32) / 3 = 122.
// Below 32 pixels the difference is negative and the result is held at 0.
int JobsTabBarView::tabWidth() const
{
    const int count = visibleTabCount();
    const int available = width();
    if (kTabWidth * count + 32 > available)
        return std::max(0, (available - 32) / count);
    return kTabWidth;
}

void JobsTabBarView::selectTab(int index)
{
    // The event carries a fixed English name, so the records do not depend on the language of the
    // interface.
    const QString tab = index == 0   ? QStringLiteral("Transferring")
                        : index == 1 ? QStringLiteral("Completed")
                                     : QStringLiteral("Log");
    UsageDataCollector::instance().logEvent(QStringLiteral("click_jobs_tab"),
                                            QJsonObject{{QStringLiteral("tab"), tab}});
    // The index is stored before the rebuild, which reads it for the tabs, the button and the
    // page. An index beyond the visible tabs falls back to 0 there.
    m_selectedIndex = index;
    rebuildStrip();
}

void JobsTabBarView::clearCompleted()
{
    coreTransferredJobProvider().clear();
    rebuildStrip();
}

void JobsTabBarView::clearJobStateLogs()
{
    jobStateLogProvider().clear();
    rebuildStrip();
}

void JobsTabBarView::rebuildStrip()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const int count = visibleTabCount();
    // A Log tab that goes while it is selected hands over to the Transfer tab.
    if (m_selectedIndex >= count)
        m_selectedIndex = 0;
    // Taken after the tab count is known to be current; tabWidth divides by the visible tabs only,
    // so the hidden one gets -1 instead of a share.
    const int width = tabWidth();
    for (int i = 0; i < m_tabs.size(); ++i) {
        CustomTabItem::Options options;
        options.label = i == 0 ? l10n.transfer() : i == 1 ? l10n.completed() : l10n.log();
        options.index = i;
        options.selectedIndex = m_selectedIndex;
        options.selected = i == m_selectedIndex;
        options.width = i < count ? width : -1;
        // The index is captured by value, so each tab keeps its own number after the loop has
        // ended.
        options.onTap = [this, i] { selectTab(i); };
        m_tabs[i]->setOptions(std::move(options));
        m_tabs[i]->setVisible(i < count);
    }
    // The running jobs have nothing to clear. The tooltip then holds the log text, which goes
    // unseen because the button is hidden.
    m_clearButton->setVisible(m_selectedIndex == 1 || m_selectedIndex == 2);
    m_clearButton->setToolTip(m_selectedIndex == 1 ? l10n.clearCompletedJobs() : l10n.clearAllLogs());
    m_stack->setCurrentIndex(m_selectedIndex);
}

void JobsTabBarView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    // The tint is baked into the pixmap, so a theme change needs a new icon. The pixel ratio keeps
    // it sharp on scaled displays.
    m_clearButton->setIcon(
        QIcon(components::tintedIcon(QIcon(QStringLiteral(":/assets/images/icons/trash.svg")), 20,
                                     theme.colors.onSurface, devicePixelRatioF())));
}

void JobsTabBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tab width is computed from the pane's width, so each resize has to hand out new widths.
    rebuildStrip();
}
