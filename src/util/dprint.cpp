/*
 * Maps a level text to the talker's log level and passes the message on to the global talker.
 */
#include "util/dprint.h"

#include "util/global.h"
#include "util/talker.h"

// The comparison is exact and case-sensitive: "Info" throws ArgumentError and nothing is logged.
// The helpers below pass texts that are in the table, so they do not meet that error.
void appLog(const QString& level, const QString& message)
{
    // Built on the first call and kept for later ones.
    static const QList<std::pair<QString, LogLevel>> levels = {
        {QStringLiteral("debug"), LogLevel::debug},     {QStringLiteral("error"), LogLevel::error},
        {QStringLiteral("warning"), LogLevel::warning}, {QStringLiteral("info"), LogLevel::info},
        {QStringLiteral("verbose"), LogLevel::verbose}, {QStringLiteral("critical"), LogLevel::critical},
    };
    for (const auto& [name, value] : levels) {
        if (name == level) {
            Global::talker().log(value, message);
            return;
        }
    }
    throw ArgumentError(QStringLiteral("Invalid log level: ") + level);
}

void appLogDebug(const QString& message) { appLog(QStringLiteral("debug"), message); }
void appLogInfo(const QString& message) { appLog(QStringLiteral("info"), message); }
void appLogWarning(const QString& message) { appLog(QStringLiteral("warning"), message); }
void appLogError(const QString& message) { appLog(QStringLiteral("error"), message); }
