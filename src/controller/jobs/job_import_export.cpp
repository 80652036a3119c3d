/*
 * Turns job rows into one JSON array file and reads such a file back. An export builds the whole
 * array in memory on a worker thread, then saves it in one step. An import works on a worker
 * thread too: applyJsonValuesToJob fills and checks each element, the dialog's option check
 * follows, and the first problem ends the reading. The ids used in the file are then turned into
 * list positions, because the stored rows are new ones. Only a result without a problem reaches
 * Job::insertLinked. Failures travel as texts, and an empty text means success, so callers pass in
 * an empty error string.
 */
#include "controller/jobs/job_import_export.h"

#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "util/schedule_util.h"
#include "util/worker_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>
#include <cstdio>

namespace {

// Counts from 1 for the reader: the element at index 0 is reported as "job 1: ...".
QString elementError(int index, const QString& what)
{
    return QStringLiteral("job %1: %2").arg(index + 1).arg(what);
}

// JSON numbers are read as doubles, so 7.0 gives 7, while 7.5 and the text "7" give no value. The
// limit of 9.0e15 lies just below 2^53 (about 9.007e15), up to which a double holds each whole
// number exactly; the cast therefore neither rounds nor overflows.
std::optional<qint64> wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Needs `error` to be empty on entry: the options step below is judged by that text alone, so an
// old message in it would refuse a good record.
bool checkSchedule(const QString& configJson, QString* error)
{
    std::optional<JobConfigReader> reader = JobConfigReader::parse(configJson, error);
    if (!reader)
        return false;
    // The converted record is dropped; the call is made for the message it leaves when a value
    // cannot be taken.
    JobConfig::fromJson(reader->json(), error);
    if (!error->isEmpty())
        return false;
    for (const ScheduleFieldBounds& f : scheduleFieldBounds()) {
        const QString text = reader->text(QLatin1String(f.key)).value_or(QString());
        // A schedule field that is absent or empty is accepted as it is, so a job without a
        // schedule passes.
        if (text.isEmpty())
            continue;
        const std::optional<QList<int>> values = parseField(text, f.min, f.max);
        if (!values || !scheduleFieldAllowed(text)) {
            *error =
                QStringLiteral("schedule field \"%1\" cannot be read: %2").arg(QLatin1String(f.key), text);
            return false;
        }
        // The parsed values are compared with the bounds here as well, so one value outside them
        // refuses the whole field, whatever parseField lets through.
        for (int v : *values)
            if (v < f.min || v > f.max) {
                *error = QStringLiteral("schedule field \"%1\" is outside %2-%3: %4")
                             .arg(QLatin1String(f.key))
                             .arg(f.min)
                             .arg(f.max)
                             .arg(text);
                return false;
            }
    }
    return true;
}

// Tests the Unicode control category, which holds tab and line breaks as well as NUL. Halves of
// surrogate pairs have a category of their own, so emoji in a title pass.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Names, remotes and paths as the sync-job dialog could have written them: no control
// characters (a NUL cuts the shown title), nothing beyond the fields' lengths, and the three
// fields a run needs.
bool checkTexts(const Job& job, QString* error)
{
    struct Text
    {
        const char* name;
        const Cell<QString>* cell;
        qsizetype maxLength;
        bool required;
    };
    // Each row points at a cell of `job`, so one loop applies the same three tests in a fixed
    // order: missing, too long, control character. The first that fails supplies the message.
    for (const Text& t : {Text{"title", &job.title, kMaxImportedTitleLength, false},
                          Text{"srcRemote", &job.srcRemote, kMaxImportedLocationLength, true},
                          Text{"srcPath", &job.srcPath, kMaxImportedLocationLength, false},
                          Text{"dstRemote", &job.dstRemote, kMaxImportedLocationLength, true},
                          Text{"dstPath", &job.dstPath, kMaxImportedLocationLength, false},
                          Text{"configJson", &job.configJson, kMaxImportFileBytes, true}}) {
        // A null cell reads as empty text, so null, "" and a text of spaces all count as missing
        // in a required field.
        const QString value = t.cell->valueOr(QString());
        if (t.required && value.trimmed().isEmpty()) {
            *error = QStringLiteral("\"%1\" is missing").arg(QLatin1String(t.name));
            return false;
        }
        // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
        // takes two of the 80 allowed in a title.
        if (value.size() > t.maxLength) {
            *error = QStringLiteral("\"%1\" is longer than %2 characters")
                         .arg(QLatin1String(t.name))
                         .arg(t.maxLength);
            return false;
        }
        // The option record is exempt, told apart by its cell's address: it is JSON text, where
        // line breaks and tabs between tokens are legal.
        if (hasControlCharacter(value) && t.cell != &job.configJson) {
            *error = QStringLiteral("\"%1\" holds a control character").arg(QLatin1String(t.name));
            return false;
        }
    }
    return true;
}

// What the file holds, read and checked; nothing of it is stored yet.
struct ReadImport
{
    // Empty means the file was accepted. Once it is set, the lists below may be only partly filled
    // and must not be used.
    QString problem;
    bool tooLarge = false;
    QList<Job> parents;
    QList<Job> children;
    // Runs parallel to `children`: the position in `parents` of each child's parent, or -1 when no
    // parent in the file has that id.
    QList<int> childParent;
    // Runs parallel to `parents`: for each one, the positions in `children` that its child list
    // names.
    QList<QList<int>> parentChildren;
};

// What the sync-job dialog would refuse of the record's options, in its words; empty when it
// takes them (a record that cannot be read is the schedule check's to name).
QString optionsRefusal(const QString& configJson, const AppLocalizations& l10n)
{
    const std::optional<JobConfigReader> reader = JobConfigReader::parse(configJson);
    const std::optional<JobConfig> config = reader ? JobConfig::fromJson(reader->json()) : std::nullopt;
    return config ? jobOptionsRefusal(config->optionTexts(), l10n) : QString();
}

// `l10n` is the catalogue the user reads: it is taken on the event loop and only read here.
ReadImport readImportFile(const QString& path, const AppLocalizations& l10n)
{
    ReadImport read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return read;
    }
    if (file.size() > kMaxImportFileBytes) {
        read.problem = QStringLiteral("the file is larger than %1 MB, the most an import reads")
                           .arg(kMaxImportFileBytes / (1024 * 1024));
        read.tooLarge = true;
        return read;
    }
    QJsonParseError parseError;
    // The read is capped one byte above the limit, so a file that grows after the size check
    // cannot fill memory.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxImportFileBytes + 1), &parseError);
    // An alias of the result's field: the loops below test it to stop, and setting it is enough to
    // refuse the file.
    QString& problem = read.problem;
    if (parseError.error != QJsonParseError::NoError)
        problem = QStringLiteral("not JSON: ") + parseError.errorString();
    else if (!doc.isArray())
        problem = QStringLiteral("not a list of jobs");

    // Everything is checked before anything is stored.
    QList<Job>& parents = read.parents;
    QList<Job>& children = read.children;
    QList<qint64> parentOldIds;
    QList<qint64> childOldIds;
    const QJsonArray elements = doc.array();
    for (int i = 0; problem.isEmpty() && i < elements.size(); ++i) {
        if (!elements[i].isObject()) {
            problem = elementError(i, QStringLiteral("not an object"));
            break;
        }
        const QJsonObject element = elements[i].toObject();
        Job job;
        QString error;
        // This has to come before the options check, which stays silent about a record it cannot
        // read; here such a record has already been refused.
        if (!applyJsonValuesToJob(job, element, &error)) {
            problem = elementError(i, error);
            break;
        }
        if (const QString refusal = optionsRefusal(job.configJson.valueOr(QString()), l10n);
            !refusal.isEmpty()) {
            problem = elementError(i, QStringLiteral("\"%1\": ").arg(job.title.valueOr(QString())) + refusal);
            break;
        }
        // The id lists must stay in step with the job lists, so a job without an id still adds an
        // entry. Its -1 is never matched, because the lookups below accept only ids above 0.
        const qint64 oldId = job.id.valueOr(-1);
        if (job.isChild()) {
            children.append(job);
            childOldIds.append(oldId);
        } else {
            parents.append(job);
            parentOldIds.append(oldId);
        }
    }
    if (!problem.isEmpty())
        return read;
    // Links: a child's parent and a parent's child list, by the ids the file uses.
    for (const Job& child : std::as_const(children)) {
        bool ok = false;
        const qint64 parentId = child.parentId.valueOr(QString()).toLongLong(&ok);
        // With parent ids 5 and 9 in the file, a child naming "9" gets position 1 and one naming
        // "12" gets -1. A missing parent does not refuse the import, and if two parents share an
        // id the first is taken.
        const int index = ok && parentId > 0 ? static_cast<int>(parentOldIds.indexOf(parentId)) : -1;
        read.childParent.append(index);
    }
    for (int j = 0; problem.isEmpty() && j < parents.size(); ++j) {
        QList<int> linked;
        const QString list = parents[j].anotherAddTargetList.valueOr(QString());
        if (!list.isEmpty()) {
            const QJsonDocument ids = QJsonDocument::fromJson(list.toUtf8());
            if (!ids.isArray()) {
                problem = QStringLiteral("job \"%1\": its child list cannot be read")
                              .arg(parents[j].title.valueOr(QString()));
                break;
            }
            for (const QJsonValue& id : ids.array()) {
                const std::optional<qint64> old = wholeNumber(id);
                if (!old) {
                    problem = QStringLiteral("job \"%1\": a child id is not a whole number")
                                  .arg(parents[j].title.valueOr(QString()));
                    break;
                }
                // Ids without a matching child are skipped: with child ids 21 and 22, the list
                // "[22,30]" links only position 1. An unreadable list or an id that is not a whole
                // number refuses the whole file instead.
                const int index = *old > 0 ? static_cast<int>(childOldIds.indexOf(*old)) : -1;
                if (index >= 0)
                    linked.append(index);
            }
        }
        // Added for a parent without children too, as an empty list, so that positions keep
        // matching `parents`.
        read.parentChildren.append(linked);
    }
    return read;
}

} // namespace

QString exportFileName(const QDateTime& time)
{
    // Colons are replaced because Windows does not allow them in file names. The parts have fixed
    // widths and run from year to milliseconds, so names sort in order of time.
    QString stamp = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    stamp.replace(QLatin1Char('T'), QLatin1Char('_'));
    return QStringLiteral("rclone_jobs_") + stamp + QStringLiteral(".json");
}

QCoro::Task<JobExport> exportJobsToTempFile(QList<Job> jobs, QString folder)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    const QString path = QDir(dir).filePath(exportFileName(QDateTime::currentDateTime()));
    // Writing tens of thousands of records and saving the file run beside the event loop.
    JobExport result = co_await onWorkerThread([jobs = std::move(jobs), path]() -> JobExport {
        // Such a file could not be imported again. Its texts alone tell the most of it (each
        // character takes a byte at least); the rest shows while it is written.
        const auto tooLarge = [](qint64 bytes) {
            return JobExport{QString(),
                             QStringLiteral("the jobs take %1 MB, more than the %2 MB an import reads")
                                 .arg(bytes / (1024 * 1024))
                                 .arg(kMaxImportFileBytes / (1024 * 1024))};
        };
        qint64 atLeast = 0;
        for (const Job& job : jobs)
            for (const Cell<QString>* cell :
                 {&job.title, &job.srcRemote, &job.srcPath, &job.dstRemote, &job.dstPath, &job.configJson,
                  &job.anotherAddTargetList, &job.connectionName})
                atLeast += cell->valueOr(QString()).size();
        if (atLeast > kMaxImportFileBytes)
            return tooLarge(atLeast);
        // The array written a record at a time, as OrderedJsonArray writes it.
        QByteArray text = "[";
        for (const Job& job : jobs) {
            // Anything beyond the opening bracket means a record is already there and needs a
            // comma after it. No jobs at all give "[]", which is a valid file.
            if (text.size() > 1)
                text += ',';
            text += job.toJson().toJson();
            // Tested after each record, so the buffer outgrows the limit by no more than one
            // record before the export gives up.
            if (text.size() > kMaxImportFileBytes)
                return tooLarge(text.size());
        }
        text += ']';
        // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failure
        // leaves no half-written export at `path`. commit() also fails when an earlier write did.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit())
            return {QString(),
                    QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString()};
        return {path, QString()};
    });
    if (result.path.isEmpty())
        std::printf("Error exporting jobs: %s\n", qPrintable(result.error));
    else
        std::printf("Jobs exported to: %s\n", qPrintable(result.path));
    co_return result;
}

// Fields are set first and the rules that look at the job as a whole come after, so on false `job`
// is already partly or fully overwritten and the caller must discard it.
bool applyJsonValuesToJob(Job& job, const QJsonObject& element, QString* error)
{
    // Taken once, so a job lacking both time fields gets the same moment in each.
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    for (const QString& field : Job::fields()) {
        const QJsonValue v = element.value(field);
        if (v.isUndefined() || v.isNull()) {
            // Only an absent key gets the current time; an explicit null in the file stays null,
            // for the time fields too.
            if (v.isUndefined() &&
                (field == QLatin1String("lastUpdated") || field == QLatin1String("created")))
                job.setValue(field, now);
            else
                job.setValue(field, QVariant());
            continue;
        }
        // These two must be JSON numbers; each other field must be a JSON text, even where it
        // holds a number or a flag, such as "parentId" or "isChildJob".
        if (field == QLatin1String("id") || field == QLatin1String("type")) {
            const std::optional<qint64> number = wholeNumber(v);
            if (!number) {
                *error = QStringLiteral("\"%1\" is not a whole number").arg(field);
                return false;
            }
            job.setValue(field, *number);
        } else {
            if (!v.isString()) {
                *error = QStringLiteral("\"%1\" is not a text").arg(field);
                return false;
            }
            job.setValue(field, v.toString());
        }
    }
    if (job.type.value != Job::kOneWay && job.type.value != Job::kTwoWay) {
        *error = QStringLiteral("\"type\" is neither 7 nor 8");
        return false;
    }
    // Only a leading dash matters: "-x" is refused, "my-drive" passes. A null remote is skipped
    // here and reported as missing by checkTexts.
    for (const Cell<QString>* remote : {&job.srcRemote, &job.dstRemote})
        if (remote->value && remote->value->startsWith(QLatin1Char('-'))) {
            *error = QStringLiteral("a remote name starts with \"-\": ") + *remote->value;
            return false;
        }
    // The flag is text and compared exactly, so "True" or "1" is refused, while null is allowed.
    if (job.isChildJob.value && *job.isChildJob.value != QLatin1String("true") &&
        *job.isChildJob.value != QLatin1String("false")) {
        *error = QStringLiteral("\"isChildJob\" is neither \"true\" nor \"false\"");
        return false;
    }
    if (!checkTexts(job, error))
        return false;
    if (job.configJson.value && !checkSchedule(*job.configJson.value, error)) {
        *error = QStringLiteral("\"configJson\": ") + *error;
        return false;
    }
    return true;
}

QCoro::Task<QList<Job>> importJobsFromFile(QString path)
{
    // Reading, decoding and checking run beside the event loop: a large file never stalls it.
    const AppLocalizations* l10n = &AppLocalizations::current();
    // The coroutine is suspended here until the worker has finished; what follows uses the
    // complete result.
    ReadImport read = co_await onWorkerThread([path, l10n] { return readImportFile(path, *l10n); });
    if (!read.problem.isEmpty()) {
        std::printf("Error importing jobs: %s\n", qPrintable(read.problem));
        throw JobImportError(read.problem, read.tooLarge);
    }
    QList<Job> stored;
    // A database failure is rethrown as JobImportError, so callers handle one type for both bad
    // files and failed storage; tooLarge() stays false for it.
    try {
        // The two link lists hold positions in the two job lists, so all four must be passed on in
        // the order in which they were built.
        stored = co_await Job::insertLinked(std::move(read.parents), std::move(read.children),
                                            std::move(read.childParent), std::move(read.parentChildren));
    } catch (const DbError& e) {
        std::printf("Error importing jobs: %s\n", qPrintable(e.message()));
        throw JobImportError(e.message());
    }
    std::printf("Imported %d jobs from: %s\n", static_cast<int>(stored.size()), qPrintable(path));
    co_return stored;
}
