#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <malloc.h>
#include <vector>

namespace bench {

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

} // namespace bench
