/*
 * Turns cron texts into sets of allowed numbers and starts callbacks at the minutes those sets
 * allow. A single-shot timer is armed for the next whole minute; on waking, the minute goes to
 * tick or to the wake handler, and the timer is armed again. tick first collects the due entries,
 * then starts a coroutine for each one that is not still running. Entries are shared between the
 * task list, that collection and the coroutines, so closing the runner can empty the list while a
 * callback is in progress.
 */
#include "util/cron_runner.h"

#include "util/schedule_util.h"
#include "util/worker_thread.h"

#include <QStringList>
#include <QTimer>

namespace {

const int kLow[5] = {0, 0, 1, 1, 0};
const int kHigh[5] = {59, 23, 31, 12, 6};

} // namespace

CronExpression CronExpression::parse(const QString& text)
{
    const QStringList fields = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 5)
        throw CronError(QStringLiteral("a cron expression has five fields: ") + text);
    CronExpression expression;
    expression.m_text = fields.join(QLatin1Char(' '));
    for (int i = 0; i < 5; ++i) {
        QSet<int>& set = expression.m_fields[i];
        for (const QString& item : fields[i].split(QLatin1Char(','))) {
            QString part = item;
            if (part == QLatin1String("*"))
                part = QStringLiteral("%1-%2").arg(kLow[i]).arg(kHigh[i]);
            else if (part.startsWith(QLatin1String("*/")))
                part = QStringLiteral("%1-%2").arg(kLow[i]).arg(kHigh[i]) + part.mid(1);
            // Day of week 7 is Sunday too.
            const std::optional<QList<int>> values = parseField(part, kLow[i], kHigh[i]);
            // An empty item, as in "1,,2", is refused here whatever parseField made of it.
            if (!values || part.isEmpty())
                throw CronError(
                    QStringLiteral("cannot read \"%1\" in the cron expression %2").arg(item, text));
            for (int v : *values) {
                // This has to come before the range check, since 7 lies above the field's upper
                // bound of 6.
                if (i == 4 && v == 7)
                    v = 0;
                if (v < kLow[i] || v > kHigh[i])
                    throw CronError(
                        QStringLiteral("%1 is out of range in the cron expression %2").arg(v).arg(text));
                set.insert(v);
            }
        }
        if (set.isEmpty()) // a range that ends before it starts
            throw CronError(
                QStringLiteral("\"%1\" never matches in the cron expression %2").arg(fields[i], text));
    }
    return expression;
}

bool CronExpression::matches(const QDateTime& localMinute) const
{
    const QDate d = localMinute.date();
    const QTime t = localMinute.time();
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and leaves the other
    // days alone.
    return matches(t.minute(), t.hour(), d.day(), d.month(), d.dayOfWeek() % 7);
}

bool CronExpression::matches(int minute, int hour, int day, int month, int dayOfWeek) const
{
    // Day of month and day of week must both fit: "0 0 13 * 5" matches only a Friday the 13th.
    return m_fields[0].contains(minute) && m_fields[1].contains(hour) && m_fields[2].contains(day) &&
           m_fields[3].contains(month) && m_fields[4].contains(dayOfWeek);
}

struct CronRunner::Entry
{
    CronExpression expression;
    Callback callback;
    // The key of the last minute this entry was due, which stops a second tick in the same minute
    // from starting it again.
    qint64 lastMinute = -1;
    bool running = false;
    // Set when a due minute finds the callback still running; several such minutes lead to one
    // extra run, not to one each.
    bool again = false;
    bool dropped = false;
};

// The clock is not owned, so one passed in must outlive the runner.
CronRunner::CronRunner(const Clock* clock, QObject* parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system())
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        QDateTime now = m_clock->now();
        const QTime t = now.time();
        // A wake-up a little early still belongs to the coming minute.
        if (t.second() >= 59 && t.msec() > 500)
            now = now.addSecs(1);
        if (m_wakeHandler)
            m_wakeHandler(now);
        else
            tick(now);
        scheduleWake();
    });
    scheduleWake();
}

CronRunner::~CronRunner()
{
    close();
}

void CronRunner::scheduleWake()
{
    if (m_closed)
        return;
    const QTime t = m_clock->now().time();
    // At 10:00:42.250 this is 42250, so the timer waits 17755 ms and aims 5 ms past 10:01.
    const int intoMinute = t.second() * 1000 + t.msec();
    m_timer->start(60000 - intoMinute + 5);
}

void CronRunner::setWakeHandler(std::function<void(const QDateTime&)> handler)
{
    m_wakeHandler = std::move(handler);
}

void CronRunner::addTask(const QString& expression, Callback callback)
{
    addTask(CronExpression::parse(expression), std::move(callback));
}

void CronRunner::addTask(CronExpression expression, Callback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->expression = std::move(expression);
    entry->callback = std::move(callback);
    m_tasks.push_back(std::move(entry));
}

void CronRunner::close()
{
    m_closed = true;
    if (m_timer)
        m_timer->stop();
    // A tick in progress and a suspended runEntry hold entries of their own; this flag keeps them
    // from starting another run.
    for (const auto& entry : m_tasks)
        entry->dropped = true;
    // Thousands of tasks, each holding what its callback needs, are freed beside the event loop.
    freeOnWorkerThread(std::exchange(m_tasks, {}));
}

QStringList CronRunner::expressions() const
{
    QStringList list;
    for (const auto& entry : m_tasks)
        list << entry->expression.text();
    return list;
}

void CronRunner::tick(const QDateTime& minute)
{
    if (m_closed)
        return;
    const QDateTime local = minute.toLocalTime();
    // Whole minutes since the epoch, independent of the zone, so a local hour repeated when the
    // clocks go back gets new keys.
    const qint64 key = local.toSecsSinceEpoch() / 60;
    // Taken apart once: thousands of tasks are matched against it.
    const QDate d = local.date();
    const QTime t = local.time();
    const int hour = t.hour(), minuteOfHour = t.minute(), day = d.day(), month = d.month();
    const int dayOfWeek = d.dayOfWeek() % 7;
    // The due ones first: a callback may close the runner.
    std::vector<std::shared_ptr<Entry>> due;
    for (const auto& entry : m_tasks) {
        if (entry->dropped || entry->lastMinute == key ||
            !entry->expression.matches(minuteOfHour, hour, day, month, dayOfWeek))
            continue;
        entry->lastMinute = key;
        due.push_back(entry);
    }
    for (const auto& entry : due) {
        if (entry->dropped)
            continue;
        if (entry->running) {
            entry->again = true;
            continue;
        }
        runEntry(entry);
    }
}

// The entry is taken by value so that the coroutine keeps the callback and its captures alive
// after the runner has let go of them.
QCoro::Task<void> CronRunner::runEntry(std::shared_ptr<Entry> entry)
{
    do {
        // Cleared before the callback starts, so that a request made during the run is still there
        // for the loop condition.
        entry->again = false;
        entry->running = true;
        try {
            co_await entry->callback();
        } catch (const std::exception&) {
            // A task's failure is its own; the runner goes on.
        }
        entry->running = false;
    } while (entry->again && !entry->dropped);
}
