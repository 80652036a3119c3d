// How long the program's own engine keeps the outcome of a finished call, as the program follows
// it, and the collection of what large answers held.
#include "controller/embedded_rclone_manager.h"

#include "controller/api.h"
#include "controller/window_messages/comm_server.h"
#include "util/dprint.h"
#include "util/global.h"
#include "util/when_all.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace {

// Pairs of collections asked at most after a large answer, and what a pair must free to be
// followed by another.
constexpr int kCollectionPasses = 3;
constexpr double kCollectionFreedBytes = 2.0 * 1024 * 1024;

} // namespace

QCoro::Task<bool> EmbeddedRcloneManager::setJobExpiry(std::chrono::seconds duration)
{
    // Only the engine of ours, never one of another connection, and never from an additional
    // window, whose engine is the main window's.
    if (m_port == -1 || !Global::isMainWindow() ||
        m_globalFlags.contains(QStringLiteral("--rc-job-expire-duration")))
        co_return false;
    const EngineAccount account = co_await engineAccount();
    ApiCall call = ownEngineCall(m_port, account, "options/set", 10000);
    // Durations as numbers of nanoseconds, which every engine version reads.
    const auto nanoseconds = [](std::chrono::seconds time) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(time).count());
    };
    QJsonObject rc{{QStringLiteral("JobExpireDuration"), nanoseconds(duration)}};
    // A check the user set with the engine's own flag is kept.
    if (!m_globalFlags.contains(QStringLiteral("--rc-job-expire-interval")))
        rc.insert(QStringLiteral("JobExpireInterval"),
                  nanoseconds(duration == kJobEndsForNextStart ? kEngineJobExpiryCheck : kJobExpiryCheck));
    call.body = QJsonDocument(QJsonObject{{QStringLiteral("rc"), rc}}).toJson(QJsonDocument::Compact);
    const HttpResult result = co_await API::send(call);
    const bool set = result.answered() && result.status == 200;
    if (!set)
        appLogWarning(QStringLiteral("rclone did not take how long it keeps finished jobs (%1 s)")
                          .arg(duration.count()));
    co_return set;
}

std::chrono::seconds EmbeddedRcloneManager::followedJobExpiry() const
{
    return jobEndsAwaited() ? kJobEndsWhileFollowed : kJobEndsWhileNoneAwaited;
}

QCoro::Task<bool> EmbeddedRcloneManager::applyJobExpiry()
{
    const AsyncLock::Guard guard = co_await m_expiryLock.lock();
    // Read once the telling before is done: a change meanwhile is told here.
    const std::chrono::seconds keep =
        (m_runsUnderWay > 0 || !m_followingEnds) ? kJobEndsForNextStart : followedJobExpiry();
    co_return co_await setJobExpiry(keep);
}

QCoro::Task<bool> EmbeddedRcloneManager::followJobEndsClosely()
{
    m_followingEnds = true;
    const bool set = co_await applyJobExpiry();
    // The answers an earlier start left the engine holding go once it has dropped them.
    if (set && m_runsUnderWay == 0)
        scheduleCollection();
    co_return set;
}

QCoro::Task<bool> EmbeddedRcloneManager::keepJobEndsForNextStart()
{
    m_followingEnds = false;
    co_return co_await applyJobExpiry();
}

QCoro::Task<void> EmbeddedRcloneManager::keepJobEndsWhileRunUnderWay()
{
    if (++m_runsUnderWay == 1)
        co_await applyJobExpiry();
}

QCoro::Task<void> EmbeddedRcloneManager::runUnderWayEnded()
{
    if (m_runsUnderWay == 0 || --m_runsUnderWay > 0 || !m_followingEnds)
        co_return;
    co_await followJobEndsClosely();
}

bool EmbeddedRcloneManager::jobEndsAwaited() const
{
    if (!m_startsUnanswered.empty() || m_otherWindows > 0)
        return true;
    const auto first = m_awaitedJobs.lower_bound({m_port, std::numeric_limits<int>::min()});
    return first != m_awaitedJobs.end() && first->first == m_port;
}

void EmbeddedRcloneManager::awaitedChanged(bool before)
{
    if (before == jobEndsAwaited() || !m_followingEnds || m_runsUnderWay > 0)
        return;
    applyJobExpiry();
    // With the shorter keep, what the engine held goes sooner.
    if (before && m_collectTimer && m_collectTimer->isActive())
        scheduleCollection();
}

bool EmbeddedRcloneManager::isOwnEngineAddress(const QString& address) const
{
    const QUrl url(address);
    const QString host = url.host().toLower();
    return m_port != -1 && url.port() == m_port &&
           (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void EmbeddedRcloneManager::noteJobStarting(const QString& address)
{
    if (!isOwnEngineAddress(address))
        return;
    const bool before = jobEndsAwaited();
    m_startsUnanswered.insert(address);
    awaitedChanged(before);
}

void EmbeddedRcloneManager::noteJobStarted(const QString& address, int jobId)
{
    const bool before = jobEndsAwaited();
    // Its start was counted when the address was our engine's, whatever runs there now.
    if (const auto start = m_startsUnanswered.find(address); start != m_startsUnanswered.end())
        m_startsUnanswered.erase(start);
    if (jobId > 0 && isOwnEngineAddress(address))
        m_awaitedJobs.insert({m_port, jobId});
    awaitedChanged(before);
}

void EmbeddedRcloneManager::noteJobEndRead(const QString& address, int jobId)
{
    if (!isOwnEngineAddress(address))
        return;
    const bool before = jobEndsAwaited();
    m_awaitedJobs.erase({m_port, jobId});
    awaitedChanged(before);
}

void EmbeddedRcloneManager::setOtherWindowsUsingEngine(int count)
{
    const bool before = jobEndsAwaited();
    m_otherWindows = std::max(count, 0);
    awaitedChanged(before);
}

void EmbeddedRcloneManager::noteLargeAnswer(const QString& address)
{
    if (isOwnEngineAddress(address))
        scheduleCollection();
}

std::chrono::milliseconds EmbeddedRcloneManager::collectDelay() const
{
    if (m_collectDelay)
        return *m_collectDelay;
    return followedJobExpiry() + kJobExpiryCheck + kCollectMargin;
}

void EmbeddedRcloneManager::scheduleCollection()
{
    if (!m_collectTimer) {
        m_collectTimer = std::make_unique<QTimer>();
        m_collectTimer->setSingleShot(true);
        QObject::connect(m_collectTimer.get(), &QTimer::timeout, [this] { collectGarbage(); });
    }
    m_collectTimer->start(collectDelay());
}

QCoro::Task<std::optional<double>> EmbeddedRcloneManager::engineHeapBytes(int port,
                                                                          const EngineAccount& account)
{
    const HttpResult result = co_await API::send(ownEngineCall(port, account, "core/memstats", 30000));
    if (!result.answered() || result.status != 200)
        co_return std::nullopt;
    const QJsonValue heap = QJsonDocument::fromJson(result.body).object().value(QStringLiteral("HeapAlloc"));
    co_return heap.isDouble() ? std::optional<double>(heap.toDouble()) : std::nullopt;
}

QCoro::Task<bool> EmbeddedRcloneManager::collectGarbage()
{
    if (m_port == -1)
        co_return false;
    const int port = m_port;
    const EngineAccount account = co_await engineAccount();
    // The engine keeps the buffers it wrote its answers in for reuse: a collection moves them
    // aside and the next one drops them, unless a reply took one back in between, as the reply
    // to the first collection may. Two collections asked at once follow each other without a
    // reply between them. Asked again while that frees more, a few times at most.
    std::optional<double> heapBefore;
    for (int pass = 0; pass < kCollectionPasses; ++pass) {
        std::vector<QCoro::Task<HttpResult>> collections;
        for (int i = 0; i < 2; ++i)
            collections.push_back(API::send(ownEngineCall(port, account, "core/gc", 30000)));
        for (const HttpResult& result : co_await whenAll(std::move(collections))) {
            if (!result.answered() || result.status != 200) {
                appLogWarning(QStringLiteral("rclone on port %1 did not collect its memory").arg(port));
                co_return false;
            }
        }
        // An engine that does not tell its heap is asked once.
        const std::optional<double> heap = co_await engineHeapBytes(port, account);
        if (!heap || (heapBefore && *heapBefore - *heap < kCollectionFreedBytes))
            break;
        heapBefore = heap;
    }
    co_return true;
}

void followWindowsUsingEngine(CommServer& server)
{
    const auto windowsChanged = [&server] {
        EmbeddedRcloneManager::instance().setOtherWindowsUsingEngine(
            static_cast<int>(server.getClients().size()));
    };
    QObject::connect(&server, &CommServer::clientAuthenticated, &server, windowsChanged);
    QObject::connect(&server, &CommServer::clientRemoved, &server, windowsChanged);
}
