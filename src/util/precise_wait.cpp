#include "util/precise_wait.h"

#include <QCoroSignal>
#include <QTimer>

QCoro::Task<void> waitPrecisely(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
}
