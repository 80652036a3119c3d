/*
 * Turns a prepared list of jobs into the texts, colours, fonts and tooltips a table view asks for.
 * setRows takes in a complete listing with its expanded ids, selection and child destinations;
 * from then on data answers out of that copy, mostly by way of cellText. Schedule texts are the
 * costly part: scheduleFacts works them out on first request and keeps them by job id until
 * setRows clears them. Large lists are handed to the store's thread to be freed, so replacing a
 * listing does not hold up painting.
 */
#include "view/jobs/job_manager/job_list_model.h"

#include "l10n/app_localizations.h"
#include "util/schedule_util.h"
#include "model/theme_style.h"
#include "util/worker_thread.h"
#include "view/jobs/job_manager/job_manager_texts.h"

#include <QDateTime>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kScheduleGlyph = QStringLiteral("\u21BB ");

} // namespace

// A missing record is parsed as an empty text, so a caller has just one failure to test for: the
// absent value.
std::optional<JobConfigReader> configOf(const Job& job)
{
    return JobConfigReader::parse(job.configJson.valueOr({}));
}

// ---- List model ----------------------------------------------------------------------------

JobListModel::~JobListModel()
{
    freeOnStoreThread(std::move(m_rows));
}

// Everything the cells depend on is swapped between beginResetModel and endResetModel, so a view
// cannot ask for a row while rows, expansion and destinations come from different listings.
void JobListModel::setRows(std::vector<Job> rows, QSet<qint64> expanded, qint64 selectedId,
                           QHash<qint64, QString> destinations)
{
    beginResetModel();
    // Thousands of records, and the destinations that share their texts, are freed on the
    // store's thread.
    freeOnStoreThread(std::exchange(m_rows, std::move(rows)));
    // The facts are keyed by job id, and an edited job keeps its id: without this its old schedule
    // would go on being shown.
    m_scheduleFacts.clear();
    m_expanded = std::move(expanded);
    m_selectedId = selectedId;
    freeOnStoreThread(std::exchange(m_destinations, std::move(destinations)));
    endResetModel();
}

// Both the row losing the colour and the one gaining it need a repaint, so the whole range is
// announced instead of searching for the two. An empty list has no corner cells to name.
void JobListModel::setSelectedId(qint64 selectedId)
{
    m_selectedId = selectedId;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

// The first two entries are there even when a remote is missing, then as empty texts. cellText
// relies on this when it takes remotes[0] and joins the rest.
QStringList JobListModel::iconRemotes(const Job& job) const
{
    QStringList remotes{job.srcRemote.valueOr({}), job.dstRemote.valueOr({})};
    for (const qint64 childId : childIds(job))
        if (const auto found = m_destinations.constFind(childId); found != m_destinations.cend())
            remotes << *found;
    return remotes;
}

// A text that is no JSON array gives an empty array and so no ids. Entries that are not numbers
// are skipped: [4, "x", 7] gives 4 and 7.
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

bool JobListModel::showsSchedule(const Job& job) const
{
    return scheduleFacts(job).scheduled;
}

// The reference points into the hash or to the shared fallback. Use it before the next call, which
// may insert an entry and so move or overwrite what it refers to.
const JobListModel::ScheduleFacts& JobListModel::scheduleFacts(const Job& job) const
{
    // Jobs without an id have no key to be kept under, so they share this one record, which is
    // worked out afresh on each call.
    static ScheduleFacts unlisted;
    ScheduleFacts* facts = &unlisted;
    if (job.id.value) {
        const auto found = m_scheduleFacts.find(*job.id.value);
        if (found != m_scheduleFacts.end()) {
            facts = &*found;
            // An unscheduled or unreadable job needs no second look until the next listing. A run
            // time expires: an entry valid until 09:00 is returned as it is at 08:59 and worked
            // out again from 09:00 on.
            if (!facts->scheduled || !facts->readable ||
                QDateTime::currentMSecsSinceEpoch() < facts->upcomingUntilMs)
                return *facts;
        } else {
            facts = &m_scheduleFacts[*job.id.value];
        }
    }
    *facts = ScheduleFacts{};
    auto config = configOf(job);
    facts->scheduled = config && config->boolean(QStringLiteral("enableScheduling"), false);
    if (!facts->scheduled)
        return *facts;
    const auto field = [&](const char* key) {
        return config->text(QString::fromLatin1(key)).value_or(QString());
    };
    // A schedule from an older file or an import that the scheduler cannot run says so.
    if (firstUnreadableScheduleField(field("minutes"), field("hours"), field("daysOfWeek"),
                                     field("daysOfMonth"), field("months"))) {
        facts->readable = false;
        return *facts;
    }
    const QList<QDateTime> next = getNextRunTimes(field("minutes"), field("hours"), field("daysOfWeek"),
                                                  field("daysOfMonth"), field("months"), 1, 1);
    if (next.isEmpty()) {
        // Nothing within the month looked at: asked again a minute later.
        facts->upcomingUntilMs = QDateTime::currentMSecsSinceEpoch() + 60 * 1000;
        return *facts;
    }
    facts->upcoming = next.first().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    facts->upcomingUntilMs = next.first().toMSecsSinceEpoch();
    return *facts;
}

QString JobListModel::cellText(const Job& job, int column) const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const bool topLevel = !job.isChild(); // a child row shows its destination only
    switch (column) {
    case Expand:
        if (childIds(job).isEmpty())
            return {};
        return m_expanded.contains(job.id.valueOr(-1)) ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
    case JobName: {
        if (!job.title.value || !topLevel)
            return {};
        const bool scheduled = showsSchedule(job);
        const QString arrow = job.type.valueOr(0) == Job::kOneWay   ? QStringLiteral(" \u2192 ")
                              : job.type.valueOr(0) == Job::kTwoWay ? QStringLiteral(" \u21C4 ")
                                                                    : QStringLiteral(" ");
        const QStringList remotes = iconRemotes(job);
        // A one-way job from a to b with a stored child going to c reads "a → b, c" on the line
        // under its title.
        QString line = remotes[0] + arrow + remotes.mid(1).join(QStringLiteral(", "));
        return (scheduled ? kScheduleGlyph : QString()) + *job.title.value + u'\n' + line;
    }
    case Source:
        if (!job.srcRemote.value || !topLevel)
            return {};
        return *job.srcRemote.value + u':' + job.srcPath.valueOr({});
    case Destination:
        if (!job.dstRemote.value)
            return {};
        return *job.dstRemote.value + u':' + job.dstPath.valueOr({});
    case UpcomingSchedule: {
        const ScheduleFacts& facts = scheduleFacts(job);
        if (!facts.scheduled)
            return l10n.unscheduled();
        if (!facts.readable)
            return l10n.scheduleCannotBeRead();
        return facts.upcoming;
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
        // The comparison leans on the order of the Column enum: Expand, Source and Destination
        // repeat their cell text, and the columns after Destination get no tooltip.
        return column == JobName       ? job.title.valueOr({})
               : column <= Destination ? cellText(job, column)
                                       : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (column == Expand || column == Created || column == History ? Qt::AlignHCenter : Qt::AlignLeft));
    case Qt::BackgroundRole:
        // A job without an id counts as -2 here, so it does not match the -1 that stands for no
        // selection.
        if (job.id.valueOr(-2) == m_selectedId)
            return currentAppTheme().colors.primary.lighter(170);
        return {};
    case Qt::ForegroundRole:
        // On the selected row's light blue, shaded to read 4.5 : 1.
        if (job.id.valueOr(-2) == m_selectedId)
            return legibleOn(currentAppTheme().colors.onSurface,
                             currentAppTheme().colors.primary.lighter(170), 4.5);
        return currentAppTheme().colors.onSurface;
    case Qt::FontRole:
        // Underlined like a link, since a click there can open the schedule preview. The test is
        // on the shown text, so a schedule that cannot be read is underlined too.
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
