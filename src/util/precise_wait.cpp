/*
 * Suspends the calling coroutine until a local single-shot precise timer emits its timeout signal.
 */
#include "util/precise_wait.h"

#include "util/signal_wait.h"

#include <QTimer>

QCoro::Task<void> waitPrecisely(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await signalEmitted(&timer, &QTimer::timeout);
}
