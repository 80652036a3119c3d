/*
 * Picks errors and final statistics out of an engine's log text, which may mix JSON lines with
 * dated text entries. The error search goes forward and gathers a text entry over several lines
 * until the next entry, a JSON object or the end closes it. The statistics search goes backward
 * and stops at the first line it can use.
 */
#include "model/engine_log.h"

#include "model/stats_item.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isErrorLevel(const QString& level)
{
    // Text entries write the level in capitals and JSON lines may not, so case is ignored.
    const QString l = level.trimmed().toLower();
    return l == QLatin1String("error") || l == QLatin1String("critical");
}

QString trimmedEnd(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

QStringList engineLogErrors(const QString& output)
{
    // "2024/01/02 10:00:00 ERROR : a.txt: failed" gives the level "ERROR" and the message "a.txt:
    // failed". Without a level the first capture is empty and the message starts right after the
    // time.
    static const QRegularExpression entryStart(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d(?:\\.\\d+)? (?:([A-Z]+)\\s*: )?(.*)$"));
    QStringList errors;
    QStringList unlevelled;
    // The text entry being read: its level (empty: none) and its lines so far.
    QString level;
    QString message;
    bool inEntry = false;
    // Files the entry by its level; one with a level below error is dropped. Clearing `inEntry`
    // makes a second call do nothing.
    const auto endEntry = [&] {
        if (!inEntry)
            return;
        const QString text = trimmedEnd(message);
        if (!text.trimmed().isEmpty()) {
            if (isErrorLevel(level))
                errors << text;
            else if (level.isEmpty())
                unlevelled << text;
        }
        inEntry = false;
    };
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('{'))) {
            const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
            // A line that only looks like JSON falls through and is treated as text, so it can
            // still continue an entry.
            if (doc.isObject()) {
                endEntry();
                const QJsonObject entry = doc.object();
                if (!isErrorLevel(entry.value(QStringLiteral("level")).toString()))
                    continue;
                const QString object = entry.value(QStringLiteral("object")).toString();
                const QString msg = entry.value(QStringLiteral("msg")).toString();
                errors << (object.isEmpty() ? msg : object + QStringLiteral(": ") + msg);
                continue;
            }
        }
        const QRegularExpressionMatch match = entryStart.match(line);
        if (match.hasMatch()) {
            endEntry();
            inEntry = true;
            level = match.captured(1);
            message = match.captured(2);
        } else if (inEntry) {
            // Lines before the first entry belong to none and are passed over.
            message += QLatin1Char('\n') + line;
        }
    }
    // The last entry has no successor to close it, so without this call it would be lost.
    endEntry();
    return errors.isEmpty() ? unlevelled : errors;
}

std::optional<StatsItem> engineLogStats(const QString& output)
{
    // Each JSON log line stands on a line of its own; the final figures come last.
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        // A cheap test that spares parsing most lines; the word may also stand inside a message,
        // so the member itself is checked below.
        if (!text.startsWith(QLatin1Char('{')) || !text.contains(QLatin1String("\"stats\"")))
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        const QJsonValue stats = doc.object().value(QStringLiteral("stats"));
        if (!stats.isObject())
            continue;
        // Statistics that cannot be read don't end the search: an earlier line may still serve.
        if (std::optional<StatsItem> item = StatsItem::fromJson(stats.toObject()))
            return item;
    }
    return std::nullopt;
}
