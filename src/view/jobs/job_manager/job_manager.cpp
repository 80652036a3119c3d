/*
 * Builds the job manager dialog and carries out what its buttons, cells and menu ask for, from
 * editing and deleting stored jobs to running, exporting and importing them. A read of the store
 * fills m_allJobs, listRows picks, sorts and expands that list into rows, and showRows hands them
 * to the model. Selection, expansion and sort order live here and go along with the rows. Waiting
 * work is done in coroutines on the event loop; the dialog can close during a wait, so they test a
 * QPointer before touching members. A generation number keeps a slow listing from replacing a
 * newer one.
 */
#include "view/jobs/job_manager/job_manager.h"

#include "controller/connection_controller.h"
#include "controller/engine_job_stopper.h"
#include "controller/fetchremotelist.h"
#include "controller/file_operation.h"
#include "controller/job_group_info.h"
#include "controller/jobs/job_import_export.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/task_scheduler.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "model/remote_item.h"
#include "model/sync_items_info.h"
#include "util/schedule_util.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "util/worker_thread.h"
#include "view/components/component_support.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/item_display.h"
#include "view/explorer/remote_icon.h"
#include "view/jobs/dry_run_dlg.h"
#include "view/jobs/job_manager/job_history_dlg.h"
#include "view/jobs/job_manager/job_list_model.h"
#include "view/jobs/job_manager/job_manager_texts.h"
#include "view/jobs/job_manager/job_name_delegate.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/launch_url.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace {
constexpr int kRowHeight = 70;
// In the order of JobListModel::Column, so a new column needs its width at the same place. The
// widths add up to 1120 pixels.
const int kWidths[JobListModel::ColumnCount] = {40, 230, 180, 150, 150, 150, 150, 70};

// Missing texts become empty ones and a missing type counts as one-way, so the dry run gets a
// complete record from an incomplete job.
DryRunJob dryRunJobOf(const Job& job)
{
    return DryRunJob{job.srcRemote.valueOr({}),           job.srcPath.valueOr({}),
                     job.dstRemote.valueOr({}),           job.dstPath.valueOr({}),
                     int(job.type.valueOr(Job::kOneWay)), job.configJson.valueOr({})};
}

// A job whose flag is missing counts as top-level and is listed, while tapRow wants the exact text
// "false" before it selects a row.
bool isTopLevelJob(const Job& job)
{
    return job.isChildJob.value != QStringLiteral("true");
}

} // namespace

// ---- Dialog --------------------------------------------------------------------------------

DraggableDialog* JobManager::show(QWidget* context)
{
    // Read once, at opening. With no connection selected the value stays absent, and listRows then
    // matches the top-level jobs that were stored without a connection name.
    std::optional<QString> connection;
    if (const auto selected = connectionControllerProvider().selectedConnection())
        connection = selected->displayName;
    auto* content = new JobManager(connection);
    // Moved by its title area, like the sync-job dialog.
    auto* frame = new CustomDialogFrame(new QWidget, content, {}, 0);
    auto* dialog = new DraggableDialog(frame, kDialogWidth, kDialogHeight, context);
    dialog->setObjectName(QStringLiteral("jobManagerDialog"));
    // Closing destroys the manager along with its dialog, even while one of its coroutines is
    // waiting. This is why they look at a QPointer after a wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(content, &JobManager::closeRequested, dialog, &QDialog::reject);
    dialog->open();
    return dialog;
}

JobManager::JobManager(std::optional<QString> connectionName, QWidget* parent, Collaborators collaborators)
    : QWidget(parent), m_connectionName(std::move(connectionName)), m_collaborators(std::move(collaborators)),
      m_model(new JobListModel(this)), m_table(new QTableView), m_content(new QStackedWidget)
{
    setObjectName(QStringLiteral("jobManager"));
    const AppLocalizations& l10n = AppLocalizations::current();
    // A collaborator the caller leaves unset gets the application's own dialog, so browse and
    // dryRunPresenter can be called further down without a test.
    if (!m_collaborators.browse)
        m_collaborators.browse = [](QWidget* context, BrowseRemoteFolderDialog::Config config) {
            return BrowseRemoteFolderDialog::show(context, std::move(config));
        };
    if (!m_collaborators.dryRunPresenter)
        m_collaborators.dryRunPresenter = [](QWidget* context) { return makeDryRunPresenter(context); };

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(CustomDialogFrame::makeTitleLabel(l10n.jobs()), 1);
    m_settingsButton = new QToolButton;
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setAutoRaise(true);
    // The menu opens as soon as the button is pressed, so the button needs no click handler. The
    // style sheet below removes the small arrow Qt would draw for it.
    m_settingsButton->setPopupMode(QToolButton::InstantPopup);
    m_settingsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    const QColor onSurface = currentAppTheme().colors.onSurface;
    const qreal dpr = devicePixelRatioF();
    // Captures by reference, which holds because it is called only while the constructor runs. The
    // icons take the text colour of the theme current at that moment.
    const auto icon = [&](const char* file) {
        return QIcon(components::tintedIcon(
            QIcon(QStringLiteral(":/assets/images/icons/") + QLatin1String(file)), 24, onSurface, dpr));
    };
    m_settingsButton->setIcon(icon("gear.svg"));
    m_settingsButton->setIconSize(QSize(24, 24));
    auto* menu = new QMenu(m_settingsButton);
    menu->setObjectName(QStringLiteral("jobSettingsMenu"));
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; } QMenu::item { padding: 14px 24px 14px 12px; }")
            .arg(currentAppTheme().colors.surface.name()));
    QAction* exportAction = menu->addAction(icon("arrow_up.svg"), l10n.export_());
    exportAction->setObjectName(QStringLiteral("exportJobsAction"));
    exportAction->setData(QStringLiteral("export"));
    connect(exportAction, &QAction::triggered, this, [this] { exportJobs(); });
    QAction* importAction = menu->addAction(icon("browser_download.svg"), l10n.import());
    importAction->setObjectName(QStringLiteral("importJobsAction"));
    importAction->setData(QStringLiteral("import"));
    connect(importAction, &QAction::triggered, this, [this] { importJobs(); });
    m_settingsButton->setMenu(menu);
    titleRow->addWidget(m_settingsButton);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u2715"));
    connect(close, &QToolButton::clicked, this, &JobManager::closeRequested);
    titleRow->addWidget(close);

    m_table->setObjectName(QStringLiteral("jobList"));
    // Titles too long for their column end in "…", the whole title in their tooltip.
    m_table->setHorizontalHeader(
        new ElidingHeaderView(m_table->style()->pixelMetric(QStyle::PM_HeaderMargin), m_table));
    m_table->setModel(m_model);
    // Qt's own selection is off: the chosen job is m_selectedId, which the model paints as a
    // background. The current index still moves with the arrow keys, and Space acts on it.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionsClickable(true);
    // No column is sorted at first. sortBy turns the indicator on with the first click on a column
    // it can sort.
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &JobManager::sortBy);
    // The columns keep their widths in every language, so the last one stays within the list.
    for (int c = 0; c < JobListModel::ColumnCount; ++c)
        m_table->horizontalHeader()->resizeSection(c, kWidths[c]);
    m_table->setItemDelegate(new JobNameDelegate(m_model, m_table));
    // Tab goes on from the list to the buttons; the arrows move in it and Space chooses a row.
    m_table->setTabKeyNavigation(false);
    // Two filters, because key presses arrive at the table and mouse events at its viewport.
    // eventFilter tells them apart by the watched object.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    // The view emits clicked while it handles the mouse release, after the viewport's filter has
    // seen that event, so m_pressPos is already set when onCellClicked reads it.
    connect(m_table, &QTableView::clicked, this, &JobManager::onCellClicked);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of these two calls fixes the page numbers: 0 is the spinner and 1 the table.
    // refreshJobs and readJobs switch pages by these numbers.
    m_content->addWidget(spinnerPage);
    m_content->addWidget(m_table);

    auto* actions = new QHBoxLayout;
    // A button that needs a selection is remembered in m_selectionButtons, where updateButtons
    // mutes its label. That does not replace a test: the handlers of those buttons return by
    // themselves when no job is selected.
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
    layout->addWidget(new CustomContainerInDlg(m_content, kDialogWidth, kDialogHeight));
    layout->addLayout(actions);

    // The Run label follows the tracked engine jobs; finished runs write their times. A run's
    // end is told by its published folders and finished files, which come after its times were
    // written, also for a run too short to have shown live figures.
    const auto reload = [this] {
        // The label depends on the tracked jobs in memory, so it can change at once; the new run
        // times have to wait for the store.
        updateButtons();
        // The pointer is passed as a parameter, not captured: a parameter is copied into the
        // coroutine's frame, while the captures of this temporary lambda would be gone after the
        // first wait.
        QPointer<JobManager> self(this);
        [](QPointer<JobManager> self) -> QCoro::Task<void> {
            QList<Job> all;
            try {
                all = co_await Job::getAll();
            } catch (const std::exception&) {
                // A failed read here leaves the rows on screen as they are. readJobs, in contrast,
                // goes on with an empty list.
                co_return;
            }
            if (!self)
                co_return;
            // Selection and page are left alone, unlike in readJobs: a run that ends in the
            // background must not take the user's chosen job away or bring up the spinner.
            self->takeJobs(std::move(all));
            co_await self->rebuildRowsAside();
        }(self);
    };
    connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, this, reload);
    connect(&jobStatusProvider(), &NotifierBase::changed, this, reload);
    connect(&coreTransferredJobProvider(), &NotifierBase::changed, this, reload);
    // No rows are listed yet, so the buttons that need a selection start out muted. readJobs
    // returns at its first wait, and the rows follow later from the event loop.
    updateButtons();
    readJobs();
}

JobManager::~JobManager()
{
    // Only the manager's own list is released here; the model holds separate copies of the listed
    // jobs and releases them in its destructor.
    freeOnStoreThread(std::move(m_allJobs));
}

// Brings up the spinner until the new rows are there. Callers that want the old list to stay
// usable meanwhile, such as importJobs, call readJobs directly.
void JobManager::refreshJobs()
{
    m_loading = true;
    m_content->setCurrentIndex(0);
    readJobs();
}

// Reads the store, drops the selection, lists the jobs and then shows the table. Expanded ids and
// sort order outlive the reread. On a failed read the list stays empty and the dialog still leaves
// its spinner.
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
    takeJobs(std::move(all));
    // Reset before the rows are rebuilt, because showRows passes this value to the model together
    // with them. The selected job may be gone from the store.
    m_selectedId = -1;
    co_await rebuildRowsAside();
    // Tested a second time because listing is a wait of its own, during which the dialog can close
    // as well.
    if (!self)
        co_return;
    m_loading = false;
    m_content->setCurrentIndex(1);
    // Comes after the rows: whether a job is selected is decided by searching the model's rows,
    // not by the id alone.
    updateButtons();
    emit jobsRead();
}

// Freeing thousands of records takes time, so the old list moves to the store's thread. Pointers
// or references into m_allJobs do not survive this call, so none may be held across a wait.
void JobManager::takeJobs(QList<Job> all)
{
    freeOnStoreThread(std::exchange(m_allJobs, std::move(all)));
}

// Works from its arguments alone, since rebuildRowsAside runs it on a worker thread; it must not
// read members or widgets. Take job 1 with children 2 and 3, and job 4 without any: with 1
// expanded the rows are 1, 2, 3, 4, otherwise 1, 4.
JobManager::ListedRows JobManager::listRows(const QList<Job>& all,
                                            const std::optional<QString>& connectionName,
                                            const QSet<qint64>& expanded, int sortColumn,
                                            Qt::SortOrder sortOrder)
{
    ListedRows result;
    std::vector<Job>& rows = result.rows;
    rows.reserve(size_t(all.size()));
    // Holds pointers into the caller's list, which must stay unchanged until the function returns.
    // Jobs of every connection go in, so a child is found whatever connection it carries; where an
    // id occurs twice, the first job counts.
    QHash<qint64, const Job*> byId;
    for (const Job& job : all)
        if (job.id.value && !byId.contains(*job.id.value))
            byId.insert(*job.id.value, &job);
    // Pointers are sorted instead of jobs, so no record is copied before its final place is known.
    std::vector<const Job*> listed;
    for (const Job& job : all)
        if (isTopLevelJob(job) && job.connectionName.value == connectionName)
            listed.push_back(&job);
    if (sortColumn == JobListModel::LastExecution || sortColumn == JobListModel::Created) {
        // By the shown text; each parent keeps its children right after it.
        const auto key = [sortColumn](const Job* job) {
            return JobManagerTexts::withoutSeconds(
                sortColumn == JobListModel::Created ? job->created.value : job->lastExecution.value);
        };
        // Descending order swaps the two operands instead of negating the result: a negated
        // comparison would call equal keys smaller than each other, which std::stable_sort does
        // not allow. Jobs with the same shown time keep their order from the store in both
        // directions.
        std::stable_sort(listed.begin(), listed.end(), [&](const Job* a, const Job* b) {
            return sortOrder == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
    }
    for (const Job* job : listed) {
        rows.push_back(*job);
        if (!expanded.contains(job->id.valueOr(-1)))
            continue;
        // Children follow in the order of the parent's own list, not by the chosen sort. An id
        // without a stored job adds no row.
        for (const qint64 childId : JobListModel::childIds(*job))
            if (const Job* child = byId.value(childId))
                rows.push_back(*child);
    }
    for (const auto& [id, job] : byId.asKeyValueRange())
        result.destinations.insert(id, job->dstRemote.valueOr({}));
    return result;
}

// Selection is taken at this moment, not when the listing began, so a row chosen during a listing
// in the background stays chosen. Expansion still fits the rows, because toggling it raises the
// generation and makes an older listing drop out.
void JobManager::showRows(ListedRows listed)
{
    m_model->setRows(std::move(listed.rows), m_expanded, m_selectedId, std::move(listed.destinations));
}

// Lists on the event loop, so a click on a header or an arrow shows its effect before the handler
// returns. Raising the generation makes a listing still under way on the worker give up its
// result.
void JobManager::rebuildRows()
{
    ++m_rowsGeneration;
    showRows(listRows(m_allJobs, m_connectionName, m_expanded, m_sortColumn, m_sortOrder));
}

// Lists on a worker thread and shows the result if nothing newer has begun. Say this listing gets
// number 5 and the user sorts meanwhile: rebuildRows makes it 6, and the older rows are dropped on
// return.
QCoro::Task<void> JobManager::rebuildRowsAside()
{
    const quint64 generation = ++m_rowsGeneration;
    QPointer<JobManager> self(this);
    // Copies of what the listing reads: the event loop may change its own meanwhile.
    ListedRows listed = co_await onWorkerThread(
        [all = m_allJobs, connection = m_connectionName, expanded = m_expanded, column = m_sortColumn,
         order = m_sortOrder] { return listRows(all, connection, expanded, column, order); });
    // The pointer is tested first, as the generation can be read only from a living manager. Rows
    // not shown are still large, so they too are freed on the store's thread.
    if (!self || generation != m_rowsGeneration) {
        freeOnStoreThread(std::move(listed.rows));
        freeOnStoreThread(std::move(listed.destinations));
        co_return;
    }
    showRows(std::move(listed));
}

bool JobManager::eventFilter(QObject* watched, QEvent* event)
{
    // Space selects the current row as a click on plain text would, but does not trigger what a
    // cell offers, such as expanding. Returning true keeps the key from the table's own handling,
    // also when no row is current.
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (const QModelIndex current = m_table->currentIndex(); current.isValid())
            tapRow(current.row());
        return true;
    }
    // Where the click fell inside its cell: the name cell's schedule icon is a link of its own.
    if (watched == m_table->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_pressPos = static_cast<QMouseEvent*>(event)->position().toPoint();
    // Mouse events are only noted and then passed on; holding them back would stop the table from
    // reporting clicks.
    return QWidget::eventFilter(watched, event);
}

// A cell with an action of its own handles the click and returns. The other cases break out of the
// switch and select the row, so an arrow cell without children behaves like plain text.
void JobManager::onCellClicked(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= int(m_model->rows().size()))
        return;
    // Refers to a row inside the model. toggleExpand replaces those rows, so the reference must
    // not be used after it; the id goes over by value and tapRow gets the row number.
    const Job& job = m_model->rows()[size_t(row)];
    switch (index.column()) {
    case JobListModel::Expand:
        if (!JobListModel::childIds(job).isEmpty()) {
            toggleExpand(job.id.valueOr(-1));
            return;
        }
        break;
    case JobListModel::History:
        showHistory(row);
        return;
    case JobListModel::JobName:
        // The link is the strip at the left edge of the cell: the icon with an inset on both
        // sides. Both positions are in viewport coordinates, so this holds when the table is
        // scrolled sideways. A child row has no name text and so no link.
        if (m_model->showsSchedule(job) && !m_model->cellText(job, JobListModel::JobName).isEmpty() &&
            m_pressPos.x() - m_table->visualRect(index).left() <
                kCellInset + kScheduleIconSize + kCellInset) {
            showSchedulePreview(row);
            return;
        }
        break;
    case JobListModel::UpcomingSchedule:
        // When no next run was found the cell is empty, and a click on it just selects the row.
        if (m_model->showsSchedule(job) &&
            !m_model->cellText(job, JobListModel::UpcomingSchedule).isEmpty()) {
            showSchedulePreview(row);
            return;
        }
        break;
    default:
        break;
    }
    tapRow(row);
}

// A first click on Created sorts ascending, a second one descending; going on to LastExecution
// starts ascending again.
void JobManager::sortBy(int column)
{
    if (column != JobListModel::LastExecution && column != JobListModel::Created)
        return; // the other columns have no value to sort by
    // The old column is compared here, so m_sortColumn may only be replaced afterwards; otherwise
    // each click would look like a repeated one.
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSortIndicator(column, m_sortOrder);
    rebuildRows();
}

// The id stays in m_expanded across rereads, so a parent opened once is still open after an edit
// or a run.
void JobManager::toggleExpand(qint64 id)
{
    if (m_expanded.contains(id))
        m_expanded.remove(id);
    else
        m_expanded.insert(id);
    rebuildRows();
}

// The row number must be valid: it is not tested here. The model is told the id for its colours,
// and the buttons follow last because they ask selectedJob.
void JobManager::tapRow(int row)
{
    const Job& job = m_model->rows()[size_t(row)];
    if (job.isChildJob.value != QStringLiteral("false"))
        return; // child rows (and rows of an unknown kind) cannot be selected
    m_selectedId = job.id.valueOr(-1);
    m_model->setSelectedId(m_selectedId);
    updateButtons();
}

// Searches the rows on display and returns a copy, which callers can keep across a wait while the
// model changes its rows. No selection (-1) does not match a job without an id (-2), so such a job
// is not returned by mistake.
std::optional<Job> JobManager::selectedJob() const
{
    for (const Job& job : m_model->rows())
        if (job.id.valueOr(-2) == m_selectedId)
            return job;
    return std::nullopt;
}

// Finds the engine jobs that belong to the selected job or to its stored children. One job here
// can have several of them, so the result is a list, which runJob passes on to be stopped.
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
        // The group information may already hang on the entry; if not, it is looked up by the
        // engine job's key. An entry without it cannot be tied to a job here and is left out.
        const JobGroupInfoPtr info = entry.info ? entry.info : getJobGroupInfo(jobGroupKey(entry.jobId));
        if (info && info->jobManagerJobId && ids.contains(*info->jobManagerJobId) &&
            !running.contains(entry.jobId))
            running.append(entry.jobId);
    }
    return running;
}

// Call this after a change of selection, rows or tracked jobs; the texts do not follow by
// themselves. The run button stays usable while its job is running, and runJob then asks before
// starting again.
void JobManager::updateButtons()
{
    const bool selected = selectedJob().has_value();
    const AppLocalizations& l10n = AppLocalizations::current();
    m_runButton->setText(!runningEngineJobs().isEmpty() ? l10n.running() : l10n.run());
    for (CustomFilledButton* b : m_selectionButtons)
        b->setLabelMuted(!selected);
}

void JobManager::addJob()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_add_job"));
    // The callback can come after the manager has been closed, so it holds a QPointer and not a
    // bare this.
    QPointer<JobManager> self(this);
    SyncJobDlg::show(window(), SyncJobDlgType::add, [self] {
        if (self)
            self->refreshJobs();
    });
}

void JobManager::editJob()
{
    // Counted even when no job is selected, as in dryRun and runJob. duplicateJob and deleteJob
    // count a click only once they have a job to act on.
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

// Copies the selected job with its children under a new title. The copies belong to the manager's
// connection, and their schedules are taken over with the option record.
QCoro::Task<void> JobManager::duplicateJob()
{
    const auto selected = selectedJob();
    if (!selected)
        co_return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_duplicate_job"));
    // Titles are gathered from the rows on display, which include children of expanded parents,
    // and go to duplicateTitle together with the old title.
    QStringList listed;
    for (const Job& row : m_model->rows())
        if (row.title.value)
            listed.append(*row.title.value);
    const QString title = JobManagerTexts::duplicateTitle(selected->title.valueOr({}), listed);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The id is left unset, since the copy is a new record. Children get the same title as their
    // parent, and one time stamp is shared by the whole group.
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
    // Looked up in m_allJobs because the children of a collapsed parent are not among the rows. A
    // listed id without a stored job is left out of the copy, and the break keeps a repeated id
    // from being copied twice.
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
    // The links are given as positions in the two lists, as the new records have no ids yet. For
    // three children childParent is 0, 0, 0, the one parent's position, and the parent's list of
    // children is 0, 1, 2.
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
    // Done even if the dialog has closed: the copied option records can hold an active schedule,
    // which does not depend on this window.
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
    // The buttons start without an action because theirs need the dialog, and the dialog needs the
    // finished buttons. The actions are set once it exists.
    auto* cancel = new CustomFilledButton(l10n.cancel(), {});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* remove = new CustomFilledButton(l10n.delete_(), {});
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    // What is deleted cannot come back: Return keeps it.
    ModalBarrierDialog::markDefaultButton(cancel);
    auto* confirm = new CustomDialog(l10n.confirmDelete(), message, {cancel, remove},
                                     CustomDialogFrame::kDefaultContentSpacing, window());
    confirm->setObjectName(QStringLiteral("confirmDeleteJobDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    cancel->setAction([confirm] { confirm->reject(); });
    QPointer<JobManager> self(this);
    // A copy, so what gets deleted is the job named in the question, even if the selection or the
    // rows change before it is answered.
    const Job job = *selected;
    remove->setAction([self, confirm, job] {
        confirm->accept();
        // Job and pointer are parameters so that they live in the coroutine's frame; the dialog
        // that owns this action closes while the deletion is still going on.
        [](QPointer<JobManager> self, Job job) -> QCoro::Task<void> {
            try {
                // Children go first and the parent last. If a step fails midway, the parent and
                // its list of ids are still stored, so deleting it again reaches the remaining
                // children.
                for (const qint64 childId : JobListModel::childIds(job)) {
                    co_await Job::deleteJob(childId);
                    co_await History::deleteAll(childId);
                }
                co_await Job::deleteJob(job.id.valueOr(-1));
                co_await History::deleteAll(job.id.valueOr(-1));
            } catch (const std::exception&) {
                // What was deleted stays deleted; the reread shows what is left.
            }
            // Outside the try block on purpose: after a partial failure some jobs are gone as
            // well, and their schedules must not stay planned.
            TaskScheduler::instance().rescheduleTasks();
            if (self)
                co_await self->readJobs();
        }(self, job);
    });
    confirm->open();
}

// Tries the selected job and its child jobs as one group. The children are read from the store and
// not from m_allJobs, so the wait comes before anything is shown.
QCoro::Task<void> JobManager::dryRun()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_dry_run_job"));
    const auto selected = selectedJob();
    QPointer<JobManager> self(this);
    QList<Job> children;
    if (selected)
        try {
            children = co_await Job::getChildJobs(*selected);
        } catch (const std::exception&) {
            // An unreadable store: the job's own destination is still tried.
        }
    // The pointer is tested before window() is used further down. With nothing selected no read
    // took place, and the method ends here.
    if (!self || !selected)
        co_return;
    QList<DryRunJob> childRuns;
    for (const Job& child : children)
        childRuns.append(dryRunJobOf(child));
    co_await dryRunSync(m_collaborators.dryRunPresenter(window()), ViewRef::global(), dryRunJobOf(*selected),
                        childRuns);
}

// Writes the export to a temporary file first and asks for the folder afterwards. From then on
// each way out has to see to that file: cancelling removes it here, and a started copy removes it
// through its callback.
QCoro::Task<void> JobManager::exportJobs()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_export_jobs"));
    const AppLocalizations& l10n = AppLocalizations::current();
    QPointer<JobManager> self(this);
    // Every stored job, of every connection, as the store holds it now.
    JobExport written;
    // Reading the store and writing the file share one handler, so both failures end up in
    // written.error.
    try {
        written = co_await exportJobsToTempFile(co_await Job::getAll());
    } catch (const std::exception& e) {
        written.error = QString::fromUtf8(e.what());
        std::printf("Error exporting jobs: %s\n", e.what());
    }
    if (!self)
        co_return;
    const QString path = written.path;
    // An empty path is the sign of failure, whether an exception was thrown or the export reported
    // the error itself.
    if (path.isEmpty()) {
        showAlertDialog(l10n.close(), QStringLiteral("Error exporting jobs: ") + written.error, window(),
                        l10n.error())
            ->setObjectName(QStringLiteral("exportErrorDialog"));
        co_return;
    }
    const FileItemPtr folder = co_await m_collaborators.browse(
        window(),
        BrowseRemoteFolderDialog::Config{QString(), QString(), l10n.selectExportLocation(), false, false});
    // Choosing no folder is no error, so no message appears; the file is removed even when the
    // dialog was closed during the choice.
    if (!self || !folder) {
        QFile::remove(path);
        co_return;
    }
    // Tracked like any copy: it shows in the jobs pane, and its failure there and in the log.
    // The file in the temporary folder goes once the engine is done with it.
    FileOperation::copyLocalFileToRemote(ViewRef::global(), path, folder, [path] { QFile::remove(path); });
}

// Copies the chosen file to the temporary folder, imports it and removes the copy. While the
// manager exists each outcome emits importFinished: the number of jobs on success, 0 on cancelling
// or failure.
QCoro::Task<void> JobManager::importJobs()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_import_jobs"));
    QPointer<JobManager> self(this);
    const FileItemPtr file = co_await m_collaborators.browse(
        window(), BrowseRemoteFolderDialog::Config{
                      QString(), QString(), AppLocalizations::current().selectFileToImport(), true, false});
    if (!self)
        co_return;
    if (!file) {
        emit importFinished(0);
        co_return;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    if (file->Size > kMaxImportFileBytes) {
        // Refused before any byte of it is copied or read.
        showAlertDialog(l10n.close(), l10n.importFileTooLarge(int(kMaxImportFileBytes / (1024 * 1024))),
                        window(), l10n.error())
            ->setObjectName(QStringLiteral("importErrorDialog"));
        emit importFinished(0);
        co_return;
    }
    // A local copy is needed because the import reads from a path on this machine while the chosen
    // file can lie on a remote. The name carries the current time.
    const QString localPath = QDir(QDir::tempPath()).filePath(exportFileName(QDateTime::currentDateTime()));
    const int copied = co_await FileOperation::copyRemoteFileToLocal(ViewRef::global(), file, localPath);
    if (!self) {
        QFile::remove(localPath);
        co_return;
    }
    if (copied == -1) {
        QFile::remove(localPath);
        showAlertDialog(QStringLiteral("Close"), QStringLiteral("Failed to read file"), window(),
                        QStringLiteral("Error"))
            ->setObjectName(QStringLiteral("importErrorDialog"));
        emit importFinished(0);
        co_return;
    }
    // Declared outside the try block, so that the file can be removed and the pointer tested
    // before a message is shown.
    QList<Job> imported;
    QString failure;
    try {
        imported = co_await importJobsFromFile(localPath);
    } catch (const JobImportError& e) {
        // A file that grew past the limit since it was listed is refused as one listed so.
        failure = e.tooLarge() ? l10n.importFileTooLarge(int(kMaxImportFileBytes / (1024 * 1024)))
                               : QStringLiteral("Failed to import jobs: ") + e.message();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Failed to import jobs: ") + QString::fromUtf8(e.what());
    }
    // Placed before the test of the pointer and of the failure, so one call covers success,
    // failure and a closed dialog.
    QFile::remove(localPath);
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // The import stores all of the file or nothing: the list stays as it is.
        showAlertDialog(l10n.close(), failure, window(), l10n.error())
            ->setObjectName(QStringLiteral("importErrorDialog"));
        emit importFinished(0);
        co_return;
    }
    // Imported schedules run from now on, not from the next change of connection.
    TaskScheduler::instance().rescheduleTasks();
    // The list stays on screen and answers while the new rows are read beside the event loop:
    // tens of thousands of them take a while.
    readJobs();
    // The reading started above is not awaited, so listeners can get this signal before jobsRead.
    // The size is taken before the list is moved away below.
    emit importFinished(int(imported.size()));
    freeOnStoreThread(std::move(imported));
}

// Shows the stored schedule texts and the run times that follow from them, whether the click came
// from the name's icon or from the schedule column.
void JobManager::showSchedulePreview(int row)
{
    if (row < 0 || row >= int(m_model->rows().size()))
        return;
    auto config = configOf(m_model->rows()[size_t(row)]);
    // An option record that cannot be read gives empty texts, just like one without these fields.
    // With all five empty there is nothing to show, and the method returns below.
    const auto field = [&](const char* key) {
        return config ? config->text(QString::fromLatin1(key)).value_or(QString()) : QString();
    };
    const SchedulingDialog::Texts texts{field("minutes"), field("hours"), field("daysOfWeek"),
                                        field("daysOfMonth"), field("months")};
    if (texts.minutes.isEmpty() && texts.hours.isEmpty() && texts.daysOfWeek.isEmpty() &&
        texts.daysOfMonth.isEmpty() && texts.months.isEmpty())
        return;
    // The stored texts are shown as they are; a schedule that cannot run has no run times.
    const bool readable = !firstUnreadableScheduleField(texts.minutes, texts.hours, texts.daysOfWeek,
                                                        texts.daysOfMonth, texts.months);
    m_preview.setRunTimes(readable ? getNextRunTimes(texts.minutes, texts.hours, texts.daysOfWeek,
                                                     texts.daysOfMonth, texts.months, 3)
                                   : QList<QDateTime>{});
    // A month chosen for another job that this one's preview does not reach: its first month.
    if (m_preview.selectedMonth >= m_preview.months.size() && !m_preview.months.isEmpty())
        selectPreviewMonth(0);
    QPointer<JobManager> self(this);
    // The chosen month is kept in m_preview, which belongs to the manager, so it is still chosen
    // when another preview is opened.
    SchedulingDialog::show(window(), texts, m_preview, [self](int index) {
        if (self)
            self->selectPreviewMonth(index);
    });
}

void JobManager::selectPreviewMonth(int index)
{
    // The index is stored even when it is out of range, but the focused day then stays where it
    // was. showSchedulePreview goes back to the first month if the index lies beyond the new list.
    m_preview.selectedMonth = index;
    if (index >= 0 && index < m_preview.months.size())
        m_preview.focusedDay = m_preview.months[index].date();
}

// Gathers the children, stops a run of the same job if the user agrees, and leaves the start to
// runWithGuard. Declining the question ends the method without runFinished; a run that does not
// stop reports false.
QCoro::Task<void> JobManager::runJob()
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_run_job"));
    const auto selected = selectedJob();
    if (!selected)
        co_return;
    // Job and running engine jobs are taken before the first wait, so both describe the selection
    // at the time of the click.
    const Job job = *selected;
    const QList<int> running = runningEngineJobs();
    QPointer<JobManager> self(this);
    QList<Job> children;
    for (const qint64 childId : JobListModel::childIds(job))
        try {
            children.append(co_await Job::get(childId));
        } catch (const std::exception&) {
            // An empty job takes the place of one that cannot be read. The list thus keeps one
            // entry for each listed id, in the same order.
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

// Other than two-way jobs start at once, with their children. A two-way job starts without a
// question if its latest run is on record and did not end in an error; with no record or a failed
// one the user chooses whether to resync. Two-way runs are started without children.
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
    // A missing status does not count as failed. Without a record the missing id in the next test
    // leads to the question, and its text then speaks of a first run.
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
    // A resync overwrites one side with the other: Return starts nothing.
    ModalBarrierDialog::markDefaultButton(cancel);
    auto* confirm = new CustomDialog(l10n.confirmRun(), body, {cancel, without, with},
                                     CustomDialogFrame::kDefaultContentSpacing, window());
    confirm->setObjectName(QStringLiteral("resyncDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<JobManager> self(this);
    cancel->setAction([confirm] { confirm->reject(); });
    // The method has returned long before this click, so the job is captured by value and the
    // manager through its pointer. The outcome is told by runFinished from startRun; cancelling
    // emits nothing.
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

// Starts the run and reports through runFinished whether it got going. The job and its children
// are taken by value because the coroutine outlives the caller's variables.
QCoro::Task<void> JobManager::startRun(Job job, QList<Job> children, bool withResync)
{
    QPointer<JobManager> self(this);
    // Stays false if the callback below is not called. The callback writes to this local by
    // reference, so it may be called only until the awaited call has finished.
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

// Missing fields get plain defaults: -1 for the id, one-way for the type and empty texts, so a tab
// can be made for a job that could not be read in full.
JobHistoryTarget JobManager::historyTarget(const Job& job)
{
    return JobHistoryTarget{job.id.valueOr(-1), job.title.valueOr({}), job.type.valueOr(Job::kOneWay),
                            job.dstRemote.valueOr({}), job.dstPath.valueOr({})};
}

// Gives the history dialog its access to the store. The functions capture nothing of the manager,
// so they keep working if it is gone.
JobHistorySource JobManager::storeHistorySource()
{
    JobHistorySource source;
    // The rows are made on the database worker: a long history reaches the event loop ready
    // to show. Same bounds as the store's date-range read.
    source.read = [](qint64 jobId, std::optional<QDateTime> from,
                     std::optional<QDateTime> to) -> QCoro::Task<QList<JobHistoryRow>> {
        // The condition consists of fixed text with placeholders, and the values travel in args in
        // the same order. Job 7 without dates gives one placeholder and the list 7; with a date
        // there are three of each.
        QString where = QStringLiteral("WHERE jobId = ?");
        QVariantList args{jobId};
        if (from || to) {
            where += QStringLiteral(" AND startTime BETWEEN ? AND ?");
            // If one end is missing, a far date stands in for it: with just a start of 2024-05-01
            // the range runs to 2100-01-01. BETWEEN includes both ends.
            args << ::History::isoText(from ? *from : QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
                 << ::History::isoText(to ? *to : QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
        }
        try {
            Database* db = co_await database();
            // Condition and arguments are captured by copy because the query runs on another
            // thread than this coroutine.
            co_return co_await db->run<QList<JobHistoryRow>>([where, args](SqlConnection& sql) {
                QList<JobHistoryRow> rows;
                const QList<SqlRow> found = sql.query(QStringLiteral("SELECT * FROM history ") + where, args);
                rows.reserve(found.size());
                for (const SqlRow& row : found) {
                    const ::History h = ::History::fromRow(row);
                    rows.append(JobHistoryRow{h.id.valueOr(0), h.executionType.value, h.startTime.value,
                                              h.elapsedTime.value, h.status.valueOr({}), h.numBytes.value,
                                              h.numFiles.value, h.failureDetails.valueOr({})});
                }
                return rows;
            });
        } catch (const std::exception&) {
            // An unreadable store shows no runs.
            co_return QList<JobHistoryRow>{};
        }
    };
    // Neither deletion is awaited, so these calls return before the store has changed, and a
    // failure does not reach the dialog through them.
    source.remove = [](qint64 id) { ::History::deleteHistory(id); };
    source.removeAll = [](qint64 jobId) { ::History::deleteAll(jobId); };
    return source;
}

void JobManager::showHistory(int row)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("click_job_history"));
    // A copy, since the wait for the parent below leaves time for the model to replace its rows.
    const Job clicked = m_model->rows()[size_t(row)];
    QPointer<JobManager> self(this);
    [](QPointer<JobManager> self, Job clicked) -> QCoro::Task<void> {
        // The first tab belongs to the parent, also when a child was clicked. If the parent cannot
        // be read, the clicked child itself stays first and is the starting point for the tabs.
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
                    // The tab to open is found by destination: for a parent with two children, a
                    // click on the second child, with a destination of its own, gives 2, as the
                    // parent's tab is 0. Without a match the first tab opens.
                    if (j.dstRemote == clicked.dstRemote && j.dstPath == clicked.dstPath)
                        initialTab = int(targets.size()) - 1;
                    break;
                }
        JobHistoryDlg::show(self->window(), targets, initialTab, storeHistorySource());
    }(self, clicked);
}
