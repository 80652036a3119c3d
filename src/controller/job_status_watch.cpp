/*
 * Decides, one poll at a time, whether an engine job still runs, has finished, or has lost its
 * engine. poll() asks the status source and then, if the engine's process id was known at the
 * start, the process id source; it compares the answers with the identity given to the
 * constructor. Failures go through failedPoll, which measures the silence since the last accepted
 * answer, and proof of a different or dead engine goes through stoppedPoll. Only an answer that
 * passes all checks resets the error count and the silence.
 */
#include "controller/job_status_watch.h"

#include "controller/embedded_rclone_manager.h"
#include "platform/process_control.h"

namespace {

QCoro::Task<API::JobStatusReply> engineStatus(int jobId)
{
    co_return co_await API::fetchJobStatus(jobId);
}

QCoro::Task<qint64> enginePid()
{
    co_return co_await API::fetchEnginePid();
}

} // namespace

// The silence is counted from construction until a first answer is accepted. m_lastHeard reads
// m_clock in the initializer list, so m_clock must stay declared before it in the class.
JobStatusWatch::JobStatusWatch(int jobId, EngineIdentity engine, JobStatusSource status, EnginePidSource pid,
                               const Clock* clock)
    : m_jobId(jobId), m_engine(engine), m_status(status ? std::move(status) : JobStatusSource(&engineStatus)),
      m_pid(pid ? std::move(pid) : EnginePidSource(&enginePid)), m_clock(clock ? clock : &Clock::system()),
      m_lastHeard(m_clock->steadyNow())
{}

QCoro::Task<EngineIdentity> JobStatusWatch::currentEngine(EnginePidSource pid)
{
    const quint64 generation = API::engineGeneration();
    const qint64 processId = co_await (pid ? pid() : enginePid());
    // An answer that arrives after the engine changed belongs to no generation.
    co_return EngineIdentity{generation, API::engineGeneration() == generation ? processId : 0};
}

QString JobStatusWatch::engineStoppedText()
{
    return QStringLiteral("The rclone engine that ran this job stopped");
}

QString JobStatusWatch::contactLostText()
{
    return QStringLiteral("Lost contact with the rclone engine: it gave no readable status for %1 s")
        .arg(kSilenceLimit.count());
}

bool JobStatusWatch::engineProcessEnded() const
{
    // Only the program's own engine is known to run on this machine.
    const EmbeddedRcloneManager& embedded = EmbeddedRcloneManager::instance();
    // Without a started engine, or with requests going to another address, a local process says
    // nothing about the job's engine, so the answer is false and the silence limit decides.
    if (embedded.port() < 0 || !API::targetsLoopbackPort(embedded.port()))
        return false;
    const qint64 pid = m_engine.pid > 0 ? m_engine.pid : embedded.startedProcessId();
    return pid > 0 && !platform::isProcessRunning(pid);
}

JobStatusWatch::Poll JobStatusWatch::failedPoll(QString error)
{
    // A dead process ends the job on this very poll, without waiting for the silence limit.
    if (engineProcessEnded())
        return stoppedPoll(QStringLiteral("its process has ended"));
    ++m_errors;
    Poll poll;
    // With the last accepted answer at second 100, a failure at second 129 is still an error to
    // retry, and one at second 130 ends the job.
    if (m_clock->steadyNow() - m_lastHeard >= kSilenceLimit) {
        poll.outcome = Outcome::failed;
        poll.status = JobStatus::failure(m_jobId, contactLostText());
        poll.error = contactLostText() + QStringLiteral(" (") + error + QLatin1Char(')');
    } else {
        poll.outcome = Outcome::error;
        poll.status = JobStatus::failure(m_jobId, error);
        poll.error = std::move(error);
    }
    poll.errors = m_errors;
    return poll;
}

JobStatusWatch::Poll JobStatusWatch::stoppedPoll(QString error) const
{
    Poll poll;
    poll.outcome = Outcome::engineStopped;
    poll.status = JobStatus::failure(m_jobId, engineStoppedText());
    poll.error = engineStoppedText() + QStringLiteral(": ") + error;
    poll.errors = m_errors;
    return poll;
}

QCoro::Task<JobStatusWatch::Poll> JobStatusWatch::poll()
{
    if (API::engineGeneration() != m_engine.generation)
        co_return stoppedPoll(QStringLiteral("another engine is selected or it was started again"));

    API::JobStatusReply reply;
    QString raised;
    try {
        reply = co_await m_status(m_jobId);
    } catch (const std::exception& error) {
        raised = QString::fromUtf8(error.what());
    } catch (...) {
        raised = QStringLiteral("unknown error");
    }
    // The generation may have changed while the request was pending. This comes before the
    // exception is looked at, so that a request broken by an engine switch ends the job instead of
    // counting as a retryable error.
    if (API::engineGeneration() != m_engine.generation)
        co_return stoppedPoll(QStringLiteral("another engine is selected or it was started again"));
    // Tests for null, not empty: an exception with an empty message still counts as a failed poll.
    if (!raised.isNull())
        co_return failedPoll(raised);
    if (reply.jobNotFound)
        co_return stoppedPoll(QStringLiteral("the engine does not know the job"));
    if (reply.failed)
        co_return failedPoll(reply.status.error.value_or(QStringLiteral("the status could not be read")));

    if (m_engine.pid > 0) {
        // Asked after the status: an engine that answered the status and then gave way to
        // another one is caught here too.
        qint64 pid = 0;
        try {
            pid = co_await m_pid();
        } catch (...) {
            pid = 0;
        }
        if (API::engineGeneration() != m_engine.generation)
            co_return stoppedPoll(QStringLiteral("another engine is selected or it was started again"));
        // The status was readable, but without the process id it cannot be tied to the job's
        // engine, so the silence goes on.
        if (pid <= 0)
            co_return failedPoll(QStringLiteral("the engine did not tell its process id"));
        if (pid != m_engine.pid)
            co_return stoppedPoll(QStringLiteral("the engine was started again (process %1, was %2)")
                                      .arg(QString::number(pid), QString::number(m_engine.pid)));
    }
    if (reply.status.startTime) {
        // Job ids start over in a new engine process, so the same id with another start time is
        // another job. A reply without a start time skips this check.
        if (m_startTime && *m_startTime != *reply.status.startTime)
            co_return stoppedPoll(QStringLiteral("the engine reports another job under this id"));
        m_startTime = reply.status.startTime;
    }

    m_errors = 0;
    m_lastHeard = m_clock->steadyNow();
    Poll poll;
    poll.outcome = reply.status.isFinished() ? Outcome::finished : Outcome::running;
    poll.status = reply.status;
    co_return poll;
}
