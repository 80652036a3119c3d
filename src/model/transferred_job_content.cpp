/*
 * Builds the row of a single file from its job's row and the engine's entry for it, and turns the
 * fields of either kind of row into the texts shown. The isChild flag set by fileRow decides later
 * which size and which status rules apply. statusDetail builds on statusText and adds what the
 * short status leaves out.
 */
#include "model/transferred_job_content.h"

#include "l10n/app_localizations.h"
#include "util/ansi_parser.h"
#include "util/file_size_formatter.h"

TransferredJobContent TransferredJobContent::fileRow(const TransferredJobContent& job,
                                                     const TransferredItem& item)
{
    TransferredJobContent row;
    row.jobId = job.jobId;
    row.engine = job.engine;
    row.jobType = job.jobType;
    row.source = job.source;
    row.destination = job.destination;
    row.bytes = item.bytes.value_or(0);
    row.totalBytes = job.totalBytes;
    row.startTime = job.startTime;
    row.elapsedTime = item.getTransferTime();
    // Parsed here again because the elapsed text holds whole seconds, too coarse for the speed of
    // a short transfer.
    const std::optional<qint64> start = item.started_at ? parseEngineTimeNs(*item.started_at) : std::nullopt;
    const std::optional<qint64> end =
        item.completed_at ? parseEngineTimeNs(*item.completed_at) : std::nullopt;
    if (start && end) {
        // Cut to whole milliseconds first: 1,500,900,000 ns becomes 1500 ms, then 1.5 s. A span
        // under one millisecond becomes 0 and must not be divided by.
        const double seconds = static_cast<double>((*end - *start) / 1'000'000) / 1000.0;
        if (seconds > 0)
            row.speed = static_cast<double>(item.size.value_or(0)) / seconds;
    }
    row.error = AnsiParser::plainText(item.error.value_or(QString())); // shown as plain text
    row.fileName = item.name.value_or(QString());
    row.isChild = true;
    row.cancelled = job.cancelled;
    row.expanded = false;
    // A file that failed was one to transfer, not one transferred.
    const bool failed = !row.error.isEmpty();
    // A transferred file counts 1/1 and a failed one 0/1. One that was merely checked counts 0/0,
    // which getFiles shows as "-".
    row.transferredCount = item.checked.value_or(false) || failed ? 0 : 1;
    row.totalCount = failed ? 1 : row.transferredCount;
    return row;
}

QString TransferredJobContent::displaySize() const
{
    const qint64 size = isChild ? bytes : totalBytes;
    return size == 0 ? QStringLiteral("0") : FileSizeFormatter::readableFileSize(size);
}

QString TransferredJobContent::getFiles() const
{
    if (transferredCount == 0 && totalCount == 0)
        return QStringLiteral("-");
    return QString::number(transferredCount) + QLatin1Char('/') + QString::number(totalCount);
}

QString TransferredJobContent::getFormattedStartTime() const
{
    return startTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString TransferredJobContent::statusText() const
{
    if (isChild) {
        // Both conditions are needed: in a cancelled job, a file that failed for another reason
        // keeps its own error, and one that finished before the cancel still reads as a success.
        if (cancelled && isCancelError(error))
            return AppLocalizations::current().cancelled();
        return error.isEmpty() ? QStringLiteral("Success") : error;
    }
    if (cancelled)
        return AppLocalizations::current().cancelled();
    return failed ? QStringLiteral("Error") : QStringLiteral("Success");
}

bool TransferredJobContent::isCancelError(const QString& error)
{
    // A substring test, so text the engine puts before or after the phrase does not matter; case
    // does.
    return error.contains(QLatin1String("context canceled"));
}

QString TransferredJobContent::statusDetail() const
{
    // The engine's text replaces the plain "Error" of a failed job. A cancelled job keeps its
    // cancelled text even when an error was recorded.
    const QString own = !isChild && failed && !cancelled && !jobError.isEmpty() ? jobError : statusText();
    if (isChild || earlierFailures.isEmpty())
        return own;
    return own + QStringLiteral("\n\n") + earlierFailures.join(QStringLiteral("\n\n"));
}
