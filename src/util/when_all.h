#pragma once

#include <QCoroTask>
#include <QList>
#include <memory>
#include <vector>

// Awaits every task of a list and returns their results in the list's order. The tasks run
// concurrently: each was started when it was created.
template <class T>
QCoro::Task<QList<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    QList<T> results;
    results.reserve(static_cast<qsizetype>(tasks.size()));
    for (auto& task : tasks)
        results.append(co_await std::move(task));
    co_return results;
}

inline QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks)
{
    for (auto& task : tasks)
        co_await std::move(task);
}
