/*
 * Converts an engine job's status between JSON, text and hash, and corrects the outcome of command
 * jobs. Reading is all or nothing: one field that fails to read drops the reply. The optional
 * members keep an absent field apart from one that is false or empty. withCommandOutcome takes its
 * error lines from the log that jobLogOutput finds in the same output object.
 */
#include "model/job_status.h"

#include "model/engine_log.h"
#include "model/reply_fields.h"

#include <QJsonDocument>

using namespace reply_fields;

JobStatus JobStatus::failure(qint64 id, const QString& error)
{
    JobStatus status;
    status.id = id;
    // Not finished and without output, so withCommandOutcome hands such a status back as it is.
    status.finished = false;
    status.success = false;
    status.error = error;
    return status;
}

std::optional<JobStatus> JobStatus::fromJson(const QJsonObject& json)
{
    JobStatus s;
    std::optional<qint64> id;
    // The chain stops at the first reader that returns false. The id goes through a local optional
    // because the member is a plain number whose default 0 could not be told from an id of 0.
    if (!readInt(json, "id", id) || !readText(json, "startTime", s.startTime) ||
        !readText(json, "endTime", s.endTime) || !readBool(json, "finished", s.finished) ||
        !readBool(json, "success", s.success) || !readText(json, "error", s.error) ||
        !readText(json, "group", s.group) || !readObject(json, "output", s.output))
        return std::nullopt;
    if (!id)
        return std::nullopt;
    s.id = *id;
    return s;
}

OrderedJsonObject JobStatus::toJson() const
{
    OrderedJsonObject json;
    json.insert("id", id)
        .insert("startTime", toValue(startTime))
        .insert("endTime", toValue(endTime))
        .insert("finished", toValue(finished))
        .insert("success", toValue(success))
        .insert("error", toValue(error))
        .insert("group", toValue(group))
        .insert("output", output ? QJsonValue(*output) : QJsonValue(QJsonValue::Null));
    return json;
}

QString JobStatus::toString() const
{
    const QString outputText = output
                                   ? QString::fromUtf8(QJsonDocument(*output).toJson(QJsonDocument::Compact))
                                   : QStringLiteral("null");
    // The arg overload with several texts fills all places in one pass, so a "%1" inside an error
    // or output text stays as it is.
    return QStringLiteral(
               "JobStatus(id: %1, startTime: %2, endTime: %3, finished: %4, success: %5, error: %6, "
               "group: %7, output: %8)")
        .arg(QString::number(id), textOf(startTime), textOf(endTime), textOf(finished), textOf(success),
             textOf(error), textOf(group), outputText);
}

size_t qHash(const JobStatus& s, size_t seed)
{
    // Each result seeds the next, over the same eight fields that operator== compares. A field
    // left out of the comparison must be left out here too, or equal statuses could hash
    // differently.
    seed = qHash(s.id, seed);
    seed = hashOf(s.startTime, seed);
    seed = hashOf(s.endTime, seed);
    seed = hashOf(s.finished, seed);
    seed = hashOf(s.success, seed);
    seed = hashOf(s.error, seed);
    seed = hashOf(s.group, seed);
    return hashOf(s.output, seed);
}

QString jobLogOutput(const JobStatus& status)
{
    if (!status.output)
        return QString();
    // The order matters when both keys hold a text: "output" wins. A missing key or a value of
    // another type moves on to the next.
    for (const char* key : {"output", "result"}) {
        const QJsonValue text = status.output->value(QLatin1String(key));
        if (text.isString())
            return text.toString();
    }
    return QString();
}

JobStatus withCommandOutcome(JobStatus status)
{
    if (!status.isFinished() || !status.output)
        return status;
    const QJsonValue failed = status.output->value(QStringLiteral("error"));
    // Both marks are needed: "error" must be the bool true and "result" a text. {"error": true}
    // alone leaves the status unchanged.
    if (!failed.isBool() || !failed.toBool() || !status.output->value(QStringLiteral("result")).isString())
        return status;
    status.success = false;
    // An error the status already carries is kept; a missing one and an empty one both count as
    // none.
    if (status.error.value_or(QString()).isEmpty()) {
        const QStringList errors = engineLogErrors(jobLogOutput(status));
        status.error = errors.isEmpty() ? QStringLiteral("The engine's command ended with an error")
                                        : errors.join(QLatin1Char('\n'));
    }
    return status;
}
