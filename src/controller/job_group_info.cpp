/*
 * Keeps one shared record per tracked engine job in a map held by a service slot, and turns those
 * records into texts, durations and speeds. addJobGroupInfo stores a record under the map's lock;
 * lookups read the map directly and hand out the shared pointer, so a change made through one
 * holder is seen by the others. Readers such as getJobGroupTransferTime look the key up and pass
 * the result to a function that takes the record, where null gives the fallback value. When a job
 * ends, one of two setters replaces its running figures and marks them final.
 */
#include "controller/job_group_info.h"

#include "model/json_read.h"
#include "model/transferred_item.h"
#include "util/async_lock.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QHash<QString, JobGroupInfoPtr>& jobGroupInfoMap()
{
    return ServiceSlot<JobGroupInfos>::get().map;
}

AsyncLock& jobGroupInfoLock()
{
    return ServiceSlot<JobGroupInfos>::get().lock;
}

// A local root already ends where its path begins, so "D:" and "/Users/a" are joined without a
// separator, while "work" and "docs" need the colon to become "work:docs".
QString joinedSide(const QString& remote, const QString& path)
{
    if (path.isEmpty())
        return remote;
    if (isLocalFs(remote))
        return remote + path;
    return remote + QLatin1Char(':') + path;
}

// An engine time ("2026-12-16T10:12:15.709979626Z") in seconds since the epoch; the engine
// gives nanoseconds, which the date parser does not read.
std::optional<double> engineTimeSeconds(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The fraction is captured apart from the whole seconds and the zone, because only those two
    // go to the date parser. "2026-12-16T10:12:15.709979626Z" is parsed as "2026-12-16T10:12:15Z",
    // and 0.709979626 is added afterwards.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)(?:\\.(\\d+))?(Z|[+-]\\d\\d:\\d\\d)$"));
    const QRegularExpressionMatch match = form.match(text->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime whole = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    if (!whole.isValid())
        return std::nullopt;
    const QString fraction = match.captured(2);
    return double(whole.toSecsSinceEpoch()) +
           (fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble());
}

} // namespace

double jobDurationSeconds(const JobStatus& status)
{
    const std::optional<double> start = engineTimeSeconds(status.startTime);
    const std::optional<double> end = engineTimeSeconds(status.endTime);
    // Both times are counted from the epoch, so differing zone offsets do not matter: 10:00:00Z to
    // 12:00:05+02:00 is 5 seconds. An end before the start gives 0, never a negative duration.
    if (!start || !end || *end < *start)
        return 0;
    return *end - *start;
}

double finishedJobSeconds(const StatsItem& finalStats, const JobStatus& status)
{
    const double transferTime = finalStats.transferTime.value_or(0);
    return transferTime > 0 ? transferTime : jobDurationSeconds(status);
}

void setJobGroupFinalFigures(JobGroupInfo& info, const StatsItem& finalStats, const JobStatus& status)
{
    info.transferTime = finishedJobSeconds(finalStats, status);
    // A figure missing from the final statistics leaves the record's value as it was.
    info.totalBytes = finalStats.totalBytes.value_or(info.totalBytes);
    info.bytes = finalStats.bytes.value_or(info.bytes);
    info.transfers = finalStats.transfers.value_or(info.transfers);
    info.totalTransfers = finalStats.totalTransfers.value_or(info.totalTransfers);
    // The error count never goes down here: a record with 3 errors stays at 3 when the final
    // statistics report 1.
    info.errors = std::max(info.errors, finalStats.errors.value_or(0));
    info.figuresFinal = true;
}

void setJobGroupLastFigures(JobGroupInfo& info, const StatsItem& lastStats)
{
    // Size and moved bytes become the same number, so a job that stopped after 300 of 1000 bytes
    // is recorded as 300 of 300.
    info.totalBytes = std::max<qint64>(0, lastStats.bytes.value_or(0));
    info.bytes = info.totalBytes;
    // rclone 1.60 counts no transfer time before a file has finished: the time since the job
    // started tells how long it ran.
    const double transferTime = lastStats.transferTime.value_or(0);
    info.transferTime = transferTime > 0 ? transferTime : std::max(0.0, lastStats.elapsedTime.value_or(0));
    info.figuresFinal = true;
}

QString jobGroupKey(int jobId)
{
    return QStringLiteral("job/") + QString::number(jobId);
}

// The texts are taken by value because the coroutine may be suspended at the lock, when references
// to a caller's temporaries could already be dangling. Note that the destination comes before the
// source in the parameter list.
QCoro::Task<void> addJobGroupInfo(QString dstPath, QString dstRemote, QString key, JobGroupType jobGroupType,
                                  QString srcPath, QString srcRemote, QDateTime startTime,
                                  bool jobGroupVisible)
{
    auto guard = co_await jobGroupInfoLock().lock();
    auto info = std::make_shared<JobGroupInfo>();
    info->key = key;
    info->srcRemote = srcRemote;
    info->srcPath = srcPath;
    info->dstRemote = dstRemote;
    info->dstPath = dstPath;
    info->jobGroupType = jobGroupType;
    info->startTime = startTime;
    info->jobGroupVisible = jobGroupVisible;
    // Holders of a replaced record keep the old object; only later lookups find the new one.
    jobGroupInfoMap().insert(key, info);
}

JobGroupInfoPtr getJobGroupInfo(const QString& key)
{
    // Unlike operator[], value() adds no entry for an unknown key; it returns a null pointer.
    return jobGroupInfoMap().value(key);
}

void setJobGroupJobManagerJobId(const QString& key, int jobManagerJobId)
{
    if (JobGroupInfoPtr info = getJobGroupInfo(key))
        info->jobManagerJobId = jobManagerJobId;
}

QString getJobGroupTypeName(const QString& key)
{
    return jobGroupTypeName(getJobGroupInfo(key));
}

QString jobGroupTypeName(const JobGroupInfoPtr& info)
{
    return info ? jobGroupTypeLabel(info->jobGroupType) : QStringLiteral("None");
}

std::optional<QString> getJobGroupSrcRemote(const QString& key)
{
    const JobGroupInfoPtr info = getJobGroupInfo(key);
    // No record gives nullopt, while a record of the local side gives an empty text, so callers
    // can tell the two apart.
    if (!info)
        return std::nullopt;
    if (!info->srcRemote.isEmpty())
        appLogDebug(QStringLiteral("getJobGroupSrcRemote = ") + info->srcRemote);
    return info->srcRemote;
}

std::optional<QString> getJobGroupDstRemote(const QString& key)
{
    const JobGroupInfoPtr info = getJobGroupInfo(key);
    if (!info)
        return std::nullopt;
    if (!info->dstRemote.isEmpty())
        appLogDebug(QStringLiteral("getJobGroupDstRemote = ") + info->dstRemote);
    return info->dstRemote;
}

QString getJobGroupSrcRemotePath(const QString& key)
{
    return jobGroupSrcRemotePath(getJobGroupInfo(key));
}

QString jobGroupSrcRemotePath(const JobGroupInfoPtr& info)
{
    return info ? joinedSide(info->srcRemote, info->srcPath) : QString();
}

QString getJobGroupDstRemotePath(const QString& key)
{
    return jobGroupDstRemotePath(getJobGroupInfo(key));
}

QString jobGroupDstRemotePath(const JobGroupInfoPtr& info)
{
    return info ? joinedSide(info->dstRemote, info->dstPath) : QString();
}

QString getJobGroupTransferTime(const QString& key)
{
    return jobGroupTransferTime(getJobGroupInfo(key));
}

QString jobGroupTransferTime(const JobGroupInfoPtr& info)
{
    return formatHms(info ? jsonread::truncated(info->transferTime).value_or(0) : 0);
}

double calculateSpeed(const QString& key, const StatsItem& stats)
{
    return calculateSpeed(getJobGroupInfo(key), stats);
}

double calculateSpeed(const JobGroupInfoPtr& info, const StatsItem& stats)
{
    if (!info)
        return 0;
    const qint64 bytes = stats.bytes.value_or(0);
    const qint64 totalBytes = stats.totalBytes.value_or(0);
    // Such a sample is not fed to the calculator. A missing total counts as 0, so any positive
    // byte count without a total shows speed 0.
    if (bytes > totalBytes || bytes < 0)
        return 0;
    // Updated even when the single file's own speed is returned below, so that the average is
    // already up to date once several files are in transfer.
    info->speedCalculator.update(bytes);
    if (stats.transferring && stats.transferring->size() == 1)
        return stats.transferring->first().speed.value_or(0);
    return info->speedCalculator.average;
}
