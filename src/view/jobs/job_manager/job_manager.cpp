#include "view/jobs/job_manager/job_manager.h"

#include "controller/connection_controller.h"
#include "controller/engine_job_stopper.h"
#include "controller/job_group_info.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/task_scheduler.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "util/job_run.h"
#include "util/schedule_util.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/dlg_util.h"
#include "view/jobs/job_manager/job_history_dlg.h"
#include "view/jobs/job_manager/job_manager_texts.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/launch_url.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 70;
const int kWidths[JobListModel::ColumnCount] = {40, 230, 180, 150, 150, 150, 150, 70};

bool isTopLevelJob(const Job& job)
{
    return job.isChildJob.value != QStringLiteral("true");
}

std::optional<JobConfigReader> configOf(const Job& job)
{
    return JobConfigReader::parse(job.configJson.valueOr({}));
}
} // namespace

// ---- List model ----------------------------------------------------------------------------

void JobListModel::setRows(std::vector<Job> rows, QSet<qint64> expanded, qint64 selectedId)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_expanded = std::move(expanded);
    m_selectedId = selectedId;
    endResetModel();
}

QList<qint64> JobListModel::childIds(const Job& job)
{
    QList<qint64> ids;
    const QString text = job.anotherAddTargetList.valueOr({});
    if (text.isEmpty())
        return ids;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue& v : doc.array())
        if (v.isDouble())
            ids.append(qint64(v.toDouble()));
    return ids;
}

QString JobListModel::cellText(const Job& job, int column) const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const bool listsChildren = !job.anotherAddTargetList.valueOr({}).isEmpty();
    switch (column) {
    case Expand:
        if (childIds(job).isEmpty())
            return {};
        return m_expanded.contains(job.id.valueOr(-1)) ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
    case JobName: {
        if (!job.title.value || !listsChildren)
            return {};
        const auto config = configOf(job);
        const bool scheduled =
            config && JobConfigReader(*config).boolean(QStringLiteral("enableScheduling"), false);
        const QString arrow = job.type.valueOr(0) == Job::kOneWay   ? QStringLiteral(" \u2192 ")
                              : job.type.valueOr(0) == Job::kTwoWay ? QStringLiteral(" \u21C4 ")
                                                                    : QStringLiteral(" ");
        QString line = job.srcRemote.valueOr({}) + arrow + job.dstRemote.valueOr({});
        for (const qint64 childId : childIds(job))
            for (const Job& row : m_rows)
                if (row.id.value == childId)
                    line += QStringLiteral(", ") + row.dstRemote.valueOr({});
        return (scheduled ? QStringLiteral("\u21BB ") : QString()) + *job.title.value + u'\n' + line;
    }
    case Source:
        if (!job.srcRemote.value || !listsChildren)
            return {};
        return *job.srcRemote.value + u':' + job.srcPath.valueOr({});
    case Destination:
        if (!job.dstRemote.value)
            return {};
        return *job.dstRemote.value + u':' + job.dstPath.valueOr({});
    case UpcomingSchedule: {
        auto config = configOf(job);
        if (!config || !config->boolean(QStringLiteral("enableScheduling"), false))
            return l10n.unscheduled();
        const auto field = [&](const char* key) {
            return config->text(QString::fromLatin1(key)).value_or(QString());
        };
        const QList<QDateTime> next = getNextRunTimes(field("minutes"), field("hours"), field("daysOfWeek"),
                                                      field("daysOfMonth"), field("months"), 1, 1);
        return next.isEmpty() ? QString()
                              : next.first().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    case LastExecution:
        return JobManagerTexts::withoutSeconds(job.lastExecution.value);
    case Created:
        return JobManagerTexts::withoutSeconds(job.created.value);
    case History:
        return QStringLiteral("\u21BA");
    default:
        return {};
    }
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Job& job = m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(job, column);
    case Qt::ToolTipRole:
        return column == JobName       ? job.title.valueOr({})
               : column <= Destination ? cellText(job, column)
                                       : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (column == Expand || column == Created || column == History ? Qt::AlignHCenter : Qt::AlignLeft));
    case Qt::BackgroundRole:
        if (job.id.valueOr(-2) == m_selectedId)
            return currentAppTheme().colors.primary.lighter(170);
        return {};
    case Qt::ForegroundRole:
        return currentAppTheme().colors.onSurface;
    case Qt::FontRole:
        if (column == UpcomingSchedule &&
            cellText(job, column) != AppLocalizations::current().unscheduled()) {
            QFont font;
            font.setUnderline(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (section) {
    case JobName:
        return l10n.jobName();
    case Source:
        return l10n.source();
    case Destination:
        return l10n.destination();
    case UpcomingSchedule:
        return l10n.upcomingSchedule();
    case LastExecution:
        return l10n.lastExecution();
    case Created:
        return l10n.createdAt();
    case History:
        return l10n.history();
    default:
        return QString();
    }
}

// ---- Dialog --------------------------------------------------------------------------------

CustomDialog* JobManager::show(QWidget* context)
{
    std::optional<QString> connection;
    if (const auto selected = connectionControllerProvider().selectedConnection())
        connection = selected->displayName;
    auto* content = new JobManager(connection);
    auto* dialog = new CustomDialog(new QWidget, content, {}, 0, context);
    dialog->setObjectName(QStringLiteral("jobManagerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(content, &JobManager::closeRequested, dialog, &QDialog::reject);
    dialog->open();
    return dialog;
}

JobManager::JobManager(std::optional<QString> connectionName, QWidget* parent)
    : QWidget(parent), m_connectionName(std::move(connectionName)), m_model(new JobListModel(this)),
      m_table(new QTableView), m_content(new QStackedWidget)
{
    setObjectName(QStringLiteral("jobManager"));
    const AppLocalizations& l10n = AppLocalizations::current();

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(CustomDialogFrame::makeTitleLabel(l10n.jobs()), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u2715"));
    connect(close, &QToolButton::clicked, this, &JobManager::closeRequested);
    titleRow->addWidget(close);

    m_table->setObjectName(QStringLiteral("jobList"));
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < JobListModel::ColumnCount; ++c)
        m_table->horizontalHeader()->resizeSection(c, kWidths[c]);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const int row = index.row();
        if (row < 0 || row >= int(m_model->rows().size()))
            return;
        const Job& job = m_model->rows()[size_t(row)];
        if (index.column() == JobListModel::Expand && !JobListModel::childIds(job).isEmpty())
            toggleExpand(job.id.valueOr(-1));
        else if (index.column() == JobListModel::History)
            showHistory(row);
        else
            tapRow(row);
    });
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_content->addWidget(spinnerPage);
    m_content->addWidget(m_table);

    auto* actions = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text, Action action, bool needsSelection) {
        auto* b = new CustomFilledButton(text, std::move(action));
        b->setObjectName(QString::fromLatin1(name));
        if (needsSelection)
            m_selectionButtons.append(b);
        actions->addWidget(b);
        actions->addStretch(1);
        return b;
    };
    button(
        "addJobButton", l10n.addJob(), [this] { addJob(); }, false);
    button(
        "editJobButton", l10n.editJob(), [this] { editJob(); }, true);
    button(
        "duplicateButton", l10n.duplicate(), [this] { duplicateJob(); }, true);
    button(
        "deleteButton", l10n.delete_(), [this] { deleteJob(); }, true);
    auto* line = new QWidget;
    line->setFixedSize(1, 20);
    line->setStyleSheet(QStringLiteral("background: grey;"));
    actions->addWidget(line);
    actions->addStretch(1);
    button(
        "dryRunButton", l10n.dryRun(), [this] { dryRun(); }, true);
    m_runButton = button(
        "runButton", l10n.run(), [this] { runJob(); }, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->addLayout(titleRow);
    layout->addWidget(new CustomContainerInDlg(m_content, 1140, 400));
    layout->addLayout(actions);

    // The Run label follows the tracked engine jobs; finished runs write their times.
    connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, this, [this] {
        updateButtons();
        QPointer<JobManager> self(this);
        [](QPointer<JobManager> self) -> QCoro::Task<void> {
            QList<Job> all;
            try {
                all = co_await Job::getAll();
            } catch (const std::exception&) {
                co_return;
            }
            if (!self)
                co_return;
            self->m_allJobs = std::move(all);
            self->rebuildRows();
        }(self);
    });
    updateButtons();
    readJobs();
}

void JobManager::refreshJobs()
{
    m_loading = true;
    m_content->setCurrentIndex(0);
    readJobs();
}

QCoro::Task<void> JobManager::readJobs()
{
    QPointer<JobManager> self(this);
    QList<Job> all;
    try {
        all = co_await Job::getAll();
    } catch (const std::exception&) {
        // An unreadable store lists nothing; nothing stored is touched.
    }
    if (!self)
        co_return;
    m_allJobs = std::move(all);
    m_selectedId = -1;
    m_loading = false;
    m_content->setCurrentIndex(1);
    rebuildRows();
    updateButtons();
    emit jobsRead();
}

void JobManager::rebuildRows()
{
    std::vector<Job> rows;
    rows.reserve(size_t(m_allJobs.size()));
    QHash<qint64, const Job*> byId;
    for (const Job& job : m_allJobs)
        if (job.id.value && !byId.contains(*job.id.value))
            byId.insert(*job.id.value, &job);
    for (const Job& job : m_allJobs) {
        if (!isTopLevelJob(job) || job.connectionName.value != m_connectionName)
            continue;
        rows.push_back(job);
        if (!m_expanded.contains(job.id.valueOr(-1)))
            continue;
        for (const qint64 childId : JobListModel::childIds(job))
            if (const Job* child = byId.value(childId))
                rows.push_back(*child);
    }
    m_model->setRows(std::move(rows), m_expanded, m_selectedId);
}

void JobManager::toggleExpand(qint64 id)
{
    if (m_expanded.contains(id))
        m_expanded.remove(id);
    else
        m_expanded.insert(id);
    rebuildRows();
}

void JobManager::tapRow(int row)
{
    const Job& job = m_model->rows()[size_t(row)];
    if (job.isChildJob.value != QStringLiteral("false"))
        return; // child rows (and rows of an unknown kind) cannot be selected
    m_selectedId = job.id.valueOr(-1);
    m_model->setRows(m_model->rows(), m_expanded, m_selectedId);
    updateButtons();
}

std::optional<Job> JobManager::selectedJob() const
{
    for (const Job& job : m_model->rows())
        if (job.id.valueOr(-2) == m_selectedId)
            return job;
    return std::nullopt;
}

QList<int> JobManager::runningEngineJobs() const
{
    QList<int> running;
    const auto job = selectedJob();
    if (!job)
        return running;
    QSet<qint64> ids{job->id.valueOr(-1)};
    for (const qint64 childId : JobListModel::childIds(*job))
        for (const Job& j : m_allJobs)
            if (j.id.value == childId)
                ids.insert(childId);
    for (const JobStatsItemJobId& entry : jobStatsByJobIdProvider().state()) {
        const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(entry.jobId));
        if (info && info->jobManagerJobId && ids.contains(*info->jobManagerJobId) &&
            !running.contains(entry.jobId))
            running.append(entry.jobId);
    }
    return running;
}

void JobManager::updateButtons()
{
    const bool selected = selectedJob().has_value();
    const AppLocalizations& l10n = AppLocalizations::current();
    m_runButton->setText(!runningEngineJobs().isEmpty() ? l10n.running() : l10n.run());
    for (CustomFilledButton* b : m_selectionButtons)
        b->setStyleSheet(selected ? QString() : QStringLiteral("color: grey;"));
}

void JobManager::addJob()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_add_job"));
    QPointer<JobManager> self(this);
    SyncJobDlg::show(window(), SyncJobDlgType::add, [self] {
        if (self)
            self->refreshJobs();
    });
}

void JobManager::editJob()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_job"));
    const auto job = selectedJob();
    if (!job)
        return;
    QPointer<JobManager> self(this);
    SyncJobDlg::show(
        window(), SyncJobDlgType::edit,
        [self] {
            if (self)
                self->refreshJobs();
        },
        0, *job);
}

QCoro::Task<void> JobManager::duplicateJob()
{
    const auto selected = selectedJob();
    if (!selected)
        co_return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_duplicate_job"));
    QStringList listed;
    for (const Job& row : m_model->rows())
        if (row.title.value)
            listed.append(*row.title.value);
    const QString title = JobManagerTexts::duplicateTitle(selected->title.valueOr({}), listed);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const auto copyOf = [&](const Job& from) {
        Job copy;
        copy.title = title;
        copy.type = from.type.value;
        copy.srcRemote = from.srcRemote.value;
        copy.srcPath = from.srcPath.value;
        copy.dstRemote = from.dstRemote.value;
        copy.dstPath = from.dstPath.value;
        copy.configJson = from.configJson.value;
        copy.lastExecution = QString();
        copy.created = now;
        copy.lastUpdated = now;
        copy.connectionName = m_connectionName;
        return copy;
    };
    // Parent and children in one transaction: a failure stores nothing.
    QList<Job> children;
    for (const qint64 childId : JobListModel::childIds(*selected))
        for (const Job& j : m_allJobs)
            if (j.id.value == childId) {
                Job child = copyOf(j);
                child.isChildJob = QStringLiteral("true");
                children.append(child);
                break;
            }
    Job parent = copyOf(*selected);
    parent.isChildJob = QStringLiteral("false");
    QList<int> childParent(children.size(), 0);
    QList<int> parentChildren;
    for (int i = 0; i < children.size(); ++i)
        parentChildren.append(i);
    QPointer<JobManager> self(this);
    try {
        co_await Job::insertLinked({parent}, children, childParent, {parentChildren});
    } catch (const std::exception&) {
        // Nothing was stored; the list is read again as it is.
    }
    TaskScheduler::instance().rescheduleTasks();
    if (self)
        co_await self->readJobs();
}

void JobManager::deleteJob()
{
    const auto selected = selectedJob();
    if (!selected)
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_job"));
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* message = new QLabel(l10n.confirmDeleteThisJob(selected->title.valueOr({})));
    message->setObjectName(QStringLiteral("deleteJobMessage"));
    auto* cancel = new CustomFilledButton(l10n.cancel(), {});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* remove = new CustomFilledButton(l10n.delete_(), {});
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    auto* confirm = new CustomDialog(l10n.confirmDelete(), message, {cancel, remove},
                                     CustomDialogFrame::kDefaultContentSpacing, window());
    confirm->setObjectName(QStringLiteral("confirmDeleteJobDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    cancel->setAction([confirm] { confirm->reject(); });
    QPointer<JobManager> self(this);
    const Job job = *selected;
    remove->setAction([self, confirm, job] {
        confirm->accept();
        [](QPointer<JobManager> self, Job job) -> QCoro::Task<void> {
            try {
                for (const qint64 childId : JobListModel::childIds(job)) {
                    co_await Job::deleteJob(childId);
                    co_await History::deleteAll(childId);
                }
                co_await Job::deleteJob(job.id.valueOr(-1));
                co_await History::deleteAll(job.id.valueOr(-1));
            } catch (const std::exception&) {
                // What was deleted stays deleted; the reread shows what is left.
            }
            TaskScheduler::instance().rescheduleTasks();
            if (self)
                co_await self->readJobs();
        }(self, job);
    });
    confirm->open();
}

void JobManager::dryRun()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_dry_run_job"));
}

QCoro::Task<void> JobManager::runJob()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_run_job"));
    const auto selected = selectedJob();
    if (!selected)
        co_return;
    const Job job = *selected;
    const QList<int> running = runningEngineJobs();
    QPointer<JobManager> self(this);
    QList<Job> children;
    for (const qint64 childId : JobListModel::childIds(job))
        try {
            children.append(co_await Job::get(childId));
        } catch (const std::exception&) {
            children.append(Job{});
        }
    if (!running.isEmpty()) {
        const AppLocalizations& l10n = AppLocalizations::current();
        const bool proceed =
            co_await showConfirmDialog(l10n.jobAlreadyProgress(), l10n.warning(), l10n.proceed());
        if (!proceed || !self)
            co_return;
        // The old run must end before the new one writes to the same destination.
        const QList<int> left = co_await EngineJobStopper{}.stopAndWait(running);
        if (!left.isEmpty()) {
            QStringList ids;
            for (int id : left)
                ids.append(QString::number(id));
            if (self)
                showAlertDialog(
                    l10n.close(),
                    QStringLiteral("The running job did not stop (engine job %1); it was not started again.")
                        .arg(ids.join(QStringLiteral(", "))),
                    self->window(), l10n.error());
            if (self)
                emit self->runFinished(false);
            co_return;
        }
    }
    if (!self)
        co_return;
    co_await self->runWithGuard(job, children);
}

QCoro::Task<void> JobManager::runWithGuard(Job job, QList<Job> children)
{
    if (job.type.valueOr(0) != Job::kTwoWay) {
        co_await startRun(job, children, false);
        co_return;
    }
    History latest; // unreadable: asked as a first run, the safe side
    try {
        latest = co_await History::getLatestHistoryOfJob(job.id.valueOr(-1));
    } catch (const std::exception&) {
    }
    const bool failed = latest.status.value == QStringLiteral("error");
    if (latest.id.value && !failed) {
        co_await startRun(job, {}, false);
        co_return;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    auto* message = new QLabel(failed ? l10n.confirmRunBisyncJobWasFailedBefore()
                                      : l10n.confirmRunBisyncJobWithResyncItIsFirstRun());
    message->setObjectName(QStringLiteral("resyncMessage"));
    bodyLayout->addWidget(message);
    bodyLayout->addSpacing(15);
    auto* link = new QLabel(
        QStringLiteral("<a href=\"https://rclone.org/bisync/#resync\">What is --resync option?</a>"));
    link->setObjectName(QStringLiteral("resyncLink"));
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, link, [](const QString& url) { launchURLQuietly(url); });
    bodyLayout->addWidget(link);
    bodyLayout->addSpacing(15);
    auto* cancel = new CustomFilledButton(l10n.cancel(), {});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* without = new CustomFilledButton(l10n.runWithoutResync(), {});
    without->setObjectName(QStringLiteral("runWithoutResyncButton"));
    auto* with = new CustomFilledButton(l10n.runWithResync(), {});
    with->setObjectName(QStringLiteral("runWithResyncButton"));
    auto* confirm = new CustomDialog(l10n.confirmRun(), body, {cancel, without, with},
                                     CustomDialogFrame::kDefaultContentSpacing, window());
    confirm->setObjectName(QStringLiteral("resyncDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<JobManager> self(this);
    cancel->setAction([confirm] { confirm->reject(); });
    without->setAction([self, confirm, job] {
        confirm->accept();
        if (self)
            self->startRun(job, {}, false);
    });
    with->setAction([self, confirm, job] {
        confirm->accept();
        if (self)
            self->startRun(job, {}, true);
    });
    confirm->open();
}

QCoro::Task<void> JobManager::startRun(Job job, QList<Job> children, bool withResync)
{
    QPointer<JobManager> self(this);
    bool started = false;
    co_await runSyncAndShowDialog(ViewRef::global(), job, children, withResync,
                                  [self, &started](const QString& title, const QString& message, bool ok) {
                                      started = ok;
                                      if (self)
                                          showAlertDialog(AppLocalizations::current().close(), message,
                                                          self->window(), title);
                                  });
    if (self)
        emit self->runFinished(started);
}

JobHistoryTarget JobManager::historyTarget(const Job& job)
{
    return JobHistoryTarget{job.id.valueOr(-1), job.title.valueOr({}), job.type.valueOr(Job::kOneWay),
                            job.dstRemote.valueOr({}), job.dstPath.valueOr({})};
}

JobHistorySource JobManager::storeHistorySource()
{
    JobHistorySource source;
    // The rows are made on the database worker: a long history reaches the event loop ready
    // to show. Same bounds as the store's date-range read.
    source.read = [](qint64 jobId, std::optional<QDateTime> from,
                     std::optional<QDateTime> to) -> QCoro::Task<QList<JobHistoryRow>> {
        QString where = QStringLiteral("WHERE jobId = ?");
        QVariantList args{jobId};
        if (from || to) {
            where += QStringLiteral(" AND startTime BETWEEN ? AND ?");
            args << ::History::isoText(from ? *from : QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
                 << ::History::isoText(to ? *to : QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
        }
        try {
            Database* db = co_await database();
            co_return co_await db->run<QList<JobHistoryRow>>([where, args](SqlConnection& sql) {
                QList<JobHistoryRow> rows;
                const QList<SqlRow> found = sql.query(QStringLiteral("SELECT * FROM history ") + where, args);
                rows.reserve(found.size());
                for (const SqlRow& row : found) {
                    const ::History h = ::History::fromRow(row);
                    rows.append(JobHistoryRow{h.id.valueOr(0), h.executionType.value, h.startTime.value,
                                              h.elapsedTime.value, h.status.valueOr({}), h.numBytes.value,
                                              h.numFiles.value});
                }
                return rows;
            });
        } catch (const std::exception&) {
            // An unreadable store shows no runs.
            co_return QList<JobHistoryRow>{};
        }
    };
    source.remove = [](qint64 id) { ::History::deleteHistory(id); };
    source.removeAll = [](qint64 jobId) { ::History::deleteAll(jobId); };
    return source;
}

void JobManager::showHistory(int row)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_job_history"));
    const Job clicked = m_model->rows()[size_t(row)];
    QPointer<JobManager> self(this);
    [](QPointer<JobManager> self, Job clicked) -> QCoro::Task<void> {
        Job first = clicked;
        if (clicked.isChild())
            try {
                first = co_await Job::get(clicked.parentId.valueOr({}).toLongLong());
            } catch (const std::exception&) {
            }
        if (!self)
            co_return;
        QList<JobHistoryTarget> targets{historyTarget(first)};
        int initialTab = 0;
        for (const qint64 childId : JobListModel::childIds(first))
            for (const Job& j : self->m_allJobs)
                if (j.id.value == childId) {
                    targets.append(historyTarget(j));
                    if (j.dstRemote == clicked.dstRemote && j.dstPath == clicked.dstPath)
                        initialTab = int(targets.size()) - 1;
                    break;
                }
        JobHistoryDlg::show(self->window(), targets, initialTab, storeHistorySource());
    }(self, clicked);
}
