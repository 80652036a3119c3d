#include "util/worker_thread.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

void lowerThisThreadsPriority()
{
#ifdef Q_OS_WIN
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // A thread's own nice value (Linux schedules threads one by one); only ever raised, which
    // needs no privilege. A thread started from such a thread has it already.
    constexpr int kWorkerNice = 10;
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < kWorkerNice)
        setpriority(PRIO_PROCESS, self, kWorkerNice);
#endif
}
