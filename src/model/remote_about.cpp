/*
 * Turns a JSON space-usage reply into a record, failing as a whole on one unusable figure, and
 * formats that record as text.
 */
#include "model/remote_about.h"

#include "model/json_read.h"

std::optional<RemoteAbout> RemoteAbout::fromJson(const QJsonObject& json)
{
    RemoteAbout about;
    const std::pair<const char*, qint64*> fields[] = {
        {"free", &about.free}, {"used", &about.used}, {"other", &about.other}};
    for (const auto& [key, target] : fields) {
        const QJsonValue value = json.value(QLatin1String(key));
        // The field keeps its initial -1, so a missing figure does not read as zero bytes.
        if (value.isUndefined())
            continue;
        const std::optional<qint64> number = jsonread::integer(value);
        if (!number)
            return std::nullopt;
        *target = *number;
    }
    return about;
}

QString RemoteAbout::toString() const
{
    return QStringLiteral("RemoteAbout(free: %1, used: %2, other: %3)").arg(free).arg(used).arg(other);
}
