#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>

enum class LogLevel { debug, info, warning, error, critical, verbose };

QString logLevelName(LogLevel level);

struct LogEntry
{
    QDateTime time;
    LogLevel level = LogLevel::debug;
    QString message;
    // "HH:mm:ss" time, level and message, as the log views show one entry.
    QString displayText() const;
};

// The in-memory application log: the last 1,000 entries, nothing written to a console or a
// file. Viewers read `history` and follow `entryAdded`.
class Talker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHistorySize = 1000;

    void log(LogLevel level, const QString& message);
    const std::deque<LogEntry>& history() const { return m_history; }
    void clear();

signals:
    void entryAdded(const LogEntry& entry);

private:
    std::deque<LogEntry> m_history;
};
