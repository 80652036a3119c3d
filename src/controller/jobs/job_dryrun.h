#pragma once

#include "controller/api.h"
#include "util/text_span.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// ---- Dry runs ------------------------------------------------------------------------------
// A dry run asks the engine what a sync job would do, without changing anything: one engine
// command per destination ("core/command" running sync or bisync with --dry-run), waited for
// one after another; the engine's JSON log output is read into counts and log lines.

// The part of a job row that a dry run needs: where it reads and writes, one-way (7) or
// two-way (8), and its option record (a JSON object as text).
struct DryRunJob
{
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    int type = 7;
    QString configJson;
    bool operator==(const DryRunJob&) const = default;
};

// What one engine command of the dry run is given.
struct DryRunSetup
{
    QString srcFs;
    QString dstFs;
    bool isBisync = false;
    API::SyncOptions options;
};

// What the engine said about one destination.
struct DryRunResult
{
    bool error = false; // a log line of level "error", or a line that is not a JSON log object
    qint64 bytes = 0;
    qint64 transfers = 0;
    qint64 totalFiles = 0;
    qint64 deletedDirs = 0;
    qint64 deletes = 0;
    qint64 totalChecks = 0;
    double speed = 0.0;
    double elapsedTime = 0.0;
    QStringList logDetails; // "object:message" per log line with a message
    QList<TextSpan> spans;  // every message in its colours, one per line
    QString failure;        // set when the output is no engine log at all (empty, nothing read)
};

// The engine setup of `job`: its locations, two-way flag and options, with the dry run's values
// for keys the record lacks (retries 1, no exclude rules). No value, with `error` set, for a
// job that cannot be run: a side without a remote or path, a record that is not a JSON object
// or holds a value of the wrong type, or a remote name beginning with "-" (the engine would
// read it as an option).
std::optional<DryRunSetup> prepareSyncSetup(const DryRunJob& job, QString* error);

// Reads the engine's output: one JSON log object per line (so braces inside file names do not
// matter). Stats come from the last line that has them.
DryRunResult collectDryRunResult(const QString& output, bool darkTheme);

// "Error: " and `message` in red after an empty line pair, as the failure dialog shows it.
QList<TextSpan> dryRunFailureSpans(const QString& message, bool darkTheme);

// The screens of a dry run. The run calls them in order: progress, then either results or one
// message; closeProgress before either.
class DryRunPresenter
{
public:
    virtual ~DryRunPresenter() = default;
    // `cancel` sets the run's stop flag; the presenter calls it when the user cancels.
    virtual void showProgress(bool twoWay, std::function<void()> cancel) = 0;
    virtual void closeProgress() = 0;
    virtual void showResults(const QList<DryRunResult>& results, const QList<DryRunSetup>& setups) = 0;
    virtual void showMessage(const QList<TextSpan>& spans) = 0;
    virtual bool darkTheme() const = 0;
};

// The dry run of `job` and then of each child, one after another. Nothing happens without a job
// or when the job has no source or destination remote. Ends when the results or an error are
// shown, or when the user cancelled (the command under way is let finish; its output is
// dropped).
QCoro::Task<void> dryRunSync(std::shared_ptr<DryRunPresenter> presenter, const ViewRef* ref,
                             std::optional<DryRunJob> job, QList<DryRunJob> children);
