#pragma once

#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The state of one engine job, the engine's "job/status" reply.
struct JobStatus
{
    qint64 id = 0; // required
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<bool> finished; // only true counts as finished
    std::optional<bool> success;
    std::optional<QString> error;
    std::optional<QString> group;
    std::optional<QJsonObject> output;

    bool isFinished() const { return finished.value_or(false); }

    // The status of a job whose request failed: not finished, no success, the failure's text.
    static JobStatus failure(qint64 id, const QString& error);

    static std::optional<JobStatus> fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    QString toString() const;
    bool operator==(const JobStatus&) const = default;
};

size_t qHash(const JobStatus& status, size_t seed = 0);

// The log text a finished job left in its output: a two-way sync's "output", an engine command
// job's "result"; empty when there is none.
QString jobLogOutput(const JobStatus& status);

// An engine command job ("core/command") reports success once its command has run; whether the
// command itself failed is in its output ({"error": true, "result": text}). Such a status comes
// back as a failure: success false and, unless it has one, the command's error lines (or a
// general text) as its error. Every other status comes back unchanged.
JobStatus withCommandOutcome(JobStatus status);
