#include "util/async_lock.h"

#include "util/signal_wait.h"

#include <QTimer>

namespace {
class Handoff : public QObject
{
    Q_OBJECT
signals:
    void granted();
};
} // namespace

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_lock = other.m_lock;
        other.m_lock = nullptr;
    }
    return *this;
}

void AsyncLock::Guard::unlock()
{
    if (m_lock) {
        AsyncLock* lock = m_lock;
        m_lock = nullptr;
        lock->release();
    }
}

AsyncLock::AsyncLock() = default;
AsyncLock::~AsyncLock() = default;

QCoro::Task<AsyncLock::Guard> AsyncLock::lock()
{
    if (!m_locked) {
        m_locked = true;
        co_return Guard(this);
    }
    auto handoff = std::make_shared<Handoff>();
    m_waiters.push_back(handoff);
    co_await signalEmitted(handoff.get(), &Handoff::granted);
    // The lock stays marked as taken while it is handed over, so nobody can jump the queue.
    co_return Guard(this);
}

void AsyncLock::release()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    auto next = m_waiters.front();
    m_waiters.pop_front();
    // Hand over on the next turn of the event loop: the releasing coroutine finishes first.
    QTimer::singleShot(0, next.get(), [next] { emit static_cast<Handoff*>(next.get())->granted(); });
}

#include "async_lock.moc"
