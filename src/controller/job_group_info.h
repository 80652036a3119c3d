#pragma once

#include "model/job_state_log_item.h"
#include "model/job_status.h"
#include "model/stats_item.h"
#include "util/async_lock.h"
#include "util/speed_calculator.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the program knows about one tracked engine job, kept under "job/" and the job id (the
// engine's name of the job's statistics group) for the whole run of the process.
struct JobGroupInfo
{
    QString key;
    QString srcRemote; // empty for the local side
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    JobGroupType jobGroupType = JobGroupType::copy;
    QDateTime startTime;
    qint64 totalBytes = 0; // what the engine planned to move
    qint64 bytes = 0;      // what it moved
    qint64 transfers = 0;
    qint64 totalTransfers = 0;
    double transferTime = 0; // seconds
    qint64 errors = 0;
    QString finalError;     // the engine's error text when the job ended with one
    bool endLogged = false; // the tracker wrote the job's end into the job state log itself (a lost engine)
    bool jobGroupVisible = true;
    // The user asked the engine to stop the job.
    bool cancelRequested = false;
    bool figuresFinal = false;          // the figures are those of the job's end (or the last it gave)
    std::optional<int> jobManagerJobId; // the stored sync job that started this engine job
    // A run of a stored job that is tried again is one run to the user, though each attempt is an
    // engine job of its own: the attempts before this one (what they moved and took, and why each
    // failed), which its row adds to its own figures; and, on an earlier attempt's record, that a
    // later one took its place.
    struct EarlierAttempts
    {
        qint64 files = 0;
        qint64 bytes = 0;
        double seconds = 0;
        QStringList failures;
    };
    EarlierAttempts earlierAttempts;
    bool triedAgain = false;
    SpeedCalculator speedCalculator;
};

using JobGroupInfoPtr = std::shared_ptr<JobGroupInfo>;

// The records of every tracked job of the process, reached through the functions below.
struct JobGroupInfos
{
    QHash<QString, JobGroupInfoPtr> map;
    AsyncLock lock;
};

QString jobGroupKey(int jobId); // "job/" and the id

// Stores a new record under `key`, replacing any record there.
QCoro::Task<void> addJobGroupInfo(QString dstPath, QString dstRemote, QString key, JobGroupType jobGroupType,
                                  QString srcPath, QString srcRemote, QDateTime startTime,
                                  bool jobGroupVisible);
JobGroupInfoPtr getJobGroupInfo(const QString& key); // null when there is none
void setJobGroupJobManagerJobId(const QString& key, int jobManagerJobId);
QString getJobGroupTypeName(const QString& key); // the type's label, "None" without a record
std::optional<QString> getJobGroupSrcRemote(const QString& key);
std::optional<QString> getJobGroupDstRemote(const QString& key);
// The side as one text: "work:docs", "D:/Users/a" for a local root, "work" for an empty path.
QString getJobGroupSrcRemotePath(const QString& key);
QString getJobGroupDstRemotePath(const QString& key);
// The record's transfer time as "HH:MM:SS", hours not wrapped.
QString getJobGroupTransferTime(const QString& key);
// The seconds a finished job took by its own status, from "startTime" to "endTime"; 0 when
// either is missing or cannot be read.
double jobDurationSeconds(const JobStatus& status);
// The time spent by a finished job: the group's transfer time, or the job's own duration where
// the engine reports the group's as 0 (rclone 1.60 does once the job has ended).
double finishedJobSeconds(const StatsItem& finalStats, const JobStatus& status);
// Takes the figures of the whole finished job (its group's final statistics) into its record;
// later lists of its files no longer change its counts.
void setJobGroupFinalFigures(JobGroupInfo& info, const StatsItem& finalStats, const JobStatus& status);
// Takes the last figures that the engine gave for a job that ended without its engine telling
// how (it stopped or fell silent): the bytes that had arrived, as its size, and the time it had
// run, so that its speed is their average. Later statistics no longer change them.
void setJobGroupLastFigures(JobGroupInfo& info, const StatsItem& lastStats);
// The speed to show for a running job, in bytes per second; feeds the record's calculator.
double calculateSpeed(const QString& key, const StatsItem& stats);
// The same readings of one record (null: as for a key without a record), for rows that keep
// the record of their own job.
QString jobGroupTypeName(const JobGroupInfoPtr& info);
QString jobGroupSrcRemotePath(const JobGroupInfoPtr& info);
QString jobGroupDstRemotePath(const JobGroupInfoPtr& info);
QString jobGroupTransferTime(const JobGroupInfoPtr& info);
double calculateSpeed(const JobGroupInfoPtr& info, const StatsItem& stats);
