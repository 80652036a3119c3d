#pragma once

#include "util/notifier.h"

// The number of files the engine reported for the two folders being compared: each size
// answer adds its count, and the compare window's top bar shows the total.
class CompareRetrievingNotifier : public Notifier<int>
{
    Q_OBJECT
public:
    explicit CompareRetrievingNotifier(QObject* parent = nullptr) : Notifier<int>(0, parent) {}

    int fileCount() const { return m_fileCount; }
    // Adds `count` to the running total and publishes the new total.
    void addFileCount(int count);
    // Back to 0 before a new comparison.
    void clearValue();

private:
    int m_fileCount = 0;
};

CompareRetrievingNotifier& compareRetrievingProvider();
