/*
 * Keeps the running total of files counted for a comparison and publishes each change through one
 * notifier, created on first use and also reachable from a ViewRef.
 */
#include "controller/provider/compare_retrieving_provider.h"

#include "util/view_ref.h"

void CompareRetrievingNotifier::addFileCount(int count)
{
    m_fileCount += count;
    setState(m_fileCount);
}

void CompareRetrievingNotifier::clearValue()
{
    m_fileCount = 0;
    setState(0);
}

CompareRetrievingNotifier& compareRetrievingProvider()
{
    static CompareRetrievingNotifier* instance = new CompareRetrievingNotifier;
    return *instance;
}

CompareRetrievingNotifier& ViewRef::compareRetrieving() const
{
    return compareRetrievingProvider();
}
