#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

// CPU seconds (user and system) a process has used, from its stat line.
inline double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes the heap holds now: the small blocks of every arena and the large ones that malloc
// maps on their own, after deferred deletes (and, with `trim`, after returning free memory).
inline qint64 heapInUse(bool trim = false)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (trim)
        malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// The longest gap between ticks of a 5 ms timer until `done` holds and `settleMs` have passed
// since; `each` runs at every tick.
template <class Done>
double longestStallMs(Done&& done, const std::function<void()>& each = {}, int settleMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
        if (each)
            each();
    });
    tick.start();
    qint64 doneAt = -1;
    while (doneAt < 0 || clock.elapsed() - doneAt < settleMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (doneAt < 0 && done())
            doneAt = clock.elapsed();
    }
    worst = std::max(worst, clock.nsecsElapsed() - last);
    return worst / 1e6;
}

// A folder of `count` files "file_000000.txt" …, file i holding `sizeOf(i)` bytes.
inline bool makeFolder(const QString& path, int count, const std::function<int(int)>& sizeOf)
{
    QDir().mkpath(path);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file_%2.txt").arg(path).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray(sizeOf(i), 'x'));
    }
    return true;
}

// Keeps `count` threads spinning while it lives: other work on the machine. The threads are
// named `kBusyThreadName`, so that a benchmark can leave their time out of the program's.
inline constexpr const char* kBusyThreadName = "busy-core";

class BusyCores
{
public:
    explicit BusyCores(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                pthread_setname_np(pthread_self(), kBusyThreadName);
                volatile unsigned long long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace bench
