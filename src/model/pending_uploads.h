#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The files written through a mount that the engine's cache still has to send to the remote,
// as "vfs/stats" reports them.
struct PendingUploads
{
    int inProgress = 0; // "uploadsInProgress"
    int queued = 0;     // "uploadsQueued": waiting for the write-back delay or a free transfer

    int count() const { return inProgress + queued; }

    // The disk cache's counters of a "vfs/stats" reply. A file system without a disk cache
    // (cache mode off) sends every write at once and has none pending. No value when the reply
    // tells neither; `error` says what it lacks.
    static std::optional<PendingUploads> fromVfsStats(const QJsonObject& stats, QString* error = nullptr);
    bool operator==(const PendingUploads&) const = default;
};
