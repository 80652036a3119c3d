#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A remote's space usage as the engine reports it; -1 where a figure is unknown.
struct RemoteAbout
{
    qint64 free = -1;
    qint64 used = -1;
    qint64 other = -1;

    // Reads "free", "used" and "other" (each -1 when absent); "total" is not kept. A figure
    // that is not a whole number makes the reply unreadable.
    static std::optional<RemoteAbout> fromJson(const QJsonObject& json);
    bool operator==(const RemoteAbout&) const = default;
    QString toString() const;
};
