/*
 * Runs a job and its further destinations as rclone dry runs, one after another, and gives the
 * presenter either the results of all of them or one message. dryRunSync opens the progress
 * display and awaits dryRunSingleJob for each job; that turns the stored options into a setup with
 * prepareSyncSetup, runs the engine and reads its log with collectDryRunResult. A shared RunState
 * carries the results and the stop flag, which is set by the user's cancel or by the first
 * failure. Code that resumes after a wait tests this flag before it shows anything.
 */
#include "controller/jobs/job_dryrun.h"

#include "controller/fetchremotelist.h"
#include "controller/jobs/job_run.h"
#include "l10n/app_localizations.h"
#include "model/filter_tree_node.h"
#include "model/job_config.h"
#include "util/ansi_parser.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {

// Reads the option record with the dry run's defaults; the first type error wins.
class RecordReader
{
public:
    // The readers return a usable value even after a type error, so a caller can read its options
    // in one go and test error() once at the end.
    explicit RecordReader(QJsonObject json) : m_json(std::move(json)) {}

    int integer(const QString& key, int missing)
    {
        const QJsonValue v = m_json.value(key);
        if (v.isUndefined() || v.isNull())
            return missing;
        const double d = v.toDouble(std::nan(""));
        // A JSON number has no integer type, so 4.0 is taken as 4 while 4.5 is refused. The bound
        // of 1e9 keeps the conversion to int within range.
        if (!v.isDouble() || std::floor(d) != d || std::abs(d) > 1e9) {
            fail(key, "a whole number");
            return missing;
        }
        return int(d);
    }
    bool boolean(const QString& key, bool missing)
    {
        const QJsonValue v = m_json.value(key);
        if (v.isUndefined() || v.isNull())
            return missing;
        if (!v.isBool()) {
            fail(key, "true or false");
            return missing;
        }
        return v.toBool();
    }
    QString text(const QString& key)
    {
        const QJsonValue v = m_json.value(key);
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString()) {
            fail(key, "a text");
            return {};
        }
        return v.toString();
    }
    QStringList texts(const QString& key)
    {
        const QJsonValue v = m_json.value(key);
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isArray()) {
            fail(key, "a list of texts");
            return {};
        }
        QStringList out;
        for (const QJsonValue& item : v.toArray()) {
            // One item of another type discards the whole list, so that no partly read list of
            // rules is used.
            if (!item.isString()) {
                fail(key, "a list of texts");
                return {};
            }
            out << item.toString();
        }
        return out;
    }
    const QString& error() const { return m_error; }

private:
    void fail(const QString& key, const char* expected)
    {
        // Later errors are dropped, so the message names the option that was read first, not the
        // last one.
        if (m_error.isEmpty())
            m_error =
                QStringLiteral("\"%1\" of the job's options is not %2").arg(key, QLatin1String(expected));
    }
    QJsonObject m_json;
    QString m_error;
};

bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Checks run from the cheapest to the most detailed, and the first refusal is returned as nullopt
// with its text in `error`, which may be null. Nothing is sent to the engine here.
std::optional<DryRunSetup> prepareSyncSetup(const DryRunJob& job, QString* error)
{
    if (job.srcRemote.isEmpty() || job.dstRemote.isEmpty()) {
        setError(error, QStringLiteral("The job has no source or no destination."));
        return std::nullopt;
    }
    for (const QString& remote : {job.srcRemote, job.dstRemote}) {
        // On rclone's command line, an argument that begins with "-" is taken for an option, not a
        // location.
        if (remote.startsWith(QLatin1Char('-'))) {
            setError(error, QStringLiteral("The remote name \"%1\" cannot begin with \"-\".").arg(remote));
            return std::nullopt;
        }
    }
    if (job.configJson.isEmpty()) {
        setError(error, QStringLiteral("The job has no options."));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(job.configJson.toUtf8(), &parseError);
    // Covers both text that is no JSON and valid JSON of another kind, such as a list; in either
    // case the document holds no object.
    if (!doc.isObject()) {
        setError(error, QStringLiteral("The job's options cannot be read."));
        return std::nullopt;
    }
    RecordReader record(doc.object());
    DryRunSetup setup;
    // The same locations the run syncs, refused as the run refuses them.
    const bool absolute = JobConfig::localRemotePathsAbsoluteIn(job.configJson);
    for (const auto& [remote, path] :
         {std::pair{job.srcRemote, job.srcPath}, std::pair{job.dstRemote, job.dstPath}}) {
        const QString refusal = jobFolderRefusal(remote, path, absolute);
        if (!refusal.isEmpty()) {
            setError(error, refusal);
            return std::nullopt;
        }
    }
    setup.srcFs = jobFsString(job.srcRemote, job.srcPath);
    setup.dstFs = jobFsString(job.dstRemote, job.dstPath);
    setup.isBisync = job.type == 8;
    API::SyncOptions& o = setup.options;
    o.createEmptySrcDirs = record.boolean(QStringLiteral("createEmptyDir"), false);
    o.transfers = record.integer(QStringLiteral("transfers"), 4);
    o.multiThreadStreams = record.integer(QStringLiteral("multiThreadStreams"), 4);
    o.checkers = record.integer(QStringLiteral("numEqualityCheckers"), 8);
    o.retries = record.integer(QStringLiteral("retries"), 1);
    // A record without the list has no ticked patterns: no rule at all.
    o.excludeRules = engineExcludeRules(record.texts(QStringLiteral("excludeRulesEnabled")),
                                        storedOwnPatterns(doc.object()));
    o.resync = record.boolean(QStringLiteral("resyncEnabled"), false);
    o.checksum = record.boolean(QStringLiteral("checkSumEnabled"), false);
    o.force = record.boolean(QStringLiteral("forceSync"), false);
    o.maxDelete = record.integer(QLatin1String(kMaxDeleteKey), 50);
    // A limit's text is read only when its switch is on. A value of the wrong type behind a
    // switched-off limit therefore does not refuse the job, and the option keeps its default.
    if (record.boolean(QStringLiteral("maxAgeEnabled"), false))
        o.maxAge = record.text(QStringLiteral("maxAge"));
    if (record.boolean(QStringLiteral("maxDepthEnabled"), false))
        o.maxDepth = record.text(QStringLiteral("maxDepth"));
    if (record.boolean(QStringLiteral("maxSizeEnabled"), false))
        o.maxSize = record.text(QStringLiteral("maxSize"));
    // Must come after the last read and before the options are used: until here, a mistyped option
    // has silently taken its default.
    if (!record.error().isEmpty()) {
        setError(error, record.error());
        return std::nullopt;
    }
    // Within the bounds the run keeps and as the engine takes them, so that the dry run asks
    // what the run would do.
    clampSyncOptions(o);
    setup.options = engineSyncOptions(o, setup.isBisync);
    return setup;
}

// Reads the output line by line, as one JSON object per line. For example, level "error", object
// "a.txt" and msg "denied" add "denied" to the shown text and "a.txt:denied" to logDetails, and
// set `error`. `failure` is set only when the output as a whole is no log, and carries its own
// message.
DryRunResult collectDryRunResult(const QString& output, bool darkTheme)
{
    DryRunResult result;
    AnsiParser parser(darkTheme);
    bool anyLogLine = false;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject()) {
            // Not the engine's log: shown as it came, and the run counts as failed.
            result.error = true;
            parser.parse(line);
            parser.addText(QStringLiteral("\n"));
            continue;
        }
        const QJsonObject object = doc.object();
        if (object.contains(QStringLiteral("level"))) {
            anyLogLine = true;
            if (object.contains(QStringLiteral("msg"))) {
                const QString message = object.value(QStringLiteral("msg")).toString();
                parser.parse(message);
                parser.addText(QStringLiteral("\n"));
                // A message that concerns no object gives an empty name here, so its entry begins
                // with the colon.
                result.logDetails << object.value(QStringLiteral("object")).toString() + QLatin1Char(':') +
                                         message;
            }
            if (object.value(QStringLiteral("level")).toString() == QStringLiteral("error"))
                result.error = true;
        }
        // Each statistics object overwrites the figures of the one before, so the last one in the
        // output counts. Nothing is added up, and a counter missing from the last one becomes 0.
        if (object.value(QStringLiteral("stats")).isObject()) {
            const QJsonObject stats = object.value(QStringLiteral("stats")).toObject();
            const auto count = [&](const char* key) {
                return qint64(stats.value(QLatin1String(key)).toDouble(0));
            };
            result.bytes = count("bytes");
            result.transfers = count("transfers");
            result.totalFiles = count("totalTransfers");
            result.deletedDirs = count("deletedDirs");
            result.deletes = count("deletes");
            result.totalChecks = count("totalChecks");
            result.elapsedTime = stats.value(QStringLiteral("elapsedTime")).toDouble(0.0);
        }
    }
    result.spans = parser.spans();
    if (output.trimmed().isEmpty())
        result.failure = QStringLiteral("The engine gave no answer to the dry run.");
    else if (!anyLogLine && !result.error)
        result.failure = QStringLiteral("The engine's answer is not its log output.");
    return result;
}

QList<TextSpan> dryRunFailureSpans(const QString& message, bool darkTheme)
{
    AnsiParser parser(darkTheme);
    parser.addText(QStringLiteral("\n\n"));
    parser.addText(QStringLiteral("Error: ") + message, QColor(Qt::red));
    return parser.spans();
}

namespace {

// Shared by dryRunSync and the job coroutines it awaits; the cancel callback holds only a weak
// reference.
struct RunState
{
    std::shared_ptr<DryRunPresenter> presenter;
    QList<DryRunResult> results;
    QList<DryRunSetup> setups;
    // Once true it is never set back, and it ends the whole run, not just the current job.
    bool stopped = false;

    // Ends the run with a message shown right after the progress dialog has gone.
    void stopWith(const QList<TextSpan>& spans)
    {
        stopped = true;
        presenter->closeProgress();
        // The zero timer shows the message on a later pass of the event loop. The lambda holds its
        // own copies of the presenter pointer and the spans, since the RunState may be gone by
        // then.
        QTimer::singleShot(0, [p = presenter, spans] { p->showMessage(spans); });
    }
};

QCoro::Task<void> dryRunSingleJob(std::shared_ptr<RunState> state, const ViewRef* ref, DryRunJob job)
{
    QString error;
    // Awaited before the setup is built, because prepareSyncSetup is an ordinary function and
    // cannot wait for anything itself.
    co_await remoteTypesRead({job.srcRemote, job.dstRemote});
    // The user can cancel while the coroutine is suspended; going on would put an error message on
    // the screen after the cancel.
    if (state->stopped)
        co_return;
    const std::optional<DryRunSetup> setup = prepareSyncSetup(job, &error);
    if (!setup) {
        state->stopWith(dryRunFailureSpans(error, state->presenter->darkTheme()));
        co_return;
    }
    if (const QString gone = co_await firstGoneRemote({job.srcRemote, job.dstRemote}); !gone.isEmpty()) {
        // After a cancel the job ends without a message, even though the remote is gone.
        if (!state->stopped)
            state->stopWith(dryRunFailureSpans(AppLocalizations::current().remoteNoLongerExists(gone),
                                               state->presenter->darkTheme()));
        co_return;
    }
    const QString configPath = co_await API::getConfigPath();
    const QString output = co_await API::runSyncJobWithCoreCommand(
        setup->srcFs, setup->dstFs, ref, setup->options, configPath, true, setup->isBisync);
    if (state->stopped)
        co_return;
    appLogDebug(output);
    DryRunResult result = collectDryRunResult(output.trimmed(), state->presenter->darkTheme());
    // Tested before `error`, because a failure brings its own text, while an error is explained by
    // the engine's log lines in the spans.
    if (!result.failure.isEmpty()) {
        state->stopWith(dryRunFailureSpans(result.failure, state->presenter->darkTheme()));
        co_return;
    }
    if (result.error) {
        state->stopWith(result.spans);
        co_return;
    }
    // Both lists grow together and only for a job without errors, so the same index in each
    // belongs to the same job.
    state->results << result;
    state->setups << *setup;
}

} // namespace

QCoro::Task<void> dryRunSync(std::shared_ptr<DryRunPresenter> presenter, const ViewRef* ref,
                             std::optional<DryRunJob> job, QList<DryRunJob> children)
{
    // Ends without opening the progress display. The further destinations are not tested here;
    // prepareSyncSetup refuses an incomplete one when its turn comes.
    if (!job || job->srcRemote.isEmpty() || job->dstRemote.isEmpty())
        co_return;
    QJsonObject parameters{{QStringLiteral("src"), job->srcRemote},
                           {QStringLiteral("dst"), job->dstRemote},
                           {QStringLiteral("1_to_n"), !children.isEmpty()}};
    UsageDataCollector::instance().logEvent(QStringLiteral("on_dry_run_sync"), parameters);

    auto state = std::make_shared<RunState>();
    state->presenter = presenter;
    // The state owns the presenter, which may keep the callback. A strong pointer in the callback
    // could then form a cycle that frees neither.
    std::weak_ptr<RunState> weak = state;
    presenter->showProgress(job->type == 8, [weak] {
        if (auto s = weak.lock())
            s->stopped = true;
    });
    QList<DryRunJob> jobs{*job};
    jobs << children;
    for (const DryRunJob& each : jobs) {
        // A stop drops the results gathered so far: if the second of three jobs fails, the third
        // is not run and the first one's result is not shown.
        if (state->stopped)
            co_return;
        try {
            co_await dryRunSingleJob(state, ref, each);
        } catch (const std::exception& e) {
            // An exception that arrives after a stop is swallowed, so that only one message is
            // shown for a run.
            if (!state->stopped)
                state->stopWith(dryRunFailureSpans(QString::fromUtf8(e.what()), presenter->darkTheme()));
        }
    }
    if (state->stopped)
        co_return;
    // Reached only when every job ended without an error, so the lists hold one entry per job, the
    // main job first.
    presenter->closeProgress();
    presenter->showResults(state->results, state->setups);
}
