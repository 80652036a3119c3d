/*
 * Keeps a bounded log in memory: each new entry is stamped with the current time, pushes out the
 * oldest beyond the limit and is then announced.
 */
#include "util/talker.h"

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::warning: return QStringLiteral("warning");
    case LogLevel::error: return QStringLiteral("error");
    case LogLevel::critical: return QStringLiteral("critical");
    case LogLevel::verbose: return QStringLiteral("verbose");
    }
    return {};
}

QString LogEntry::displayText() const
{
    // This form of arg fills the places in one pass, so a "%1" inside the message stays as typed.
    return QStringLiteral("[%1] %2 | %3")
        .arg(logLevelName(level), time.toString(QStringLiteral("HH:mm:ss")), message);
}

void Talker::log(LogLevel level, const QString& message)
{
    LogEntry entry{QDateTime::currentDateTime(), level, message};
    m_history.push_back(entry);
    while (m_history.size() > kHistorySize)
        m_history.pop_front();
    emit entryAdded(entry);
}

void Talker::clear() { m_history.clear(); }
