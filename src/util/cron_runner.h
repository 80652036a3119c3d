#pragma once

#include "util/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QTimer;

// An expression the cron runner cannot read.
class CronError : public std::runtime_error
{
public:
    explicit CronError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A five-field cron expression: minute, hour, day of month, month, day of week (0 = Sunday).
// A field is "*", or a comma list of numbers, ranges "a-b", stepped ranges "a-b/n" and "*/n".
// It matches a minute when all five fields match.
class CronExpression
{
public:
    // Throws CronError.
    static CronExpression parse(const QString& text);
    bool matches(const QDateTime& localMinute) const;
    // The same for a minute already taken apart (day of week 0 = Sunday).
    bool matches(int minute, int hour, int day, int month, int dayOfWeek) const;
    const QString& text() const { return m_text; }

private:
    QString m_text;
    QSet<int> m_fields[5];
};

// Wakes at every whole minute of the local clock and runs each task whose expression
// matches that minute, at most once a minute. A minute that comes while a task's previous
// callback still runs makes it run once more as soon as that callback has ended.
class CronRunner : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<void>()>;

    explicit CronRunner(const Clock* clock = nullptr, QObject* parent = nullptr);
    ~CronRunner() override;

    // Throws CronError for an expression it cannot read.
    void addTask(const QString& expression, Callback callback);
    // An expression read beforehand (reading many is work for another thread).
    void addTask(CronExpression expression, Callback callback);
    // Cancels the wake-up and drops every task; a callback in progress runs to its end.
    void close();
    // Runs the tasks due at this minute (what each wake-up does with the clock's minute).
    void tick(const QDateTime& minute);
    // With a handler, each wake-up hands its minute to it instead, and the handler ticks.
    void setWakeHandler(std::function<void(const QDateTime& minute)> handler);

    int taskCount() const { return static_cast<int>(m_tasks.size()); }
    QStringList expressions() const;
    bool isClosed() const { return m_closed; }

private:
    struct Entry;
    void scheduleWake();
    static QCoro::Task<void> runEntry(std::shared_ptr<Entry> entry);

    const Clock* m_clock;
    std::function<void(const QDateTime&)> m_wakeHandler;
    QTimer* m_timer = nullptr;
    std::vector<std::shared_ptr<Entry>> m_tasks;
    bool m_closed = false;
};
