/*
 * Builds the jobs pane as a QTabWidget holding three lists and fills the third from the job state
 * log. A language change runs retranslate, while a change of the log or of the settings runs
 * reloadLog, which reads both holders afresh. The constructor calls both once for the first texts
 * and rows.
 */
#include "view/jobs/jobs_tab/jobs_tab_bar_view.h"

#include "controller/provider/job_state_log_provider.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

JobsTabBarView::JobsTabBarView(OpenRemotes onOpenRemotes, QWidget* parent)
    : QWidget(parent), m_onOpenRemotes(std::move(onOpenRemotes))
{
    setObjectName(QStringLiteral("JobsTabBarView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    // The tabs start without a title. retranslate finds them by position, so the order of these
    // calls has to match its indexes 0 to 2.
    m_tabs->addTab(new QListWidget, QString());
    m_tabs->addTab(new QListWidget, QString());
    m_log = new QListWidget;
    m_tabs->addTab(m_log, QString());
    layout->addWidget(m_tabs);
    connect(&jobStateLogProvider(), &NotifierBase::changed, this, &JobsTabBarView::reloadLog);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &JobsTabBarView::retranslate);
    connect(&settingsControllerProvider(), &NotifierBase::changed, this, &JobsTabBarView::reloadLog);
    retranslate();
    reloadLog();
}

void JobsTabBarView::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_tabs->setTabText(0, l10n.transfer());
    m_tabs->setTabText(1, l10n.completed());
    m_tabs->setTabText(2, l10n.log());
}

void JobsTabBarView::reloadLog()
{
    // Clearing first keeps repeated calls from doubling the lines, and leaves the list empty when
    // the setting is off.
    m_log->clear();
    if (!settingsControllerProvider().state().showJobStateLog)
        return;
    // The five texts go to one arg call, which replaces all markers in a single pass; a "%1"
    // inside the details is therefore kept as text.
    for (const JobStateLogItem& item : jobStateLogProvider().state())
        m_log->addItem(QStringLiteral("%1  %2  %3  %4  %5")
                           .arg(item.timestamp.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), item.eventType,
                                item.jobType, operationStatusText(item.operationStatus), item.details));
}
