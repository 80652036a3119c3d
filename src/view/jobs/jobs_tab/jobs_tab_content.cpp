/*
 * Fills the table of one jobs tab and reacts to clicks in it. The tab index picks one of three
 * models, and a change in the matching provider leads to a build method that turns the provider's
 * state into rows and switches between table and empty text. Row actions go the other way: buttons
 * call the providers, whose change signal brings the new rows back, and a double click hands the
 * job's remotes to the callback. The running jobs pass through a time window first, because they
 * may change often. A page widget around the table draws the background and the frame.
 */
#include "view/jobs/jobs_tab/jobs_tab_content.h"

#include "controller/job_group_info.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/dlg_util.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

namespace {

// Horizontal parts only; the delegate adds the vertical centring when it paints a cell.
constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// The fourth argument selects the overload: a cell kind comes here, a sample text goes to the one
// below.
JobsColumn column(QString header, int width, Qt::Alignment alignment, JobsCellKind kind = JobsCellKind::text)
{
    JobsColumn c;
    c.header = std::move(header);
    c.width = width;
    c.alignment = alignment;
    c.kind = kind;
    return c;
}

// The sample is never shown. The view measures it in the current font and widens the column until
// it fits, so the given width is only a starting size.
JobsColumn column(QString header, int width, Qt::Alignment alignment, const char* sample)
{
    JobsColumn c = column(std::move(header), width, alignment);
    c.sample = QString::fromLatin1(sample);
    return c;
}

JobsColumn iconColumn(QString header, int width, int iconSize)
{
    JobsColumn c = column(std::move(header), width, kCentre, JobsCellKind::iconButton);
    c.iconSize = iconSize;
    return c;
}

// The order is part of the contract with the model: onButtonClicked tells Expand from Cancel by
// column number, so a column moved here has to move there too.
QList<JobsColumn> initJobTransferringColumns()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return {
        iconColumn(QString(), 50, 18),
        column(l10n.job(), 110, kCentre, JobsCellKind::jobType),
        column(l10n.source(), 190, kLeft),
        column(l10n.destination(), 190, kLeft),
        column(l10n.receivedSize(), 140, kRight, "1023.9 MB/ 1023.9 MB"),
        column(l10n.speed(), 90, kRight, "1023.99 MB/s"),
        column(l10n.progress(), 130, kLeft, JobsCellKind::progress),
        column(l10n.percentage(), 100, kCentre, "100.0%"),
        column(l10n.timeLeft(), 80, kCentre, "00:00:00"),
        column(l10n.jobId(), 70, kCentre, "99999"),
        iconColumn(l10n.cancel(), 70, 18),
    };
}

QList<JobsColumn> initJobCompletedColumns()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    JobsColumn expand = iconColumn(QString(), 50, 18);
    // The user cannot drag this column's edge, unlike those of the other columns.
    expand.fixed = true;
    return {
        expand,
        column(l10n.job(), 110, kCentre, JobsCellKind::jobType),
        column(l10n.source(), 200, kLeft),
        column(l10n.destination(), 200, kLeft),
        column(l10n.status(), 100, kCentre, JobsCellKind::selectableText),
        column(l10n.startedAt(), 165, kCentre, "2024/05/01 10:00:00"),
        column(l10n.timeSpent(), 110, kCentre, "00:00:00"),
        column(l10n.files(), 80, kRight, "9999/9999"),
        column(l10n.size(), 90, kRight, "1023.9 MB"),
        column(l10n.speed(), 100, kRight, "1023.99 MB/s"),
        column(l10n.jobId(), 75, kCentre, "99999"),
        iconColumn(l10n.delete_(), 70, 15),
    };
}

QList<JobsColumn> initJobStateLogColumns()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    JobsColumn details = column(l10n.details(), 100, kLeft, JobsCellKind::selectableText);
    // Takes the width left over. The view honours this on the last column only, so details has to
    // stay at the end.
    details.stretches = true;
    return {
        column(l10n.time(), 220, kLeft, "2024-05-01 10:00:00.000000"),
        column(l10n.eventType(), 100, kCentre),
        column(l10n.jobType(), 120, kCentre),
        column(l10n.message(), 350, kCentre, JobsCellKind::selectableText),
        details,
    };
}

} // namespace

// Creates the parts in a fixed order: the model, its columns, the table that reads them, then the
// connections and a first build. The first build is needed because the provider may already hold
// jobs, for which no change signal would come.
JobsTabView::JobsTabView(int tabIndex, OpenRemotesCallback onOpenRemotes, QWidget* parent)
    : QWidget(parent), m_tabIndex(tabIndex), m_onOpenRemotes(std::move(onOpenRemotes))
{
    setObjectName(QStringLiteral("jobsTabView%1").arg(tabIndex));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setObjectName(QStringLiteral("jobsEmptyText"));
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_emptyLabel);

    JobsTableModel* model = nullptr;
    // Exactly one of the three model pointers is set, and other methods test them to learn which
    // tab they serve. An index other than 0 and 1 gives the log.
    if (tabIndex == 0)
        model = m_transferringModel = new TransferringTableModel(this);
    else if (tabIndex == 1)
        model = m_completedModel = new CompletedTableModel(this);
    else
        model = m_logModel = new JobStateLogTableModel(this);
    // Has to run before the table exists, since the table's constructor takes widths and kinds
    // from the model's columns. m_table is still null here, so initColumns leaves the view alone.
    initColumns();
    m_table = new JobsTableView(model, this);
    m_stack->addWidget(m_table);

    connect(m_table, &JobsTableView::buttonClicked, this,
            [this](const QModelIndex& index) { onButtonClicked(index.row(), index.column()); });
    // The log has no jobs to open, so only the two job tables listen for double clicks.
    if (m_transferringModel || m_completedModel) {
        connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (m_transferringModel && index.row() < m_transferringModel->rows().size()) {
                const JobStatsItemContent& row = m_transferringModel->rows()[index.row()];
                onJobRowDoubleTap(row.isChild, row.jobId);
            } else if (m_completedModel && index.row() < m_completedModel->rows().size()) {
                const TransferredJobContent& row = m_completedModel->rows()[index.row()];
                onJobRowDoubleTap(row.isChild, row.jobId);
            }
        });
    }
    if (m_logModel) {
        // The table switches header clicks off for itself; the log needs them for sorting by time.
        m_table->horizontalHeader()->setSectionsClickable(true);
        connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
                &JobsTabView::onLogHeaderClicked);
    }

    m_trailingRebuild.setSingleShot(true);
    // Goes to buildTransferring and not straight to the rebuild, so that a list emptied in the
    // meantime is noticed. If the timer fires slightly early, the check there arms it again for
    // the rest.
    connect(&m_trailingRebuild, &QTimer::timeout, this, &JobsTabView::buildTransferring);
    if (tabIndex == 0) {
        connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, this, &JobsTabView::buildTransferring);
        buildTransferring();
    } else if (tabIndex == 1) {
        connect(&coreTransferredJobProvider(), &NotifierBase::changed, this, &JobsTabView::buildCompleted);
        // A job's end sets its final error, which its row shows even when no file changed after.
        connect(&jobStatusProvider(), &NotifierBase::changed, this, &JobsTabView::buildCompleted);
        buildCompleted();
    } else {
        connect(&jobStateLogProvider(), &NotifierBase::changed, this, &JobsTabView::buildLog);
        buildLog();
    }
    // Headers come from initColumns, the empty text from the build methods, so both have to run.
    // The running jobs still keep to their time window.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this, [this] {
        initColumns();
        if (m_tabIndex == 0)
            buildTransferring();
        else if (m_tabIndex == 1)
            buildCompleted();
        else
            buildLog();
    });
    components::watchTheme(this, [this] {
        m_emptyLabel->setStyleSheet(
            QStringLiteral("color: %1;").arg(currentAppTheme().colors.onSurface.name()));
    });
    m_emptyLabel->setStyleSheet(QStringLiteral("color: %1;").arg(currentAppTheme().colors.onSurface.name()));
}

bool JobsTabView::showsEmptyText() const
{
    return m_stack->currentWidget() == m_emptyLabel;
}

void JobsTabView::initColumns()
{
    // The headers take the texts of the current language.
    if (m_transferringModel)
        m_transferringModel->setColumns(initJobTransferringColumns());
    else if (m_completedModel)
        m_completedModel->setColumns(initJobCompletedColumns());
    else
        m_logModel->setColumns(initJobStateLogColumns());
    // Null on the first call from the constructor. Later this sets the columns back to their
    // starting widths, widened for the new texts.
    if (m_table)
        m_table->applyColumns();
}

void JobsTabView::showTable(bool show)
{
    // The cast gives both branches a common type; the table and the label are otherwise unrelated
    // pointers to the conditional operator.
    m_stack->setCurrentWidget(show ? static_cast<QWidget*>(m_table) : m_emptyLabel);
}

// Limits how often the rows are rebuilt. Say a rebuild happens at 0 ms: a change at 100 ms starts
// the timer for 300 ms, one at 250 ms finds it active and returns, and at 400 ms a single rebuild
// shows both.
void JobsTabView::buildTransferring()
{
    if (jobStatsByJobIdProvider().state().isEmpty()) {
        // An empty list skips the window, so the empty text appears at once and a waiting rebuild
        // is dropped. The window itself runs on: a job arriving inside it still waits for its end.
        m_trailingRebuild.stop();
        m_emptyLabel->setText(AppLocalizations::current().noJobs());
        showTable(false);
        return;
    }
    // At most one rebuild per window; a change inside it is shown once the window has passed.
    if (m_lastRebuild.isValid()) {
        const qint64 since = m_lastRebuild.elapsed();
        if (since < kTransferringRebuildMs) {
            if (!m_trailingRebuild.isActive())
                m_trailingRebuild.start(int(kTransferringRebuildMs - since));
            return;
        }
    }
    rebuildTransferring();
}

void JobsTabView::rebuildTransferring()
{
    // This rebuild reads the newest state, so a waiting one has nothing left to add. The window
    // starts before the rows are built, which makes the building time part of it.
    m_trailingRebuild.stop();
    m_lastRebuild.start();
    m_transferringModel->setRows(buildTransferringRows(jobStatsByJobIdProvider().state()));
    showTable(true);
    emit rowsRebuilt();
}

// Replaces all rows on each change, with no time window. rowsRebuilt is sent for an empty list as
// well, after the label has been switched in.
void JobsTabView::buildCompleted()
{
    const QList<TransferredJob>& jobs = coreTransferredJobProvider().state();
    if (jobs.isEmpty()) {
        m_completedModel->setRows({});
        m_emptyLabel->setText(AppLocalizations::current().noJobsCompleted());
        showTable(false);
        emit rowsRebuilt();
        return;
    }
    m_completedModel->setRows(buildCompletedRows(jobs));
    showTable(true);
    emit rowsRebuilt();
}

void JobsTabView::buildLog()
{
    const QList<JobStateLogItem>& log = jobStateLogProvider().state();
    // Set for an empty log too, so that the old lines leave the model.
    m_logModel->setRows(log);
    if (log.isEmpty())
        m_emptyLabel->setText(AppLocalizations::current().noLogs());
    showTable(!log.isEmpty());
    emit rowsRebuilt();
}

// The model holds the sort state and the header's arrow only mirrors it. Three clicks on Time go
// from no order to ascending, to descending and back to none; clicks on other columns change
// nothing.
void JobsTabView::onLogHeaderClicked(int section)
{
    if (section != JobStateLogTableModel::Time)
        return;
    // Ascending, descending, then the log's own order again.
    QHeaderView* header = m_table->horizontalHeader();
    const std::optional<Qt::SortOrder> order = m_logModel->sortOrder();
    if (!order) {
        m_logModel->sort(section, Qt::AscendingOrder);
        // Needed on the first click only, as the arrow stays visible until the third click hides
        // it.
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, Qt::AscendingOrder);
    } else if (*order == Qt::AscendingOrder) {
        m_logModel->sort(section, Qt::DescendingOrder);
        header->setSortIndicator(section, Qt::DescendingOrder);
    } else {
        m_logModel->clearSort();
        header->setSortIndicatorShown(false);
    }
}

// Handles the icon cells of both job tables. Child rows are ignored, so expanding, cancelling and
// deleting act on whole jobs. The log has no icon column and falls through both branches.
void JobsTabView::onButtonClicked(int row, int column)
{
    if (m_transferringModel && row < m_transferringModel->rows().size()) {
        const JobStatsItemContent& content = m_transferringModel->rows()[row];
        if (content.isChild)
            return;
        if (column == TransferringTableModel::Expand)
            jobStatsByJobIdProvider().toggleExpand(content.jobId, content.engine);
        else if (column == TransferringTableModel::Cancel && content.jobId != 0)
            showCancellationDialog(content.jobId);
    } else if (m_completedModel && row < m_completedModel->rows().size()) {
        const TransferredJobContent& content = m_completedModel->rows()[row];
        if (content.isChild)
            return;
        // The rows are replaced by the calls below.
        const int jobId = content.jobId;
        // Copied for the same reason as the id; the provider takes the two together to find the
        // job.
        const EngineIdentity engine = content.engine;
        if (column == CompletedTableModel::Expand)
            coreTransferredJobProvider().toggleExpand(jobId, engine);
        else if (column == CompletedTableModel::Delete)
            coreTransferredJobProvider().removeTransferredItem(jobId, engine);
    }
}

// Opens the job's two ends in the panels. Both remotes have to be known, otherwise nothing
// happens; the paths are optional, and without group info the callback gets empty strings for
// them.
void JobsTabView::onJobRowDoubleTap(bool isChild, int jobId)
{
    if (isChild)
        return;
    const QString key = jobGroupKey(jobId);
    const std::optional<QString> source = getJobGroupSrcRemote(key);
    const std::optional<QString> destination = getJobGroupDstRemote(key);
    if (!source || !destination || !m_onOpenRemotes)
        return;
    const JobGroupInfoPtr info = getJobGroupInfo(key);
    m_onOpenRemotes(*source, *destination, info ? info->srcPath : QString(),
                    info ? info->dstPath : QString());
}

// Returns while the dialog is still open. The dialog deletes itself when closed, so a caller must
// not hold on to the pointer beyond that.
CustomDialog* JobsTabView::showCancellationDialog(int jobId)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QLabel* title = CustomDialogFrame::makeTitleLabel(l10n.warning());
    QFont titleFont = title->font();
    titleFont.setPointSize(24);
    title->setFont(titleFont);
    auto* message = new QLabel(l10n.cancellingJobMsg());
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMaximumWidth(520);
    message->setStyleSheet(QStringLiteral("color: %1;").arg(currentAppTheme().colors.onSurface.name()));
    // The buttons start without an action, because their actions need the dialog and the dialog
    // takes the finished buttons. setAction fills them in below.
    auto* cancel = new CustomFilledButton(l10n.cancel(), {});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomFilledButton(l10n.proceed(), {});
    proceed->setObjectName(QStringLiteral("proceedButton"));
    ModalBarrierDialog::markDefaultButton(proceed);
    auto* dialog =
        new CustomDialog(title, message, {cancel, proceed}, CustomDialogFrame::kDefaultContentSpacing,
                         window() ? window() : scaffoldContext());
    dialog->setObjectName(QStringLiteral("cancelJobDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    cancel->setAction([dialog] { dialog->reject(); });
    // Keeps the job id and not the row, which may have been replaced by the time the user answers.
    // The flag is set before the cancel goes out, so it is in place when the job's end is handled;
    // a job without group info is cancelled all the same.
    proceed->setAction([dialog, jobId] {
        // How the job then ends is the user's cancel, not a failure.
        if (const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(jobId)))
            info->cancelRequested = true;
        jobStatusProvider().cancelJob(jobId); // not awaited: the tracker sees the job end
        dialog->accept();
    });
    // Does not block: providers and tables go on updating behind the warning.
    dialog->open();
    return dialog;
}

// ---- Page -------------------------------------------------------------------------------------

JobsTabViewContent::JobsTabViewContent(QString tabName, int index, OpenRemotesCallback onOpenRemotes,
                                       QWidget* parent)
    : QWidget(parent), m_tabName(std::move(tabName)), m_index(index)
{
    setObjectName(QStringLiteral("jobsTabPage") + m_tabName);
    auto* layout = new QStackedLayout(this);
    // Leaves one pixel free on each side, so the table does not cover the frame drawn by
    // paintEvent.
    layout->setContentsMargins(1, 1, 1, 1);
    m_view = new JobsTabView(index, std::move(onOpenRemotes), this);
    layout->addWidget(m_view);
    // paintEvent reads the theme anew each time, so asking for a repaint is enough.
    components::watchTheme(this, [this] { update(); });
}

void JobsTabViewContent::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    // A theme may lack a bright surface colour; the plain surface then stands in.
    p.fillRect(rect(),
               theme.colors.surfaceBright.isValid() ? theme.colors.surfaceBright : theme.colors.surface);
    p.setPen(theme.dividerColor);
    // A one-pixel outline reaches one pixel past the rectangle's size. In a page 100 wide the
    // right edge would land on x = 100, outside the widget; the reduced rectangle puts it on 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
