/*
 * Turns SIGTERM into a Qt signal. A handler may do very little, so it just writes a byte to a
 * socket pair; a notifier on the other end wakes the event loop, where requested() is emitted. The
 * handler reaches the pair through a global, which limits the process to one active watcher at a
 * time.
 */
#include "platform/termination_request.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The writing end of the active watcher's socket pair; -1 when none is active.
volatile sig_atomic_t g_writeEnd = -1;

void onTerminate(int)
{
    // write may change errno, and the code the signal interrupted may be about to read it.
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

struct TerminationRequestWatcher::Private
{
    int fds[2] = {-1, -1};
    struct sigaction previous
    {
    };
    bool installed = false;
    QSocketNotifier* notifier = nullptr;
};

TerminationRequestWatcher::TerminationRequestWatcher(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    if (g_writeEnd >= 0)
        return; // another watcher has it
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d->fds) != 0) {
        d->fds[0] = d->fds[1] = -1;
        return;
    }
    // Set before the handler is installed, so a signal that comes at once finds a descriptor to
    // write to.
    g_writeEnd = d->fds[0];
    struct sigaction action
    {
    };
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are resumed where possible, instead of failing with EINTR
    // elsewhere in the program.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &d->previous) != 0) {
        g_writeEnd = -1;
        ::close(d->fds[0]);
        ::close(d->fds[1]);
        d->fds[0] = d->fds[1] = -1;
        return;
    }
    d->installed = true;
    d->notifier = new QSocketNotifier(d->fds[1], QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        bool any = false;
        // Reads until the non-blocking socket is empty, so several signals waiting together give
        // one requested().
        while (::read(d->fds[1], bytes, sizeof bytes) > 0)
            any = true;
        if (any)
            emit requested();
    });
}

TerminationRequestWatcher::~TerminationRequestWatcher()
{
    // A watcher that never became active must leave the handler and the global of the active one
    // alone.
    if (!d->installed)
        return;
    ::sigaction(SIGTERM, &d->previous, nullptr);
    g_writeEnd = -1;
    // Deleted before its descriptor is closed, so the event loop never watches a closed one.
    delete d->notifier;
    ::close(d->fds[0]);
    ::close(d->fds[1]);
}

bool TerminationRequestWatcher::isActive() const
{
    return d->installed;
}

} // namespace platform
