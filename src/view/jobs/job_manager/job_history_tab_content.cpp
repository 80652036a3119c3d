/*
 * Shows the recorded runs of one job in a sortable table and lets single runs be deleted. The tab
 * asks its source for the runs in the current range, waits without blocking, and hands the answer
 * to the model, which sorts it and resets. That reset makes the tab select the remembered run
 * again by its id. A change of the shared range or a deletion takes the same path through
 * `reloadHistory`, and a generation counter decides which answer counts when several reads
 * overlap.
 */
#include "view/jobs/job_manager/job_history_tab_content.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/ansi_parser.h"
#include "util/file_size_formatter.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/elided_label.h"
#include "view/components/view_resources.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace {
constexpr int kRowHeight = 32;
const QString kDeleteIcon = QStringLiteral(":/assets/images/icons/trash.svg");

// Cells and headers both ask this function, which keeps a title aligned with its column.
bool centred(int column)
{
    return column != JobHistoryTableModel::ExecutionType && column != JobHistoryTableModel::StartTime;
}
} // namespace

JobHistoryTableModel::JobHistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// No view is told of the change, so the type belongs before the first rows; the tab sets it in its
// constructor before reading.
void JobHistoryTableModel::setJobType(qint64 type)
{
    m_jobType = type;
}

// Sorting happens inside the reset, so views and the tab's `modelReset` handler see the rows in
// their final order.
void JobHistoryTableModel::setRows(QList<JobHistoryRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    applySort();
    endResetModel();
}

// Missing values still give a text: no execution type reads as manual, no start time as "N/A", and
// no elapsed time, size or file count counts as 0. The delete column gets an empty text, as its
// cell shows an icon.
QString JobHistoryTableModel::cellText(const JobHistoryRow& row, int column) const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (column) {
    case ExecutionType:
        return row.executionType.value_or(0) == 0 ? l10n.manual() : l10n.scheduled();
    case StartTime:
        return row.startTime.value_or(QStringLiteral("N/A"));
    case ElapsedTime:
        return row.elapsedTime ? JobManagerTexts::formatDuration(*row.elapsedTime) : QStringLiteral("0");
    case Status:
        return row.status;
    case NumBytes:
        return FileSizeFormatter::readableFileSize(double(row.numBytes.value_or(0)));
    case Speed:
        return JobManagerTexts::speedText(row.numBytes, row.elapsedTime);
    case NumFiles:
        return QString::number(row.numFiles.value_or(0));
    case JobType:
        return m_jobType == 7 ? QStringLiteral("Sync") : QStringLiteral("Bisync");
    default:
        return {};
    }
}

JobHistoryTableModel::SortKey JobHistoryTableModel::sortKey(const JobHistoryRow& row, int column) const
{
    // Numbers, sizes, times and speeds by their values; a cell without one ("N/A", "-", a run
    // still going) comes before every value.
    const auto number = [](std::optional<double> value) {
        return SortKey{value.has_value(), value.value_or(0), {}};
    };
    // Elapsed time, size and file count are sorted as the cell shows them, so a missing one is a
    // real 0 here and ties with a stored 0. In the columns left to `default`, no key has a value
    // and the texts decide.
    switch (column) {
    case StartTime: {
        const QString text = row.startTime.value_or(QString());
        // Two notations are tried, ISO first and then one such as "2024-03-05 14:07:09". A text
        // that fits neither is compared as text and comes before the real times in ascending
        // order; a missing start has an empty text and leads those.
        QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!time.isValid())
            return SortKey{false, 0, text};
        return number(double(time.toMSecsSinceEpoch()));
    }
    case ElapsedTime:
        return number(double(row.elapsedTime.value_or(0)));
    case NumBytes:
        return number(double(row.numBytes.value_or(0)));
    case Speed: {
        // Without an elapsed time there is nothing to divide by, so the run gets speed 0.
        if (!row.elapsedTime)
            return number(0);
        return number(FileSizeFormatter::runSpeed(row.numBytes.value_or(0), double(*row.elapsedTime)));
    }
    case NumFiles:
        return number(double(row.numFiles.value_or(0)));
    default:
        return SortKey{false, 0, cellText(row, column)};
    }
}

// A table has no child rows, so a valid parent has to give 0; `columnCount` follows the same rule.
int JobHistoryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobHistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobHistoryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(m_rows[index.row()], column);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (centred(column) ? Qt::AlignHCenter : Qt::AlignLeft));
    case Qt::ToolTipRole:
        // A failed run's reason, over its status.
        if (column == Status && !m_rows[index.row()].failureDetails.isEmpty())
            return AnsiParser::plainText(m_rows[index.row()].failureDetails); // also as older runs stored it
        return {};
    case Qt::ForegroundRole:
        return currentAppTheme().colors.onSurface;
    case Qt::DecorationRole:
        // The icon is all this cell shows. There is no button widget: the tab's click handler
        // treats the whole cell as one.
        if (column == Delete) {
            initViewResources();
            return QIcon(
                components::tintedIcon(QIcon(kDeleteIcon), 18, currentAppTheme().colors.onSurface, 1.0));
        }
        return {};
    default:
        return {};
    }
}

QVariant JobHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (centred(section) ? Qt::AlignHCenter : Qt::AlignLeft));
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (section) {
    case ExecutionType:
        return l10n.executionType();
    case StartTime:
        return l10n.startTime();
    case ElapsedTime:
        return l10n.timeSpent();
    case Status:
        return l10n.status();
    case NumBytes:
        return l10n.totalSize();
    case Speed:
        return l10n.speed();
    case NumFiles:
        return l10n.files();
    case JobType:
        return l10n.jobType();
    case Delete:
        return l10n.delete_();
    default:
        return {};
    }
}

void JobHistoryTableModel::sort(int column, Qt::SortOrder order)
{
    // The cleared sort indicator arrives as column -1. It and the delete column are ignored, which
    // leaves the present order and the remembered column alone.
    if (column < 0 || column >= Delete)
        return;
    // The column and order are stored before sorting because `applySort` reads them, and `setRows`
    // uses them again for later answers.
    m_sortColumn = column;
    m_sortOrder = order;
    beginResetModel();
    applySort();
    endResetModel();
}

// Emits no signals itself, so it must run between `beginResetModel` and `endResetModel`. Until a
// column is chosen the rows stay as the store gave them.
void JobHistoryTableModel::applySort()
{
    if (m_sortColumn < 0 || m_rows.size() < 2)
        return;
    // Each key once, then an index sort: the rows stay in store order among equal keys.
    std::vector<SortKey> keys;
    keys.reserve(m_rows.size());
    for (const JobHistoryRow& row : m_rows)
        keys.push_back(sortKey(row, m_sortColumn));
    // `order` lists row numbers, not rows: keys 30, 10, 20 sorted ascending turn 0, 1, 2 into 1,
    // 2, 0.
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending swaps the operands instead of reversing the result, because a reversal would also
    // turn equal rows round.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
    QList<JobHistoryRow> sorted;
    sorted.reserve(m_rows.size());
    // Each index occurs once in `order`, so no row is moved from twice.
    for (size_t i : order)
        sorted.push_back(std::move(m_rows[qsizetype(i)]));
    m_rows = std::move(sorted);
}

JobHistoryTabContent::JobHistoryTabContent(JobHistoryTarget job, DateRangeNotifier* range,
                                           JobHistorySource source, QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_range(range), m_source(std::move(source)),
      m_model(new JobHistoryTableModel(this)), m_table(new QTableView(this))
{
    m_model->setJobType(m_job.type);
    m_table->setObjectName(QStringLiteral("jobHistoryTable"));
    // Titles too long for their column end in "…", the whole title in their tooltip.
    auto* header = new ElidingHeaderView(m_table->style()->pixelMetric(QStyle::PM_HeaderMargin), m_table);
    header->setSectionsClickable(true);
    // The header is replaced before it is configured; settings made on the default one would be
    // lost with it.
    m_table->setHorizontalHeader(header);
    m_table->setModel(m_model);
    // No sort until a header is clicked: the indicator is cleared first, since turning sorting on
    // sorts by the indicator's column at once.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // Turning sorting on also shows the indicator, so hiding it has to come afterwards.
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(kRowHeight);
    m_table->horizontalHeader()->setHighlightSections(false);
    QFont headerFont = m_table->horizontalHeader()->font();
    headerFont.setBold(true);
    m_table->horizontalHeader()->setFont(headerFont);
    // Base widths 100 (the delete column 80), the free width shared by the grow factors.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // This comes after the mode for the whole header, which would overwrite it. Setting one
    // section also needs the model in place, since the header has no sections without it.
    m_table->horizontalHeader()->setSectionResizeMode(JobHistoryTableModel::Delete, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(JobHistoryTableModel::Delete, 80);
    m_table->horizontalHeader()->setMinimumSectionSize(80);
    // The start time grows twice as much: it holds the longest text.
    m_table->horizontalHeader()->setSectionResizeMode(JobHistoryTableModel::StartTime, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(JobHistoryTableModel::StartTime, 200);
    // A click in the delete column leaves `m_selected` alone, so the reread that follows
    // highlights the run chosen earlier, not the row that was clicked.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < 0 || index.row() >= int(m_model->rows().size()))
            return;
        if (index.column() == JobHistoryTableModel::Delete)
            deleteRun(index.row());
        else
            m_selected = m_model->rows()[size_t(index.row())].id;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The selection follows the run, not the row number, across a reread or a sort.
        if (!m_selected)
            return;
        // If the run is not among the rows, nothing is selected but its id is kept, so a range
        // that includes it again brings the selection back.
        const auto& rows = m_model->rows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].id == *m_selected) {
                m_table->selectRow(int(i));
                return;
            }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    // The first read uses the default range, not the notifier's state. The returned task is
    // dropped, and the coroutine still runs to its end. Without a notifier the tab stays on that
    // default range.
    readHistory();
    if (m_range)
        connect(m_range, &NotifierBase::changed, this, &JobHistoryTabContent::reloadHistory);
}

void JobHistoryTabContent::reloadHistory()
{
    if (m_range)
        m_current = m_range->state();
    readHistory();
}

void JobHistoryTabContent::deleteRun(int row)
{
    if (row < 0 || row >= int(m_model->rows().size()))
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_job_history"));
    // The store serves requests in order, so the reread no longer finds the run.
    if (m_source.remove)
        m_source.remove(m_model->rows()[size_t(row)].id);
    // The deleted row stays on screen until the new answer arrives.
    reloadHistory();
}

QCoro::Task<void> JobHistoryTabContent::readHistory()
{
    if (!m_source.read)
        co_return;
    // Each read takes the next number. If read 1 is still waiting when read 2 starts, its answer
    // finds the counter at 2 and is dropped, whichever comes back first.
    const int generation = ++m_readGeneration;
    // The tab can be destroyed while the read is suspended. The guard is tested before any member
    // is touched, since `m_readGeneration` would be gone too.
    QPointer<JobHistoryTabContent> self(this);
    const qint64 jobId = m_job.id;
    QList<JobHistoryRow> rows = co_await m_source.read(jobId, m_current.from, m_current.to);
    // An answer to an older range that arrives late must not replace a newer one.
    if (!self || generation != m_readGeneration)
        co_return;
    m_model->setRows(std::move(rows));
    // Sent after the reset, so listeners find the rows sorted and the selection restored. Dropped
    // answers send nothing.
    emit rowsRead();
}
