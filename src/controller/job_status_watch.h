#pragma once

#include "controller/api.h"
#include "model/engine_identity.h"
#include "util/clock.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// Where a watch reads a job's state: the selected engine's "job/status" by default.
using JobStatusSource = std::function<QCoro::Task<API::JobStatusReply>(int jobId)>;
// Where a watch reads the engine's process id: the selected engine's "core/pid" by default.
using EnginePidSource = std::function<QCoro::Task<qint64>()>;

// Follows one engine job through its status requests, for every monitor that polls
// "job/status" (the job tracker, the compare copy queue, the job runner), so that all of them
// end a job alike when its engine is gone or broken:
// - a poll that cannot reach the engine, gets another status than 200, an unreadable reply or
//   no answer within the time-out counts as an error (`error`); an engine on another machine
//   may be behind a short network outage, so the job ends (`failed`, with an error saying that
//   contact with the engine was lost) only once the engine has given no readable status for
//   `kSilenceLimit` in a row; a readable answer within that time starts the silence again;
// - when the engine the job was started on is no longer the selected one or has restarted
//   (another generation, another process id, or a job of the same id that started at another
//   time), does not know the job, or its process on this machine has ended, the job has ended
//   at once (`engineStopped`) and no status of that other engine is taken for it.
// Usage: take `currentEngine()` right when the job starts, make a watch with it and call
// `poll()` once per interval until it returns anything but `running` or `error`.
class JobStatusWatch
{
public:
    static constexpr std::chrono::seconds kSilenceLimit{30};

    enum class Outcome {
        running,       // the job runs: poll again after the interval
        finished,      // the engine reports the job finished (`status` holds its result)
        error,         // this poll failed; poll again after the interval
        failed,        // no readable status for kSilenceLimit: the job ends with `error`
        engineStopped, // the job's engine is gone: the job ends with `error`
    };
    struct Poll
    {
        Outcome outcome = Outcome::running;
        JobStatus status;
        QString error;  // why the poll failed or the job ended
        int errors = 0; // failed polls in a row, this one included
        bool ended() const
        {
            return outcome == Outcome::finished || outcome == Outcome::failed ||
                   outcome == Outcome::engineStopped;
        }
    };

    // Empty sources: the selected engine, with the status time-out of 10 s. `clock` measures
    // the engine's silence (null: the system's); it must outlive the watch.
    JobStatusWatch(int jobId, EngineIdentity engine, JobStatusSource status = {}, EnginePidSource pid = {},
                   const Clock* clock = nullptr);

    // The engine that the client's requests reach now.
    static QCoro::Task<EngineIdentity> currentEngine(EnginePidSource pid = {});
    // The error text of a job whose engine stopped.
    static QString engineStoppedText();
    // The error text of a job whose engine gave no readable status for kSilenceLimit.
    static QString contactLostText();

    int jobId() const { return m_jobId; }
    const EngineIdentity& engine() const { return m_engine; }
    // Reads the job's state once. Never raises: an exception of the status source counts as a
    // failed poll.
    QCoro::Task<Poll> poll();

private:
    Poll failedPoll(QString error);
    Poll stoppedPoll(QString error) const;
    // Whether the engine's process is known to be on this machine and has ended.
    bool engineProcessEnded() const;

    int m_jobId = 0;
    EngineIdentity m_engine;
    JobStatusSource m_status;
    EnginePidSource m_pid;
    const Clock* m_clock;
    int m_errors = 0;
    std::chrono::steady_clock::time_point m_lastHeard; // the last readable status, or the start
    std::optional<QString> m_startTime;                // as the engine first reported it
};
