#pragma once

#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One finished file of a job's group, an entry of the engine's "core/transferred" reply.
struct TransferredItem
{
    std::optional<QString> error;
    std::optional<QString> name;
    std::optional<qint64> size;
    std::optional<qint64> bytes;
    std::optional<bool> checked;
    std::optional<QString> started_at;
    std::optional<QString> completed_at;
    std::optional<QString> group;

    static std::optional<TransferredItem> fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    QString toString() const;
    bool operator==(const TransferredItem&) const = default;

    // "HH:MM:SS" from start to end; the hours are not wrapped (61:00:00, 100:00:00). The
    // empty text when either time is absent or unreadable; a negative span gives 00:00:00.
    QString getTransferTime() const;
};

size_t qHash(const TransferredItem& item, size_t seed = 0);

// Nanoseconds since the epoch of an engine time ("2024-05-01T10:00:00.123456789Z", any
// number of fraction digits, an offset or none); no value when the text is not such a time.
std::optional<qint64> parseEngineTimeNs(const QString& text);

// Whole seconds as "HH:MM:SS", each part with at least two digits, hours not wrapped.
QString formatHms(qint64 seconds);
