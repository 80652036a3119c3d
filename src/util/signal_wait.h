#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// `co_await signalEmitted(sender, &Sender::signal[, timeout])` resumes on the next emission of
// the signal, or when `timeout` runs out; a sender that is already gone does not wait. The
// coroutine goes on from the event loop, not inside the emission.
//
// Every emission comes through the event loop, so several may be queued before the first one
// arrives. Only the first ends the wait; the others find it over and touch nothing, whether the
// coroutine waits again meanwhile or is gone. The wait of the coroutine library resumed the
// coroutine once for each of them, the later ones from memory that was freed.
template <typename Sender, typename Signal> class SignalWait
{
public:
    SignalWait(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout)
    {}
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;
    SignalWait(SignalWait&& other) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;
    ~SignalWait()
    {
        if (m_state)
            m_state->over = true;
        // The receiver goes later: emissions already queued for it still arrive and find the wait over.
        if (m_receiver) {
            QObject::disconnect(m_connection);
            m_receiver.release()->deleteLater();
        }
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_state = std::make_shared<State>();
        m_state->waiter = waiter;
        m_receiver = std::make_unique<QObject>();
        const auto wake = [state = m_state] {
            if (state->over)
                return;
            state->over = true;
            state->waiter.resume();
        };
        m_connection =
            QObject::connect(m_sender.data(), m_signal, m_receiver.get(), wake, Qt::QueuedConnection);
        if (m_timeout.count() >= 0) {
            auto* timer = new QTimer(m_receiver.get());
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, m_receiver.get(), wake, Qt::QueuedConnection);
            timer->start(m_timeout);
        }
    }
    void await_resume() const noexcept {}

private:
    struct State
    {
        std::coroutine_handle<> waiter;
        bool over = false;
    };

    QPointer<Sender> m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QObject> m_receiver;
    QMetaObject::Connection m_connection;
};

template <typename Sender, typename Signal>
SignalWait<Sender, Signal> signalEmitted(Sender* sender, Signal signal,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    return SignalWait<Sender, Signal>(sender, signal, timeout);
}
