#pragma once

#include <QCoroTask>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

// A first-in first-out lock for coroutines that runs on the event loop. `co_await
// lock.lock()` resolves to a guard that releases the lock when it goes out of scope; waiters
// get the lock in the order in which they asked.
class AsyncLock
{
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(AsyncLock* lock) : m_lock(lock) {}
        Guard(Guard&& other) noexcept : m_lock(other.m_lock) { other.m_lock = nullptr; }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        void unlock();

    private:
        AsyncLock* m_lock = nullptr;
    };

    AsyncLock();
    ~AsyncLock();
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }

private:
    friend class Guard;
    void release();

    bool m_locked = false;
    // The object that a waiter's coroutine waits on: its signal fires when the lock is handed
    // to it.
    std::deque<std::shared_ptr<QObject>> m_waiters;
};
