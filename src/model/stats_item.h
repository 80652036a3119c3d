#pragma once

#include "util/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One file in flight, an element of the "transferring" list of a job's statistics.
struct TransferringItem
{
    std::optional<qint64> bytes;
    std::optional<qint64> eta;
    std::optional<QString> group;
    QString name; // required
    std::optional<qint64> percentage;
    qint64 size = 0; // required
    std::optional<double> speed;
    std::optional<double> speedAvg;
    bool isWaiting = false;

    // No value when "name" or "size" is missing or a field has another type.
    static std::optional<TransferringItem> fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    QString toString() const;
    bool operator==(const TransferringItem&) const = default;
};

size_t qHash(const TransferringItem& item, size_t seed = 0);

// The engine's "core/stats" reply for one job's group. Every field may be absent; the empty
// record is the failure value of the statistics request.
struct StatsItem
{
    std::optional<qint64> bytes;
    std::optional<qint64> checks;
    std::optional<qint64> deletedDirs;
    std::optional<qint64> deletes;
    std::optional<double> elapsedTime;
    std::optional<qint64> errors;
    std::optional<qint64> eta;
    std::optional<bool> fatalError;
    std::optional<qint64> renames;
    std::optional<bool> retryError;
    std::optional<qint64> serverSideCopies;
    std::optional<qint64> serverSideCopyBytes;
    std::optional<qint64> serverSideMoveBytes;
    std::optional<qint64> serverSideMoves;
    std::optional<double> speed;
    std::optional<qint64> totalBytes;
    std::optional<qint64> totalChecks;
    std::optional<qint64> totalTransfers;
    std::optional<double> transferTime;
    std::optional<QList<TransferringItem>> transferring; // absent is not the same as empty
    std::optional<qint64> transfers;

    static std::optional<StatsItem> fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    QString toString() const;
    bool operator==(const StatsItem&) const = default;
};

size_t qHash(const StatsItem& item, size_t seed = 0);
